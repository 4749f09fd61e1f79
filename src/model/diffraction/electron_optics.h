#pragma once

// The relativistic electron wavelength in angstroms at kV kilovolts,
// 12.263652 / sqrt((V 0.0009785025 V + V) 1000), in double precision.
double electronWavelengthOfVoltage(double kV);
