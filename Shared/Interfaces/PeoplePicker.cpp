/*
 * Registers a builder that assembles the contacts view for a ContactController. The controller is
 * the table's data source and delegate as well as the target of both buttons, so rows, selections
 * and taps all lead back to one object. It receives the view and the table only after the whole
 * tree is put together.
 */
#include "ContactController.h"
#include "Interfaces.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"

// The contacts screen: the list fills the screen; above its first row two
// buttons check every person or none.
void registerPeoplePickerInterface() {
    platform::InterfaceRegistry::registerInterface(
        "PeoplePicker", [](const std::shared_ptr<platform::Object>& owner) {
            auto c = std::dynamic_pointer_cast<ContactController>(owner);
            // An owner of another type gets no view and is not changed.
            if (!c) return;
            auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 416});
            view->setName("PeoplePicker");
            view->setBackgroundColor(platform::Color::white());
            view->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                      platform::AutoresizingFlexibleHeight);

            auto table = std::make_shared<platform::TableView>(platform::Rect{0, 0, 320, 416},
                                                               platform::TableViewStyle::Plain);
            table->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                       platform::AutoresizingFlexibleHeight);
            table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(c));
            table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(c));

            auto header = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 44});
            // The header has to widen with the table, or the margins set on the two buttons would
            // have no extra space to take up.
            header->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
            auto all = std::make_shared<platform::Button>(platform::ButtonType::RoundedRect,
                                                          platform::Rect{10, 6, 135, 32});
            all->setTitle(std::string("Select All"), platform::ControlStateNormal);
            all->addTarget(platform::Action(c, &ContactController::btnAll_Touched),
                           platform::ControlEventTouchUpInside);
            // Keeps the button at its distance of 10 from the left edge; added width goes to its
            // right.
            all->setAutoresizingMask(platform::AutoresizingFlexibleRightMargin);
            auto none = std::make_shared<platform::Button>(platform::ButtonType::RoundedRect,
                                                           platform::Rect{155, 6, 135, 32});
            none->setTitle(std::string("Select None"), platform::ControlStateNormal);
            none->addTarget(platform::Action(c, &ContactController::btnNone_Touched),
                            platform::ControlEventTouchUpInside);
            // Keeps the button at its distance from the right edge, 320 - 290 = 30. In a header
            // 768 wide it would start at 768 - 30 - 135 = 603, with its width unchanged.
            none->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
            header->addSubview(all);
            header->addSubview(none);
            // Set as the table's header view, not laid over the table, so the buttons take their
            // own 44 units above the first row and cover none of it.
            table->setTableHeaderView(header);
            view->addSubview(table);

            c->setView(view);
            c->setPeopleTableView(table);
        });
}
