/*
 * Registers the builder of the "Driver" screen, which is sized from the application frame when it
 * is built. One DriverController serves the main table, the search results and the search itself,
 * and receives the finished view, table, bar and search controller at the end.
 */
#include "DriverController.h"
#include "Interfaces.h"
#include "platform/ui/InterfaceRegistry.h"

// The driver choice: a search bar over a plain table that fills the rest of the
// screen; the screen is the table's and the search's data source and delegate.
void registerDriverInterface() {
    platform::InterfaceRegistry::registerInterface(
        "Driver", [](const std::shared_ptr<platform::Object>& owner) {
            auto c = std::dynamic_pointer_cast<DriverController>(owner);
            if (!c) return;
            platform::Rect frame = platform::ViewController::applicationFrame();
            // Only the size is used; the origin of the frame is left out because the root view
            // starts at 0, 0.
            float w = frame.width(), h = frame.height();
            auto view = std::make_shared<platform::View>(platform::Rect{0, 0, w, h});
            view->setName("Driver");
            view->setBackgroundColor(platform::Color::white());
            view->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                      platform::AutoresizingFlexibleHeight);

            float barHeight = platform::SearchBar::defaultHeight;
            auto bar = platform::SearchBar::create({0, 0, w, barHeight});
            // The bar stretches in width only, so a change of the screen's height goes wholly to
            // the table below.
            bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
            view->addSubview(bar);

            // The table begins where the bar ends and takes the remaining height: with h = 460 and
            // a bar of 44 it would start at 44 and be 416 high.
            auto table = std::make_shared<platform::TableView>(platform::Rect{0, barHeight, w, h - barHeight},
                                                               platform::TableViewStyle::Plain);
            table->setName("driver list");
            table->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                       platform::AutoresizingFlexibleHeight);
            table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(c));
            table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(c));
            view->addSubview(table);

            auto search = platform::SearchDisplayController::create(bar, c);
            search->setDelegate(std::static_pointer_cast<platform::SearchDisplayDelegate>(c));
            // The results table asks the same object as the main table, so the controller's table
            // methods must answer for both.
            search->setSearchResultsDataSource(std::static_pointer_cast<platform::TableViewDataSource>(c));
            search->setSearchResultsDelegate(std::static_pointer_cast<platform::TableViewDelegate>(c));

            c->setView(view);
            c->setTableView(table);
            c->setSearchBar(bar);
            c->setSearchDisplayController(search);
        });
}
