/*
 * Holds the two fixed profiles and a pointer to the one in force, which the link consults both
 * when opening and at every read.
 */
#include "ce_serial_profile.h"

namespace {

constexpr DWORD kGpsprobeQueue = 20480;
constexpr DWORD kCtlwrightQueue = 4096;

const CCeSerialProfile* g_profile = &kGpsprobeSerialProfile;

}  // namespace

const CCeSerialProfile kGpsprobeSerialProfile = {
    kGpsprobeQueue, kGpsprobeQueue,
    // interval, read multiplier, read constant, write multiplier, write constant (ms)
    {100, 0, 0, 100, 0},
    TRUE, TRUE,
};

const CCeSerialProfile kCtlwrightSerialProfile = {
    kCtlwrightQueue, kCtlwrightQueue,
    {0, 0, 1000, 0, 1000},
    FALSE, FALSE,
};

const CCeSerialProfile& GetSerialProfile() { return *g_profile; }

// Keeps the address, not a copy, so the profile must outlive its use.
void SetSerialProfile(const CCeSerialProfile& profile) { g_profile = &profile; }
