// The SAD and ring options dialogs and the reciprocal-lattice settings
// dialog, driven headless: texts set, slots called, accept() or reject().

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "ui/frame/small_widgets.h"
#include "ui/diffraction/reciprocal_pattern_options_dialog.h"
#include "ui/diffraction/ring_pattern_options_dialog.h"
#include "ui/diffraction/sad_pattern_options_dialog.h"
#include "diffraction_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// Looks the edit up by its object name. findChild returns null when no child has that name and
// type, and the callers use the result unchecked, so renaming a widget in a dialog means renaming
// it here too.
QLineEdit* field(QDialog& d, const char* name)
{
    return d.findChild<QLineEdit*>(name);
}

// Asking for the common button base class lets one helper find check boxes, radio buttons and push
// buttons alike; click() toggles or chooses them as a user would.
QAbstractButton* button(QDialog& d, const char* name)
{
    return d.findChild<QAbstractButton*>(name);
}

// A Cu SAD pattern along [0 0 1], in a window that records what it posts.
struct SADFixture {
    SADFixture()
    {
        pattern = makePattern(makeCopper());
        // The zone is set before the window is attached and the record is cleared last, so
        // whatever stands in infos afterwards was posted by the code under test.
        pattern->setZoneAxis(Vector4(0, 0, 1));
        pattern->setWindow(&window);
        window.infos.clear();
    }
    // Setting a zone or turning the pattern posts an information line to the attached window, so
    // an empty record stands for an orientation left alone.
    bool reoriented() const { return !window.infos.empty(); }
    // Declared before the pattern: members are destroyed in reverse order, so the window outlives
    // the pattern that was given its address.
    InfoWindow window;
    std::unique_ptr<TRecipLattice> pattern;
};

TEST(SADPatternOptionsDialog, OkWithoutChangesWritesButNeitherTurnsNorRebuilds)
{
    SADFixture f;
    // The address of the reflection storage serves as the identity of the table. It is only
    // compared later, never read through.
    const Reflection* table = f.pattern->reflections.data();
    // A value that does not belong to 200 kV, so the check after accept() shows that OK derives
    // the wavelength from the voltage again, even with no field edited.
    f.pattern->wavelength = 0.03f;
    TSADPatternOptionsDialog dialog(f.pattern.get(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "SAD Pattern Options");
    EXPECT_EQ(field(dialog, "zoneW")->text(), "1");
    // The x axis of [0 0 1] in copper is (0 -2 0), hence -2 in the K box.
    EXPECT_EQ(field(dialog, "xaxisK")->text(), "-2");
    EXPECT_EQ(dialog.findChild<QLabel*>("currentZone")->text(), "[ 0, 0, 1 ]");
    EXPECT_EQ(field(dialog, "cameraLength")->text(), "150");
    button(dialog, "grayScale")->click();
    // Passes the colour straight to the slot, so no colour chooser has to be opened.
    dialog.changeSpotColor(Qt::blue);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(f.reoriented());
    EXPECT_EQ(f.pattern->reflections.data(), table);
    EXPECT_NEAR(f.pattern->wavelength, 0.025078, 1e-6);
    EXPECT_TRUE(f.pattern->grayScale);
    EXPECT_EQ(f.pattern->spotColor, kBlueColor);
}

// (Numbers a pattern cannot use are refused: pattern_options_refusals_test.)
TEST(SADPatternOptionsDialog, LargestGIsLimitedAndTheWavelengthFollowsTheVoltage)
{
    SADFixture f;
    {
        TSADPatternOptionsDialog dialog(f.pattern.get(), nullptr);
        // 12 is above the largest g allowed, so 8 is stored and the dialog still closes as
        // accepted, without a refusal.
        field(dialog, "maxGVector")->setText("12");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_FLOAT_EQ(f.pattern->maxGVector, 8.0f);
    EXPECT_FLOAT_EQ(f.pattern->voltage, 200.0f);
    EXPECT_NEAR(f.pattern->wavelength, 0.025078, 1e-6);
    // A new dialog reads the pattern again, so it shows the limited 8 and not the 12 that was
    // typed.
    TSADPatternOptionsDialog again(f.pattern.get(), nullptr);
    EXPECT_EQ(field(again, "maxGVector")->text(), "8");
    field(again, "voltage")->setText("300");
    again.accept();
    // The relativistic electron wavelength at 300 kV, in angstroms. Without the relativistic
    // correction it would be about 0.0274, far outside the tolerance.
    EXPECT_NEAR(f.pattern->wavelength, 0.019687, 1e-6);
}

TEST(SADPatternOptionsDialog, XAxisIsAppliedOnlyWithinTheZone)
{
    const struct {
        const char* h;
        const char* k;
        // An axis g lies in zone [1 1 0] when h + k = 0. (1 -1 0) gives 0 and is applied; (1 1 0)
        // gives 2, so the program's own axis for the zone, (1 -1 -1), is used instead.
        Vector4 expected;
    } cases[] = {{"1", "-1", Vector4(1, -1, 0)}, {"1", "1", Vector4(1, -1, -1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        SADFixture f;
        TSADPatternOptionsDialog dialog(f.pattern.get(), nullptr);
        field(dialog, "zoneU")->setText("1");
        field(dialog, "zoneV")->setText("1");
        field(dialog, "zoneW")->setText("0");
        // The x axis has to be typed after the zone, because each change of a zone box writes a
        // new proposal over these three boxes.
        field(dialog, "xaxisH")->setText(c.h);
        field(dialog, "xaxisK")->setText(c.k);
        field(dialog, "xaxisL")->setText("0");
        dialog.accept();
        EXPECT_TRUE(f.reoriented());
        EXPECT_EQ(f.pattern->zoneAxis, Vector4(1, 1, 0));
        EXPECT_EQ(f.pattern->xAxis, c.expected);
    }
}

TEST(SADPatternOptionsDialog, TypingAZoneProposesItsXAxis)
{
    SADFixture f;
    TSADPatternOptionsDialog dialog(f.pattern.get(), nullptr);
    auto xAxisShown = [&] {
        return Vector4(field(dialog, "xaxisH")->text().toInt(), field(dialog, "xaxisK")->text().toInt(),
                       field(dialog, "xaxisL")->text().toInt());
    };
    // Asks the pattern for its own choice of axis, so the first two checks compare the dialog with
    // the search and not with fixed numbers.
    auto proposal = [&](double u, double v, double w) {
        Vector4 out;
        f.pattern->findShortestGInZone(Vector4(u, v, w), out);
        return out;
    };
    // Each setText leaves a complete zone, so the boxes pass through [1 0 1] and [1 1 1] before
    // reaching [1 1 0], with a fresh proposal at each step.
    field(dialog, "zoneU")->setText("1");
    EXPECT_EQ(xAxisShown(), proposal(1, 0, 1));
    field(dialog, "zoneV")->setText("1");
    EXPECT_EQ(xAxisShown(), proposal(1, 1, 1));
    field(dialog, "zoneW")->setText("0");
    // Written out as numbers, so that an error shared by the dialog and the search would still
    // show.
    EXPECT_EQ(xAxisShown(), Vector4(1, -1, -1));
}

TEST(SADPatternOptionsDialog, RotationsReorientWithTheZoneUnchanged)
{
    SADFixture f;
    TSADPatternOptionsDialog dialog(f.pattern.get(), nullptr);
    // Only an angle changes here. The zone boxes still hold [0 0 1], so the new orientation must
    // come from comparing the rotations as well as the zone.
    field(dialog, "rotationX")->setText("5");
    dialog.accept();
    EXPECT_TRUE(f.reoriented());
    EXPECT_EQ(f.pattern->rotationX, 5.0);
    Vector4 zone;
    f.pattern->zoneAxisIndices(zone);
    // The untilted zone would give a sum of 0.
    EXPECT_GT(std::fabs(zone.x) + std::fabs(zone.y), 1.0); // tilted off [0 0 1]
}

TEST(SADPatternOptionsDialog, LiveTogglesSurviveCancel)
{
    SADFixture f;
    // Switched on before the dialog is built, so that the click below switches it off.
    f.pattern->showDSpacings = true;
    TSADPatternOptionsDialog dialog(f.pattern.get(), nullptr);
    // The toggles write to the pattern at once and grey out the buttons that depend on them.
    // reject() does not restore the earlier values, so both options are still off after it.
    button(dialog, "drawKikuchiLines")->click();
    EXPECT_FALSE(button(dialog, "includeHOLZLines")->isEnabled());
    EXPECT_FALSE(button(dialog, "indexKikuchiLines")->isEnabled());
    // Double diffraction does not depend on the Kikuchi lines and stays available.
    EXPECT_TRUE(button(dialog, "doubleDiffraction")->isEnabled());
    button(dialog, "showDSpacings")->click();
    EXPECT_FALSE(button(dialog, "dspacingRealUnits")->isEnabled());
    dialog.reject();
    EXPECT_FALSE(f.pattern->drawKikuchiLines);
    EXPECT_FALSE(f.pattern->showDSpacings);
}

TEST(SADPatternOptionsDialog, ResetReturnsToTheStoredZone)
{
    // A pattern made by the crystal window's command: no window yet.
    auto pattern = makePattern(makeCopper());
    pattern->setZoneAxis(Vector4(0, 0, 1));
    const Matrix4 start = pattern->rotation;
    pattern->rotateByDrag(40, 30, false);
    // Clears the angles but leaves the dragged matrix, so the reset has to rebuild the orientation
    // from the stored zone; undoing the angles would change nothing.
    pattern->rotationX = pattern->rotationY = 0.0;
    TSADPatternOptionsDialog dialog(pattern.get(), nullptr);
    button(dialog, "resetZonw")->click();
    EXPECT_TRUE(dialog.zoneReset);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(pattern->rotation[i][j], start[i][j], 1e-6);
    EXPECT_EQ(dialog.findChild<QLabel*>("currentZone")->text(), "[ 0, 0, 1 ]");
}

TEST(SADPatternOptionsDialog, RefusedWhileTheTableIsComputed)
{
    SADFixture f;
    f.pattern->maxGVector = 3.0f;
    // Stays -1 if the timer callback never runs, which keeps that case apart from a refusal, since
    // QDialog::Rejected is 0.
    int result = -1;
    // A zero-delay timer fires as soon as events are processed. That happens inside
    // recomputeReflections() below, so the dialog is accepted while the table is half built, and
    // the call must return Rejected instead of changing the pattern.
    QTimer::singleShot(0, [&] {
        TSADPatternOptionsDialog dialog(f.pattern.get(), nullptr);
        dialog.accept();
        result = dialog.result();
    });
    ASSERT_TRUE(f.pattern->recomputeReflections());
    EXPECT_EQ(result, QDialog::Rejected);
}

// --- ring dialog ---------------------------------------------------------------------------------

TEST(RingPatternOptionsDialog, LargestGIsLimitedAndRebuildsOnlyWhenChanged)
{
    const struct {
        const char* text;
        float stored;
        // 12 is limited to 8 and 0.5 is taken as it is; both differ from the starting 1.5 and
        // rebuild the table. "1.500" is the value already held, so the table stays.
        bool rebuilt;
    } cases[] = {{"12", 8.0f, true}, {"0.5", 0.5f, true}, {"1.500", 1.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto pattern = makePattern(makeCopper(), kRingPattern);
        pattern->wavelength = 0.03f;
        const Reflection* table = pattern->reflections.data();
        TRingPatternOptionsDialog dialog(pattern.get(), nullptr);
        EXPECT_EQ(field(dialog, "maxGVector")->text(), "1.500");
        EXPECT_EQ(field(dialog, "minStructureFactor")->text(), "0.10");
        field(dialog, "maxGVector")->setText(c.text);
        dialog.accept();
        EXPECT_FLOAT_EQ(pattern->maxGVector, c.stored);
        EXPECT_EQ(pattern->reflections.data() != table, c.rebuilt);
        // The wavelength is brought back in step with the voltage in all three cases, also when no
        // table is rebuilt.
        EXPECT_NEAR(pattern->wavelength, 0.025078, 1e-6);
    }
}

TEST(RingPatternOptionsDialog, RingTypeButtonsFollowTheirSwitches)
{
    auto pattern = makePattern(makeCopper(), kRingPattern);
    TRingPatternOptionsDialog dialog(pattern.get(), nullptr);
    auto enabled = [&](const char* name) { return button(dialog, name)->isEnabled(); };
    // Partial rings off: arcs, semicircles and both sides disabled.
    for (const char* name : {"drawArcs", "drawSemiCircles", "drawRightSideCircles", "drawLeftSideCircles"})
        EXPECT_FALSE(enabled(name)) << name;
    button(dialog, "drawPartialRings")->click();
    EXPECT_TRUE(pattern->drawPartialRings);
    EXPECT_TRUE(enabled("drawArcs"));
    EXPECT_FALSE(enabled("drawRightSideCircles")); // "Arcs" is chosen
    button(dialog, "drawSemiCircles")->click();
    EXPECT_TRUE(enabled("drawRightSideCircles") && enabled("drawLeftSideCircles"));
    button(dialog, "drawArcs")->click();
    EXPECT_FALSE(enabled("drawLeftSideCircles"));
    // Off and on again: "Arcs" is still the chosen type, so the side buttons must stay disabled
    // when partial rings return.
    button(dialog, "drawPartialRings")->click();
    button(dialog, "drawPartialRings")->click();
    EXPECT_FALSE(enabled("drawRightSideCircles"));

    // Set before the second dialog is built, since a dialog takes its button states from the
    // pattern when it opens.
    pattern->showDSpacings = true;
    TRingPatternOptionsDialog second(pattern.get(), nullptr);
    button(second, "showDSpacings")->click();
    EXPECT_FALSE(button(second, "dspacingRealUnits")->isEnabled());
    EXPECT_FALSE(button(second, "dspacingReciprocaUnits")->isEnabled());
    second.reject();
    EXPECT_FALSE(pattern->showDSpacings);
}

// --- settings of a crystal's own lattice ---------------------------------------------------------------

struct OwnLatticeFixture {
    OwnLatticeFixture() : crystal(makeCopper())
    {
        // The lattice is stored in the crystal itself, so these tests edit the crystal's own
        // lattice and not a separate pattern.
        lattice = new TRecipLattice(crystal.get(), kSADPattern);
        crystal->reciprocalLattice = lattice;
        lattice->centralDiskRadius = 12.6f;
    }
    std::unique_ptr<TCrystal> crystal;
    TRecipLattice* lattice;
};

TEST(ReciprocalPatternOptionsDialog, DiscRadiusScalesTheSpotSize)
{
    OwnLatticeFixture f;
    TReciprocalPatternOptionsDialog dialog(f.lattice, nullptr);
    EXPECT_EQ(field(dialog, "diskRadius")->text(), "13");
    // The same radius in reciprocal units: 12.6 / 150 = 0.084, with 150 as the camera length. The
    // first box shows 12.6 rounded to 13.
    EXPECT_EQ(field(dialog, "diskRadius2")->text(), "0.084");
    field(dialog, "diskRadius")->setText("25.2");
    dialog.accept();
    // The factor grows by new radius over old, 25.2 / 12.6 = 2, from 0.8 to 1.6. The ratio must
    // use the stored 12.6; the rounded 13 on display would give about 1.55.
    EXPECT_FLOAT_EQ(f.lattice->spotSizeFactor, 1.6f);
    EXPECT_FLOAT_EQ(f.lattice->centralDiskRadius, 25.2f);

    // No old radius to scale by: factor and radius stay.
    f.lattice->centralDiskRadius = 0.0f;
    TReciprocalPatternOptionsDialog zero(f.lattice, nullptr);
    field(zero, "diskRadius")->setText("10");
    zero.accept();
    EXPECT_FLOAT_EQ(f.lattice->spotSizeFactor, 1.6f);
    EXPECT_FLOAT_EQ(f.lattice->centralDiskRadius, 0.0f);
}

TEST(ReciprocalPatternOptionsDialog, RebuildsOnlyForANewLargestG)
{
    // 2 is the largest g the lattice starts with, so only that text keeps the table. A smaller
    // value rebuilds it just as a larger one does. The fixture is made anew for each text so that
    // every case starts from 2.
    for (const char* text : {"2", "1.5", "3"}) {
        SCOPED_TRACE(text);
        OwnLatticeFixture f;
        const Reflection* table = f.lattice->reflections.data();
        TReciprocalPatternOptionsDialog dialog(f.lattice, nullptr);
        field(dialog, "maxGVector")->setText(text);
        dialog.accept();
        EXPECT_EQ(f.lattice->reflections.data() != table, std::string(text) != "2");
        EXPECT_FLOAT_EQ(f.lattice->maxGVector, std::stof(text));
    }
}

TEST(ReciprocalPatternOptionsDialog, ColoursAndFlags)
{
    OwnLatticeFixture f;
    f.lattice->includeStructureFactors = true;
    TReciprocalPatternOptionsDialog dialog(f.lattice, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "SAD Pattern Options");
    EXPECT_TRUE(static_cast<QCheckBox*>(button(dialog, "includeStructureFactors"))->isChecked());
    // A chooser closed with Cancel reports the button's colour: no change.
    button(dialog, "spotColor")->click();
    dialog.changeTextColor(Qt::red);
    dialog.accept();
    // The flag records a real change of colour, so opening the chooser alone leaves it unset,
    // while the red passed to the text slot sets its own flag.
    EXPECT_FALSE(f.lattice->spotColorSet);
    EXPECT_TRUE(f.lattice->textColorSet);
    EXPECT_EQ(f.lattice->textColor, kRedColor);
    EXPECT_TRUE(f.lattice->includeStructureFactors);
    EXPECT_TRUE(f.lattice->showSecondLabel);

    // This dialog also applies its toggles at once, so the Kikuchi lines remain off after
    // reject().
    TReciprocalPatternOptionsDialog second(f.lattice, nullptr);
    button(second, "drawKikuchiLines")->click();
    EXPECT_FALSE(button(second, "includeHOLZLines")->isEnabled());
    second.reject();
    EXPECT_FALSE(f.lattice->drawKikuchiLines);
}

} // namespace
