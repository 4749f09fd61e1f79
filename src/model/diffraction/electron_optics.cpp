/*
 * Computes the electron wavelength from positive kilovolts: 200 gives about 0.0251.
 */
#include "model/diffraction/electron_optics.h"

#include <cmath>

double electronWavelengthOfVoltage(double kV)
{
    return 12.263652 / std::sqrt((kV * 0.0009785025 * kV + kV) * 1000.0);
}
