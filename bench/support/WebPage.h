#pragma once

#include <memory>
#include <string>

#include "TempHome.h"
#include "WebFixtureServer.h"
#include "WebPageProvider.h"
#include "platform/web/WebView.h"

// The long fixture document (980 points wide) served on 127.0.0.1, in a web
// view of a phone's size, and the web provider that prints it.
struct WebPage {
    class Loaded;
    TempHome home;
    WebFixtureServer server;
    std::shared_ptr<platform::WebView> view;
    std::shared_ptr<Loaded> loaded;
    std::shared_ptr<WebPageProvider> provider = std::make_shared<WebPageProvider>();

    WebPage();
    ~WebPage();
    // Loads the document into the view; false when it did not finish in 30 s.
    bool load();
};

// Kilobytes of proportional set size of the processes in a process group.
double groupPssKiB(int pgid);
