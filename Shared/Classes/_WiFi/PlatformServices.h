#pragma once

#include "platform/apdk/SystemServices.h"

class PrinterData;

// The application's services for the HP kit: memory from the heap, no waits,
// no status and no device ID (the printer is reached over a one-way stream),
// and every byte of printer data to the page's output.
class PlatformServices : public apdk::SystemServices {
public:
    PlatformServices() = default;

    void DisplayPrinterStatus(apdk::DISPLAY_STATUS status) override;
    // Answers at once; the kit would take 1 as a cancelled job.
    apdk::DRIVER_ERROR BusyWait(std::uint32_t msec) override;
    apdk::DRIVER_ERROR ReadDeviceID(std::uint8_t* buffer, int length) override;
    std::uint8_t* AllocMem(int size) override;
    void FreeMem(std::uint8_t* buffer) override;
    bool GetStatusInfo(std::uint8_t* status) override;
    // A copy of the bytes goes to the output set for the page (none: they
    // are dropped); every byte counts as taken.
    apdk::DRIVER_ERROR ToDevice(const std::uint8_t* buffer, std::uint32_t* count) override;
    apdk::DRIVER_ERROR FromDevice(std::uint8_t* buffer, std::uint32_t* count) override;
    std::uint32_t GetSystemTickCount() override;
    float power(float x, float y) override;

    using apdk::SystemServices::AllocMem;
    using apdk::SystemServices::FreeMem;

    // Not owned: the page's printer data, which outlives these services.
    void setOutput(PrinterData* output) { output_ = output; }

private:
    PrinterData* output_ = nullptr;
};
