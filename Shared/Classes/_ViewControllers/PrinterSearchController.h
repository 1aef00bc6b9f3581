#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CheckboxCell.h"
#include "EditableCell.h"
#include "FoundPrintersController.h"
#include "InetProvider.h"
#include "RotatingTableViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

// "Find Printers": a keyword and an "Online printers only" switch, sent to the
// print service's printer search; the answer opens the results screen, which
// reports the picked printer to this screen's delegate.
class PrinterSearchController : public RotatingTableViewController,
                                public platform::TextFieldDelegate,
                                public SearchPrintersRequestClient,
                                public RequestFailedClient {
public:
    // Builds the whole form; the printers list passes the grouped style.
    explicit PrinterSearchController(platform::TableViewStyle style = platform::TableViewStyle::Grouped);

    // Not owned: the printers list below on the same navigation stack.
    std::shared_ptr<FoundPrintersControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<FoundPrintersControllerDelegate> d) { delegate_ = std::move(d); }

    // Starts a search for the keyword as typed; an empty one starts nothing.
    void find(const std::string& keyword);
    bool textFieldShouldReturn(platform::TextField& textField) override;
    void searchPrintersRequestFinished(const std::vector<std::shared_ptr<Printer>>& printers) override;
    void requestFailedWithError(const std::string& error) override;
    void btnHelp_Touched();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath) override;
    std::optional<float> heightForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override;

    const std::shared_ptr<EditableCell>& cellKeyword() const { return cellKeyword_; }
    const std::shared_ptr<CheckboxCell>& cellOnline() const { return cellOnline_; }
    const std::shared_ptr<platform::View>& headerView() const { return headerView_; }
    const std::shared_ptr<platform::View>& headerView2() const { return headerView2_; }
    const std::shared_ptr<platform::Button>& btnHelp() const { return btnHelp_; }

private:
    std::shared_ptr<PrinterSearchController> self() {
        return std::static_pointer_cast<PrinterSearchController>(shared_from_this());
    }

    std::weak_ptr<FoundPrintersControllerDelegate> delegate_;
    std::shared_ptr<EditableCell> cellKeyword_;
    std::shared_ptr<CheckboxCell> cellOnline_;
    std::shared_ptr<platform::View> headerView_;
    std::shared_ptr<platform::View> headerView2_;
    std::shared_ptr<platform::Button> btnHelp_;
};
