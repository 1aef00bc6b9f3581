#pragma once

#include <memory>

#include "PrintManager.h"
#include "TempHome.h"
#include "TextPageProvider.h"

// Page images as a job composes them: a settings folder of its own, the
// default profile (letter, 120 pixels per inch) and `people` contacts as
// text (12 fill a page), started for drawing.
struct TextPage {
    TempHome home;
    std::shared_ptr<TextPageProvider> provider = std::make_shared<TextPageProvider>();
    PrintManager manager;

    explicit TextPage(int people = 12);
    ~TextPage();
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;
};
