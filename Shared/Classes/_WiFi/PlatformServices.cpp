/*
 * Lets the HP kit render a page with no device behind it: ToDevice passes the printer bytes to the
 * PrinterData given to setOutput, and the status, wait, tick and read calls return fixed answers.
 */
#include "PlatformServices.h"

#include <cmath>
#include <new>

#include "PrinterData.h"

void PlatformServices::DisplayPrinterStatus(apdk::DISPLAY_STATUS) {}

apdk::DRIVER_ERROR PlatformServices::BusyWait(std::uint32_t) {
    return apdk::NO_ERROR;
}

apdk::DRIVER_ERROR PlatformServices::ReadDeviceID(std::uint8_t*, int) {
    return apdk::IO_ERROR;
}

// A negative size would become a huge one as size_t, so it gets null; the nothrow form also turns
// an exhausted heap into null instead of an exception.
std::uint8_t* PlatformServices::AllocMem(int size) {
    if (size < 0) return nullptr;
    return new (std::nothrow) std::uint8_t[std::size_t(size)];
}

void PlatformServices::FreeMem(std::uint8_t* buffer) {
    delete[] buffer;
}

bool PlatformServices::GetStatusInfo(std::uint8_t*) {
    return false;
}

apdk::DRIVER_ERROR PlatformServices::ToDevice(const std::uint8_t* buffer, std::uint32_t* count) {
    if (output_ && *count > 0) output_->append(buffer, *count);
    *count = 0;
    return apdk::NO_ERROR;
}

apdk::DRIVER_ERROR PlatformServices::FromDevice(std::uint8_t*, std::uint32_t* count) {
    if (count) *count = 0;
    return apdk::NO_ERROR;
}

std::uint32_t PlatformServices::GetSystemTickCount() {
    return 0;
}

float PlatformServices::power(float x, float y) {
    return float(std::pow(double(x), double(y)));
}
