/*
 * Checks the values a microscope derives from its voltage, what assignment leaves alone, and
 * construction from a structure-file record. Wavelengths and interaction constants are compared
 * exactly as floats, so even a change in rounding shows. The record is a struct local to the test,
 * so the constructor has to take its values by member name from the type it is given.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/crystal/microscope.h"

TEST(Microscope, WavelengthAndInteractionConstantFollowTheVoltage)
{
    TMicroscope scope;
    EXPECT_STREQ(scope.name, "CM300");
    EXPECT_EQ(scope.voltage, 300.0f);
    EXPECT_EQ(scope.wavelength, 0.019686453f);
    EXPECT_EQ(scope.interactionConstant, 0.00065272185f);
    EXPECT_EQ(scope.sphericalAberration, 6.0e6f);

    // Set before the voltage changes, to show that setVoltage recomputes the derived values
    // without resetting the defocus.
    scope.defocus[2] = 12.0f;
    scope.setVoltage(200.0f);
    EXPECT_EQ(scope.wavelength, 0.025078041f);
    EXPECT_EQ(scope.interactionConstant, 0.00072894152f);
    EXPECT_EQ(scope.defocus[2], 12.0f);
    EXPECT_EQ(scope.sphericalAberration, 6.0e6f);
}

TEST(Microscope, AssignmentKeepsTheTargetsOwnValues13_14_17)
{
    TMicroscope source;
    source.setVoltage(120.0f);
    std::strcpy(source.name, "Other");
    source.values13_14_17[0] = 5.0f;
    source.values9and10[1] = 3.0f;
    TMicroscope target;
    // Source and target differ in both slots: afterwards slot 0 is still 0, not 5, and slot 1 is
    // still 7.
    target.values13_14_17[1] = 7.0f;
    target = source;
    EXPECT_STREQ(target.name, "Other");
    EXPECT_EQ(target.wavelength, source.wavelength);
    EXPECT_EQ(target.values9and10[1], 3.0f);
    EXPECT_EQ(target.values13_14_17[0], 0.0f);
    EXPECT_EQ(target.values13_14_17[1], 7.0f);
}

namespace {
// The microscope fields of a structure-file record.
struct RecordFields {
    char microscopeName[32] = "JEM";
    float voltage = 200.0f;
    float sphericalAberration = 1.2f;
    float microscopeValue3 = 30.0f;
    float microscopeValue4 = 0.5f;
    // The numbers show where each entry belongs: 11 and 12 come before 9 and 10, so
    // values9and10[0] has to be read from index 6.
    float microscopeValues[8] = {5, 6, 7, 8, 11, 12, 9, 10};
    float microscopeValue16 = 0.1f;
    float defocus[3] = {-100, -200, 3};
    float objectiveAperture[2] = {4, 2};
    float laueCentreAndOpticAxis[4] = {1, 2, 3, 4};
    float simulationRange[3] = {7, 8, 9};
    float trailingValue = 12.0f;
};
} // namespace

TEST(Microscope, TakesTheRecordValuesWithUnitConversions)
{
    // Braces are needed: with parentheses this line would declare a function.
    const TMicroscope scope{RecordFields()};
    EXPECT_STREQ(scope.name, "JEM");
    EXPECT_EQ(scope.wavelength, 0.025078041f);
    // The aberration is scaled by 1e7 and the divergence angle by 1e-3, so 0.5 becomes 0.0005; the
    // defocus passes through unchanged.
    EXPECT_FLOAT_EQ(scope.sphericalAberration, 1.2e7f);
    EXPECT_FLOAT_EQ(scope.divergenceAngle, 0.0005f);
    EXPECT_FLOAT_EQ(scope.value16, 1.0e6f);
    EXPECT_EQ(scope.values5and6[1], 6.0f);
    EXPECT_EQ(scope.values7and8[0], 7.0f);
    EXPECT_EQ(scope.values9and10[0], 9.0f);
    EXPECT_EQ(scope.values11and12[1], 12.0f);
    EXPECT_EQ(scope.objectiveAperture[0], 4.0f);
    EXPECT_EQ(scope.laueCentreAndOpticAxis[3], 4.0f);
    EXPECT_EQ(scope.defocus[1], -200.0f);
    EXPECT_EQ(scope.trailingValue, 12.0f);
    EXPECT_EQ(scope.values13_14_17[1], 0.001f);
}
