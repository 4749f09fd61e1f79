// The setting fields the pattern option dialogs share: only the fields a
// dialog has are shown and read, each with its own range rule.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>

#include "ui/diffraction/pattern_dialog_support.h"
#include "diffraction_test_support.h"

namespace {

TEST(PatternSettingFields, OnlyTheGivenFieldsAreShownAndRead)
{
    auto lattice = makePattern(makeCopper());
    lattice->cameraLength = 120.0f;
    lattice->voltage = 300.0f;
    lattice->spotSizeFactor = 0.5f;
    lattice->centralDiskRadius = 0.25f;
    lattice->maxExcitationError = 0.03f;
    QLineEdit camera, voltage, disk, excitation, maxG, minF;

    // All fields, the disk one bound to the central disc radius.
    const PatternSettingFields all{&camera,     &voltage, &disk, &TRecipLattice::centralDiskRadius,
                                   &excitation, &maxG,    &minF};
    loadSettingFields(all, *lattice);
    EXPECT_EQ(camera.text(), "120");
    EXPECT_EQ(disk.text(), "0.25");
    EXPECT_EQ(excitation.text(), "0.03");
    camera.setText("-5");   // not positive: kept
    voltage.setText("nan"); // not finite: kept
    disk.setText("0.4");
    excitation.setText("0.05");
    maxG.setText("20");     // limited
    minF.setText("0");      // not positive: kept
    const float minBefore = lattice->minStructureFactor;
    storeSettingFields(all, *lattice);
    EXPECT_FLOAT_EQ(lattice->cameraLength, 120.0f);
    EXPECT_FLOAT_EQ(lattice->voltage, 300.0f);
    EXPECT_FLOAT_EQ(lattice->centralDiskRadius, 0.4f);
    EXPECT_FLOAT_EQ(lattice->spotSizeFactor, 0.5f);
    EXPECT_FLOAT_EQ(lattice->maxExcitationError, 0.05f);
    EXPECT_FLOAT_EQ(lattice->maxGVector, 8.0f);
    EXPECT_FLOAT_EQ(lattice->minStructureFactor, minBefore);

    // Only the table limits, as the ring dialog has them: the rest of the
    // lattice and the other fields stay as they are.
    const PatternSettingFields limits{.maxGVector = &maxG, .minStructureFactor = &minF};
    maxG.setText("1.5");
    minF.setText("0.2");
    storeSettingFields(limits, *lattice);
    loadSettingFields(limits, *lattice);
    EXPECT_FLOAT_EQ(lattice->maxGVector, 1.5f);
    EXPECT_FLOAT_EQ(lattice->minStructureFactor, 0.2f);
    EXPECT_FLOAT_EQ(lattice->maxExcitationError, 0.05f);
    EXPECT_FLOAT_EQ(lattice->centralDiskRadius, 0.4f);
    EXPECT_EQ(maxG.text(), "1.5");
    EXPECT_EQ(excitation.text(), "0.05");
}

} // namespace
