/*
 * Derives the electron wavelength and interaction constant from an accelerating voltage and keeps
 * both in step with it inside a microscope record. The default constructor and setVoltage run the
 * same two steps in the same order, because the constant is computed from the wavelength. Copies
 * go through copyFrom, which takes the derived values as stored instead of recomputing them.
 */
#include "model/crystal/microscope.h"

#include <cmath>

TMicroscope gStructureFileMicroscope;
TMicroscope gSliceMicroscope;
TMicroscope gImageMicroscope;

// At 300 kV the corrected potential is about 388,065 V, which gives about 0.0197 angstrom.
float electronWavelength(float kV)
{
    const double v = kV;
    // Relativistically corrected accelerating potential in volts.
    const double potential = (v * 0.0009785025 * v + v) * 1000.0;
    return static_cast<float>(12.263652 / std::sqrt(potential));
}

float interactionConstantOfWavelength(float wavelength)
{
    const float squared = wavelength * wavelength;
    return static_cast<float>(0.0208886 * wavelength * std::sqrt(1.0 + 0.00058886579 / squared));
}

TMicroscope::TMicroscope() : TListener(nullptr)
{
    std::strcpy(name, "CM300");
    wavelength = electronWavelength(voltage);
    interactionConstant = interactionConstantOfWavelength(wavelength);
}

// Running the default constructor first gives values13_14_17 their defaults, since copyFrom skips
// them; the listener base starts from nullptr, not from other.
TMicroscope::TMicroscope(const TMicroscope& other) : TMicroscope()
{
    copyFrom(other);
}

TMicroscope::~TMicroscope() = default;

TMicroscope& TMicroscope::operator=(const TMicroscope& other)
{
    // Self-assignment stops here because memcpy must not be given overlapping source and
    // destination.
    if (this != &other)
        copyFrom(other);
    return *this;
}

void TMicroscope::copyFrom(const TMicroscope& other)
{
    std::memcpy(name, other.name, sizeof name);
    name[sizeof name - 1] = 0;
    voltage = other.voltage;
    wavelength = other.wavelength;
    value3 = other.value3;
    std::memcpy(values5and6, other.values5and6, sizeof values5and6);
    std::memcpy(values9and10, other.values9and10, sizeof values9and10);
    std::memcpy(values7and8, other.values7and8, sizeof values7and8);
    sphericalAberration = other.sphericalAberration;
    std::memcpy(values11and12, other.values11and12, sizeof values11and12);
    value16 = other.value16;
    divergenceAngle = other.divergenceAngle;
    std::memcpy(objectiveAperture, other.objectiveAperture, sizeof objectiveAperture);
    std::memcpy(simulationRange, other.simulationRange, sizeof simulationRange);
    std::memcpy(laueCentreAndOpticAxis, other.laueCentreAndOpticAxis, sizeof laueCentreAndOpticAxis);
    // values13_14_17 stay as they are.
    trailingValue = other.trailingValue;
    interactionConstant = other.interactionConstant;
    std::memcpy(defocus, other.defocus, sizeof defocus);
}

void TMicroscope::setVoltage(float kV)
{
    voltage = kV;
    wavelength = electronWavelength(kV);
    interactionConstant = interactionConstantOfWavelength(wavelength);
}

void TMicroscope::parametersChanged()
{
}
