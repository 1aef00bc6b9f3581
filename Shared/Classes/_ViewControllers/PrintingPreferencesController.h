#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EditingViewController.h"
#include "GenericListController.h"
#include "RotatingTableViewController.h"
#include "SizeEditController.h"
#include "platform/ui/TableViewCell.h"

// "Printing Preferences": every print preference the profile keeps, one row each, with the
// current value at the right. A tap opens a pick-one list, the margin editor or the paper-size
// editor, and the answer is stored through the profile. The screen keeps no copy of a
// preference: each row reads the profile again whenever it is drawn.
//
// The section fields are positions counted from firstPreferencesSection (-1: not shown), so
// that the preview can put its own sections in front and show only its content's kind.
class PrintingPreferencesController : public RotatingTableViewController,
                                      public GenericListControllerDelegate,
                                      public SizeEditControllerDelegate,
                                      public EditingViewControllerDelegate {
public:
    // List tags of the content rows; a General list's tag is its row number.
    enum : int { TagPaper = 0, TagOrientation = 2, TagBin = 3, TagColor = 4, TagQuality = 5 };
    enum : int { TagFontSize = 100, TagPhotoSize = 101, TagWebZoom = 102 };

    static std::shared_ptr<PrintingPreferencesController> initWithStyle(platform::TableViewStyle style) {
        return std::make_shared<PrintingPreferencesController>(style);
    }
    explicit PrintingPreferencesController(platform::TableViewStyle style);

    void viewDidLoad() override;

    int numberOfSectionsInTableView(platform::TableView&) override;
    std::optional<std::string> titleForHeaderInSection(platform::TableView&, int section) override;
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath path) override;
    void didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;

    // Opens a pick-one list on this screen's navigation stack with this screen as its delegate.
    void showGenericList(std::vector<std::string> items, int selected, const std::string& title, int tag);

    void genericListController_SelectedItem(GenericListController& controller) override;
    void editingViewController_Done(EditingViewController& controller) override;
    void sizeEditController_Done(SizeEditController& controller) override;

    // A preference that can change the page layout was stored.
    virtual void refresh();
    // A preference that cannot change the page layout was stored.
    virtual void refreshNonVisual();

    // Section positions.
    int firstPreferencesSection() const { return firstPreferencesSection_; }
    void setFirstPreferencesSection(int s) { firstPreferencesSection_ = s; }
    int photoSection() const { return photoSection_; }
    void setPhotoSection(int s) { photoSection_ = s; }
    int textSection() const { return textSection_; }
    void setTextSection(int s) { textSection_ = s; }
    int webSection() const { return webSection_; }
    void setWebSection(int s) { webSection_ = s; }
    int generalSection() const { return generalSection_; }
    void setGeneralSection(int s) { generalSection_ = s; }

    // The value lists.
    const std::vector<std::int32_t>& fontSizes() const { return fontSizes_; }
    const std::vector<std::int32_t>& photoSizes() const { return photoSizes_; }
    const std::vector<float>& webZooms() const { return webZooms_; }

    // The rows, made once when the view loads.
    const std::shared_ptr<platform::TableViewCell>& cellPaper() const { return cellPaper_; }
    const std::shared_ptr<platform::TableViewCell>& cellPaperSize() const { return cellPaperSize_; }
    const std::shared_ptr<platform::TableViewCell>& cellOrientation() const { return cellOrientation_; }
    const std::shared_ptr<platform::TableViewCell>& cellBin() const { return cellBin_; }
    const std::shared_ptr<platform::TableViewCell>& cellColor() const { return cellColor_; }
    const std::shared_ptr<platform::TableViewCell>& cellQuality() const { return cellQuality_; }
    const std::shared_ptr<platform::TableViewCell>& cellMargin() const { return cellMargin_; }
    const std::shared_ptr<platform::TableViewCell>& cellFontSize() const { return cellFontSize_; }
    const std::shared_ptr<platform::TableViewCell>& cellPhotoSize() const { return cellPhotoSize_; }
    const std::shared_ptr<platform::TableViewCell>& cellZoom() const { return cellZoom_; }

    // Photo-size codes: 0 the photo's own size, 9999 fit to page, else W * 100 + H whole inches.
    static std::pair<double, double> photoSizeForCode(std::int32_t code);
    static std::int32_t codeForPhotoSize(double width, double height);
    // The texts the rows and lists show.
    static std::string photoSizeText(std::int32_t code);
    static std::string webZoomText(double zoom);

protected:
    int firstPreferencesSection_ = 0;
    int photoSection_ = 0, textSection_ = 1, webSection_ = 2, generalSection_ = 3;

private:
    std::shared_ptr<platform::TableViewCell> generalCell(int row);
    void selectGeneralRow(int row);
    void storePick(int tag, int i, std::size_t rowCount);

    std::vector<std::int32_t> fontSizes_;
    std::vector<std::int32_t> photoSizes_;
    std::vector<float> webZooms_;
    // The codes of the photo-size rows last shown, row by row (some codes are left out).
    std::vector<std::int32_t> shownPhotoCodes_;
    std::shared_ptr<platform::TableViewCell> cellPaper_, cellPaperSize_, cellOrientation_, cellBin_,
        cellColor_, cellQuality_, cellMargin_;
    std::shared_ptr<platform::TableViewCell> cellFontSize_, cellPhotoSize_, cellZoom_;
};
