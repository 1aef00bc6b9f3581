/*
 * Walks the window's view tree depth first and appends a tab-separated row for the views it
 * recognises, then does the same for the shown alerts. The walk carries a clip rectangle down from
 * parent to child, so a row gives the part of a view left visible. Rows that come out under a
 * point wide or high are dropped.
 */
#include "platform/ui/ViewTree.h"

#include <fmt/format.h>
#include <cmath>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Tabs and line breaks separate columns and rows in the output, so the text must not bring its
// own.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s.size() > 80 ? s.substr(0, 80) : s;
}

Rect intersection(Rect a, Rect b) {
    float x0 = std::max(a.x(), b.x()), y0 = std::max(a.y(), b.y());
    float x1 = std::min(a.x() + a.width(), b.x() + b.width());
    float y1 = std::min(a.y() + a.height(), b.y() + b.height());
    // Rectangles that do not meet give size 0 rather than a negative one: x from 0 to 50 against
    // 80 to 100 makes x1 - x0 = -30, so width 0.
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

void line(std::string& out, const char* kind, Rect r, const std::string& text) {
    if (r.width() < 1 || r.height() < 1) return;
    out += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\n", kind, std::lround(r.x()), std::lround(r.y()),
                       std::lround(r.width()), std::lround(r.height()), oneLine(text));
}

// `clip`: what the clipping superviews leave visible, in window points.
void describe(std::string& out, View& v, Rect clip) {
    // Returning here skips the subviews too, whatever their own state.
    if (v.hidden() || v.alpha() <= 0.001f) return;
    Rect frame = v.frameInWindow();
    Rect shown = intersection(frame, clip);
    // The first matching type decides the row, so the order matters: an editable TextView can also
    // become first responder and would count as an input further down.
    if (auto* label = dynamic_cast<Label*>(&v)) {
        if (!label->textOrEmpty().empty()) line(out, "label", shown, label->textOrEmpty());
    } else if (auto* button = dynamic_cast<Button*>(&v)) {
        line(out, "button", shown, button->currentTitle().value_or(v.name()));
    } else if (auto* field = dynamic_cast<TextField*>(&v)) {
        // What the field draws: bullets for secure entry, so a password never reaches the file.
        line(out, "field", shown,
             field->text().empty() ? field->placeholder().value_or("") : field->displayText());
    } else if (auto* sw = dynamic_cast<Switch*>(&v)) {
        line(out, "switch", shown, sw->on() ? "on" : "off");
    } else if (auto* tv = dynamic_cast<TextView*>(&v)) {
        line(out, "textview", shown, tv->text());
    } else if (auto* cell = dynamic_cast<TableViewCell*>(&v)) {
        line(out, "cell", shown, cell->hasTextLabel() ? cell->textLabel()->textOrEmpty() : "");
    } else if (auto* bar = dynamic_cast<NavigationBar*>(&v)) {
        line(out, "title", shown, bar->shownTitle().value_or(""));
    } else if (auto* spinner = dynamic_cast<ActivityIndicator*>(&v)) {
        if (spinner->isAnimating()) line(out, "spinner", shown, "");
    } else if (v.canBecomeFirstResponder() && !dynamic_cast<Window*>(&v)) {
        // Other views that take typing (a web page): their name, if any.
        line(out, "input", shown, v.name());
    } else if (auto* tabs = dynamic_cast<TabBar*>(&v)) {
        if (auto owner = tabs->owner()) {
            auto& screens = owner->viewControllers();
            for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
                // Tabs get their rows from the bar's own geometry, in the bar's coordinates, hence
                // the conversion before clipping.
                Rect t = tabs->rectForTab(i);
                Point o = tabs->convertToWindow({t.x(), t.y()});
                // The tab item's title wins, then the screen's; with neither the text is empty.
                auto title =
                    screens[i]->tabBarItem().title ? screens[i]->tabBarItem().title : screens[i]->title();
                line(out, i == owner->selectedIndex() ? "tab*" : "tab",
                     intersection({o.x, o.y, t.width(), t.height()}, clip), title.value_or(""));
            }
        }
    }
    // Without clipping, subviews may show outside this view, so they keep the wider clip it was
    // given.
    Rect inner = v.clipsToBounds() ? shown : clip;
    if (inner.width() < 1 || inner.height() < 1) return;
    for (auto& sub : v.subviews()) describe(out, *sub, inner);
}

}  // namespace

std::string describeViewTree(Window& window) {
    std::string out;
    Rect all = {0, 0, window.bounds().width(), window.bounds().height()};
    describe(out, window, all);
    // Alerts lie above the window's views, so they come last in drawing order.
    for (auto& alert : AlertView::shownAlerts()) describe(out, *alert, all);
    return out;
}

}  // namespace platform
