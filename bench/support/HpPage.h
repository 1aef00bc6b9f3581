#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Hplip.h"
#include "PageSource.h"
#include "Printer.h"
#include "PrinterData.h"
#include "TempHome.h"

// A letter page of coloured bands, 1020 x 1320 rows at 120 pixels per inch,
// inside the print manager's default margin (94 pixels).
class BandedPage : public PageSource {
public:
    static constexpr int Width = 1020, Height = 1320, Margin = 94;
    // Row `row` as red, green, blue bytes (3 x Width).
    static void fillRow(std::uint8_t* data, std::int32_t row);

    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override {
        width = Width;
        height = Height;
    }
    void pageSource_populateData(std::uint8_t* data, std::int32_t row, bool) override { fillRow(data, row); }
    PageRect pageSource_contentRect() override {
        return {Margin, Margin, Width - 2 * Margin, Height - 2 * Margin};
    }
};

// That page through the HP bridge for a DeskJet family (DJ9xxVIP), Letter:
// hpijs start, device and paper selection, every row and the job's end. Sets
// the process's profile and bridge for its life.
class HpLetterPage {
public:
    static constexpr const char* Family = "DJ9xxVIP";

    HpLetterPage();
    ~HpLetterPage();
    HpLetterPage(const HpLetterPage&) = delete;
    HpLetterPage& operator=(const HpLetterPage&) = delete;

    bool print(PrinterData& out);

private:
    TempHome home_;
    std::shared_ptr<Hplip> bridge_;
    std::shared_ptr<Printer> printer_;
    BandedPage page_;
};

// hpijs driven bare over IJS (libijs, no kit layer): the device family, Letter,
// the page's (width x height, 120 pixels an inch) pixels on the printable area
// in blocks of many rows, the output read from a pipe to its end. Answers the bytes hpijs wrote (0: it
// failed); keeps them in `keep` when given. Expects no other child process of the caller to end meanwhile.
std::size_t bareHpijsPage(const std::string& family, int width, int height,
                          const std::function<void(std::uint8_t*, std::int32_t)>& fillRow,
                          std::vector<std::uint8_t>* keep = nullptr);
