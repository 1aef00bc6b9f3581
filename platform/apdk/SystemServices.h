#pragma once

#include <cstdint>

#include "platform/apdk/Types.h"

namespace apdk {

// What the kit needs of its host: memory, the channel to the printer, waits
// and a few status queries. The host derives from it and implements the pure
// operations; the others keep the behaviour given here. A job hands every byte
// of printer data to ToDevice, on the thread that drives the job.
class SystemServices {
public:
    SystemServices();
    virtual ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // Greater than 0 when the services cannot be used.
    DRIVER_ERROR constructor_error = NO_ERROR;

    virtual DRIVER_ERROR FlushIO();
    virtual DRIVER_ERROR AbortIO();
    virtual void DisplayPrinterStatus(DISPLAY_STATUS status) = 0;
    // Waits msec milliseconds; JOB_CANCELED (1) means the user cancelled.
    virtual DRIVER_ERROR BusyWait(std::uint32_t msec) = 0;
    virtual DRIVER_ERROR ReadDeviceID(std::uint8_t* buffer, int length) = 0;
    virtual std::uint8_t* AllocMem(int size) = 0;
    virtual void FreeMem(std::uint8_t* buffer) = 0;
    virtual bool PrinterIsAlive();
    virtual bool GetStatusInfo(std::uint8_t* status) = 0;
    // Takes printer data; count comes in as the number of bytes and goes out as
    // the number of bytes not taken.
    virtual DRIVER_ERROR ToDevice(const std::uint8_t* buffer, std::uint32_t* count) = 0;
    virtual DRIVER_ERROR FromDevice(std::uint8_t* buffer, std::uint32_t* count) = 0;
    virtual DRIVER_ERROR GetECPStatus(std::uint8_t* status, int* length, int mode);
    virtual std::uint32_t GetSystemTickCount() = 0;
    virtual float power(float x, float y) = 0;
    virtual DRIVER_ERROR GetVerticalAlignmentValue(std::uint8_t* value);
    virtual DRIVER_ERROR GetVertAlignFromDevice();
    // Extra PJL the host wants at the start of a job; none by default.
    virtual const char* GetPJLHeaderBuffer();
    virtual void AdjustIO(bool pageAdvance, const char* familyName);
    virtual std::uint8_t* AllocMem(int size, bool trackMemory);
    virtual void FreeMem(std::uint8_t* buffer, bool trackMemory);

protected:
    // Reading a device ID and printer status back over the channel: off. The
    // printer is reached over a one-way stream.
    bool readDeviceID_ = false;
    bool readStatus_ = false;
};

}  // namespace apdk
