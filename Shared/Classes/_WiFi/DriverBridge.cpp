/*
 * Defines the two global bridge pointers, null until assigned, and a default printPage that
 * produces no data.
 */
#include "DriverBridge.h"

std::shared_ptr<DriverBridge> gutenprint;
std::shared_ptr<DriverBridge> hplip;

DriverBridge::PageResult DriverBridge::printPage(PageSource&, const Printer&,
                                                 const std::optional<std::string>&, PrinterData&) {
    return {false, "Printing error"};
}
