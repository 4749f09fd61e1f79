#pragma once

// The unit code of a spectrum's Fourier transform, the reciprocal partner
// of kUnitElectronVolts (image.h): "1/eV" along x, "Counts" along y. A
// transform and its inverse toggle between the two.

#include <cstdint>

constexpr std::int32_t kUnitReciprocalElectronVolts = 7;
