// The list of shown views that the program writes to a file for end-to-end tests: a field
// lists what it draws, so a password typed with secure entry never reaches the file.
#include "platform/ui/ViewTree.h"

#include <gtest/gtest.h>

#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

TEST(ViewTreeTest, FieldsListWhatTheyDraw) {
    const std::string bullets = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
    struct Case {
        const char* what;
        std::string text;
        bool secure;
        std::string listed;
    } cases[] = {
        {"plain text", "ann", false, "ann"},
        {"secure text", "Pa55-wd", true, bullets},
        {"empty secure field", "", true, "Password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
        auto field = std::make_shared<TextField>(Rect{20, 100, 280, 44});
        field->setPlaceholder(std::string("Password"));
        field->setSecureTextEntry(c.secure);
        field->setText(c.text);
        window->addSubview(field);
        std::string tree = describeViewTree(*window);
        EXPECT_NE(tree.find("field\t20\t100\t280\t44\t" + c.listed + "\n"), std::string::npos) << tree;
        if (c.secure && !c.text.empty()) {
            EXPECT_EQ(tree.find(c.text), std::string::npos) << tree;
        }
    }
}

}  // namespace
