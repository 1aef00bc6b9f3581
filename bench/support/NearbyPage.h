#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Gutenprint.h"
#include "TempHome.h"
#include "TestPrinter.h"
#include "WiFiJobSender.h"

// One text page by the application's own path for a nearby printer on the
// generic PCL driver (Letter, Standard): the sender's worker, row capture,
// the Gutenprint bridge and a raw stream to the test printer. Sets the
// process's profile and bridge for its life.
class NearbyPage {
public:
    explicit NearbyPage(int width = 1020, int height = 1318);
    ~NearbyPage();
    NearbyPage(const NearbyPage&) = delete;
    NearbyPage& operator=(const NearbyPage&) = delete;

    // Sends the page once; answers the bytes the printer received (0: it failed).
    std::size_t send();
    const std::shared_ptr<platform::Image>& page() const { return page_; }

private:
    class Server;
    TempHome home_;
    TestPrinter printer_;
    std::shared_ptr<Gutenprint> bridge_;
    std::shared_ptr<WiFiJobSender> sender_;
    std::shared_ptr<Server> server_;
    std::shared_ptr<platform::Image> page_;
};
