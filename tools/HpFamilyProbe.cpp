// Asks the HP kit which printer family it selects for each device name read
// from stdin (one per line) and writes "name<TAB>family" for each, the family
// empty when the kit selects none. Used at build time to keep only the models
// the kit can print for in the model table.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/apdk/PrintContext.h"
#include "platform/apdk/SystemServices.h"

namespace {

class QueryServices : public apdk::SystemServices {
public:
    void DisplayPrinterStatus(apdk::DISPLAY_STATUS) override {}
    apdk::DRIVER_ERROR BusyWait(std::uint32_t) override { return apdk::NO_ERROR; }
    apdk::DRIVER_ERROR ReadDeviceID(std::uint8_t*, int) override { return apdk::IO_ERROR; }
    std::uint8_t* AllocMem(int size) override { return new (std::nothrow) std::uint8_t[std::size_t(size)]; }
    void FreeMem(std::uint8_t* buffer) override { delete[] buffer; }
    bool GetStatusInfo(std::uint8_t*) override { return false; }
    apdk::DRIVER_ERROR ToDevice(const std::uint8_t*, std::uint32_t* count) override {
        *count = 0;
        return apdk::NO_ERROR;
    }
    apdk::DRIVER_ERROR FromDevice(std::uint8_t*, std::uint32_t* count) override {
        *count = 0;
        return apdk::NO_ERROR;
    }
    std::uint32_t GetSystemTickCount() override { return 0; }
    float power(float x, float y) override { return float(std::pow(double(x), double(y))); }
};

}  // namespace

int main() {
    std::string name;
    while (std::getline(std::cin, name)) {
        QueryServices services;
        apdk::PrintContext context(&services, 0);
        if (context.constructor_error > 0) {
            std::fprintf(stderr, "hpijs could not be started\n");
            return 1;
        }
        std::string family;
        if (context.SelectDevice(name) == apdk::NO_ERROR) family = context.PrinterModel();
        std::cout << name << '\t' << family << '\n';
    }
    return 0;
}
