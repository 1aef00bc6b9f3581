#pragma once

// This process's memory from /proc/self/status, in KiB: "VmRSS" (resident now)
// or "VmHWM" (the peak); 0 when the line is missing.
double statusKiB(const char* key);
// Sets the peak (VmHWM) back to the resident size, so that a later peak is
// that of what ran since (Linux: 5 written to clear_refs).
void resetPeakMemory();
