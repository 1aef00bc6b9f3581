/*
 * Supplies defaults for the optional host operations: output control succeeds without doing
 * anything, while the ECP and alignment queries fail with IO_ERROR.
 */
#include "platform/apdk/SystemServices.h"

namespace apdk {

SystemServices::SystemServices() = default;
SystemServices::~SystemServices() = default;

DRIVER_ERROR SystemServices::FlushIO() {
    return NO_ERROR;
}
DRIVER_ERROR SystemServices::AbortIO() {
    return NO_ERROR;
}
bool SystemServices::PrinterIsAlive() {
    return true;
}
DRIVER_ERROR SystemServices::GetECPStatus(std::uint8_t*, int* length, int) {
    // The length is cleared so that a caller ignoring the error still sees no status bytes.
    if (length) *length = 0;
    return IO_ERROR;
}
DRIVER_ERROR SystemServices::GetVerticalAlignmentValue(std::uint8_t*) {
    return IO_ERROR;
}
DRIVER_ERROR SystemServices::GetVertAlignFromDevice() {
    return IO_ERROR;
}
const char* SystemServices::GetPJLHeaderBuffer() {
    return nullptr;
}
void SystemServices::AdjustIO(bool, const char*) {}
// Drops the flag and dispatches to the host's own allocator; FreeMem below mirrors it.
std::uint8_t* SystemServices::AllocMem(int size, bool) {
    return AllocMem(size);
}
void SystemServices::FreeMem(std::uint8_t* buffer, bool) {
    FreeMem(buffer);
}

}  // namespace apdk
