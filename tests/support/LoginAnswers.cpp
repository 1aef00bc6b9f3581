/*
 * Generates login answers of any size from nothing but an index and a count, so the same arguments
 * give the same XML.
 */
#include "LoginAnswers.h"

#include <fmt/format.h>

// Every varying field derives from the index. For 107 the id is pub-00107, the title says floor 7
// (107 % 100), the phone is 555 0107 and the building is 2 (107 % 7).
std::string fullPrinterXml(int i, int paperCount) {
    std::string xml = fmt::format(
        "<printer online=\"true\"><public-id>pub-{0:05}</public-id><title>Printer {0} on floor {1}</title>"
        "<location>Building {2}, room {0}</location>"
        "<owner id=\"{0}\"><mail>owner{0}@example.com</mail><login>owner{0}</login><nick>Owner {0}</nick>"
        "<name>Owner Number {0}</name><phone>555 01{1:02}</phone><country>Canada</country>"
        "<city>Toronto</city><state>ON</state><address>{0} Queen St W</address><zip>M5H 2N2</zip></owner>"
        "<details><landscape>1</landscape><capabilities color=\"true\"/><paper-formats>",
        i, i % 100, i % 7);
    static const char* papers[][3] = {{"1", "2159", "2794"}, {"2", "2100", "2970"}, {"3", "2159", "3556"},
                                      {"4", "1480", "2100"}, {"5", "1016", "1524"}, {"6", "0", "0"}};
    static const char* names[] = {"Letter", "A4", "Legal", "A5", "4 x 6 in", "Custom"};
    // Counts above six are cut to the table's length, and zero or less gives an empty list. The
    // sixth entry is the one marked custom, with zero for both sizes.
    for (int p = 0; p < paperCount && p < 6; ++p)
        xml +=
            fmt::format("<paper-format format=\"{}\" width=\"{}\" height=\"{}\" name=\"{}\" custom=\"{}\"/>",
                        papers[p][0], papers[p][1], papers[p][2], names[p], p == 5 ? "true" : "false");
    xml += "</paper-formats><bins>";
    static const char* bins[] = {"<bin bin=\"1\" name=\"Tray 1\"/>", "<bin bin=\"2\" name=\"Manual feed\"/>"};
    // The same count limits the trays: 1 gives one tray, 2 or more give both.
    for (int b = 0; b < paperCount && b < 2; ++b) xml += bins[b];
    xml += "</bins></details></printer>";
    return xml;
}

std::string loginAnswerWithPrinters(int printers) {
    std::string xml =
        "<response success=\"true\"><token>bench-token</token><user id=\"7\"><mail>ann@example.com</mail>"
        "<login>ann</login><nick>Annie</nick><name>Ann Example</name><phone>555 0100</phone>"
        "<country>Canada</country><city>Toronto</city><state>ON</state><address>12 Queen St W</address>"
        "<zip>M5H 2N2</zip></user><favorites>";
    // Indexes start at 0, so the printers' ids differ from one another.
    for (int i = 0; i < printers; ++i) xml += fullPrinterXml(i);
    xml += "</favorites></response>";
    return xml;
}
