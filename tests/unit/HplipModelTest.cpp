// Model resolution through the HP model table, and the driver titles.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Hplip.h"
#include "platform/foundation/Paths.h"

namespace {
const std::string kTable = std::string(KESTROVA_FIXTURES) + "/hp_model_table.dat";
}

TEST(HplipModel, ResolvesListedNamesIgnoringCaseAndTakesTheLastMatchingLine) {
    struct Case {
        const char* model;
        std::optional<std::string> device;
    } cases[] = {
        {"HP Alpha 100", "DEVICE ONE"},
        {"HP Beta 200", "DEVICE ONE"},  // the second name of the same line
        {"hp bETA 200", "DEVICE ONE"},
        {"HP Alpha", std::nullopt},  // only the start of a listed name
        {"HP Alpha 1000", std::nullopt},
        {"HP Gamma", "GAMMA NEW"},  // two lines list it: the later wins
        {"HP Epsilon", "EPSILON"},  // the later line has no device field
        {"Alpha", std::nullopt},    // other fields are not names
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Hplip::resolveModel(c.model, kTable), c.device) << c.model;
    EXPECT_EQ(Hplip::resolveModel("HP Alpha 100", kTable + ".missing"), std::nullopt);
}

// The table generated from the hpijs model list, as the application reads it.
TEST(HplipModel, GeneratedTableResolvesAdvertisedModels) {
    Hplip bridge;
    EXPECT_EQ(bridge.resolveModel("HP LaserJet 4000"), "HP LaserJet");
    EXPECT_EQ(bridge.resolveModel("HP LaserJet 4000 Series"), "HP LaserJet");
    EXPECT_EQ(bridge.resolveModel("HP Officejet Pro 8600"), "deskjet 5550");
    EXPECT_EQ(bridge.resolveModel("hp officejet pro 8600"), "deskjet 5550");
    // Models of families that need HP's closed plug-in are left out of the table.
    EXPECT_EQ(bridge.resolveModel("HP LaserJet p1005"), std::nullopt);
    EXPECT_EQ(bridge.resolveModel("HP LaserJet m1005"), std::nullopt);
}

TEST(HplipModel, DriverTitlesFollowTheFamilyPrefix) {
    struct Case {
        const char* family;
        const char* title;
    } cases[] = {
        {"DJ9xx", "HP DeskJet 9xx"},
        {"LJJetReady", "HP LaserJet JetReady"},
        {"OJProKx50", "HP OfficeJet ProKx50"},
        {"PS100", "HP PhotoSmart 100"},
        {"AP2560", "HP Apollo 2560"},
        {"PostScript", "HP PostScript"},
        {"Mono Laser", "HP Mono Laser"},
        {"dj9xx", "HP dj9xx"},
        {"DJ", "HP DeskJet "},
    };
    for (const auto& c : cases) EXPECT_EQ(Hplip::driverTitleFromModel(c.family), c.title) << c.family;
}
