#pragma once

// The electron-microscope parameters that travel with a structure: name,
// accelerating voltage with the relativistic wavelength and interaction
// constant derived from it, spherical aberration, beam divergence and the
// imaging values of the native structure file's microscope block, which are
// carried from file to file unchanged.

#include <cstring>

#include "core/listener.h"

class TMicroscope : public TListener
{
public:
    TMicroscope();
    TMicroscope(const TMicroscope& other);
    // Takes the microscope values of a structure-file record (its fields
    // microscopeName, voltage, sphericalAberration in mm, microscopeValue3,
    // microscopeValue4 in mrad, microscopeValues (values 5 to 12 in the order
    // 5, 6, 7, 8, 11, 12, 9, 10), microscopeValue16 in mm, defocus,
    // objectiveAperture, laueCentreAndOpticAxis, simulationRange and
    // trailingValue); every other field keeps its default.
    template <typename Record>
    explicit TMicroscope(const Record& record);
    ~TMicroscope() override;

    // Copies every field except values 13, 14 and 17, which keep their own values.
    TMicroscope& operator=(const TMicroscope& other);

    // Stores the voltage (kV) and recomputes the wavelength and interaction constant.
    virtual void setVoltage(float kV);
    // Hook for subclasses; does nothing here.
    virtual void parametersChanged();

    char name[64];
    float voltage = 300.0f;                          // kV
    float wavelength = 0.0f;                         // angstrom
    float value3 = 20.0f;
    float values5and6[2] = {0.0f, 0.0f};
    float values9and10[2] = {0.0f, 0.0f};
    float values7and8[2] = {0.0f, 0.0f};
    float sphericalAberration = 6.0e6f;              // angstrom
    float values11and12[2] = {0.0f, 0.0f};
    float value16 = 0.0f;                            // angstrom
    float divergenceAngle = 0.00015f;                // radian
    float objectiveAperture[2] = {0.0f, 1.5f};
    float simulationRange[3] = {0.0f, 0.0f, 0.0f};
    float laueCentreAndOpticAxis[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float values13_14_17[3] = {0.0f, 0.001f, 0.001f};
    float trailingValue = 8.0f;
    float interactionConstant = 0.0f;
    float defocus[3] = {-600.0f, -600.0f, 0.0f};

private:
    void copyFrom(const TMicroscope& other);
};

// Electron wavelength (angstrom) and interaction constant at an accelerating
// voltage in kV, in the program's single-precision steps.
float electronWavelength(float kV);
float interactionConstantOfWavelength(float wavelength);

// The three program-wide microscopes: the block of the last structure file
// read, the one written into slice files, and the one of image volumes.
extern TMicroscope gStructureFileMicroscope;
extern TMicroscope gSliceMicroscope;
extern TMicroscope gImageMicroscope;

template <typename Record>
TMicroscope::TMicroscope(const Record& record) : TMicroscope()
{
    std::strncpy(name, record.microscopeName, sizeof name - 1);
    name[sizeof name - 1] = 0;
    value3 = record.microscopeValue3;
    values5and6[0] = record.microscopeValues[0];
    values5and6[1] = record.microscopeValues[1];
    values7and8[0] = record.microscopeValues[2];
    values7and8[1] = record.microscopeValues[3];
    values11and12[0] = record.microscopeValues[4];
    values11and12[1] = record.microscopeValues[5];
    values9and10[0] = record.microscopeValues[6];
    values9and10[1] = record.microscopeValues[7];
    sphericalAberration = record.sphericalAberration * 1e7f;
    value16 = record.microscopeValue16 * 1e7f;
    divergenceAngle = record.microscopeValue4 * 0.001f;
    for (int i = 0; i < 2; ++i)
        objectiveAperture[i] = record.objectiveAperture[i];
    for (int i = 0; i < 3; ++i)
        simulationRange[i] = record.simulationRange[i];
    for (int i = 0; i < 4; ++i)
        laueCentreAndOpticAxis[i] = record.laueCentreAndOpticAxis[i];
    trailingValue = record.trailingValue;
    for (int i = 0; i < 3; ++i)
        defocus[i] = record.defocus[i];
    voltage = record.voltage;
    wavelength = electronWavelength(voltage);
    interactionConstant = interactionConstantOfWavelength(wavelength);
}
