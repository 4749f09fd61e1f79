// The pattern option dialogs refuse numbers a pattern cannot use: OK shows a
// message naming the field, the dialog stays open, and the pattern keeps
// every value and draws the same picture. Plausible numbers at the ends of
// each range are taken.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <utility>
#include <vector>

#include "model/crystal/microscope.h"
#include "ui/diffraction/kcbed_pattern_options_dialog.h"
#include "ui/diffraction/reciprocal_pattern_options_dialog.h"
#include "ui/diffraction/ring_pattern_options_dialog.h"
#include "ui/diffraction/sad_pattern_options_dialog.h"
#include "diffraction_test_support.h"
#include "scripted_user_interaction.h"

namespace {

using Typed = std::vector<std::pair<const char*, const char*>>;

struct Refusal {
    Typed typed;
    const char* message;
};

const QRect kView(0, 0, 600, 500);

QImage paint(TRecipLattice& lattice)
{
    QImage image(kView.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    lattice.draw(&painter);
    return image;
}

// Every number an options dialog writes into a pattern.
std::vector<double> numbersOf(const TRecipLattice& p)
{
    return {p.zoneAxis.x,        p.zoneAxis.y,         p.zoneAxis.z,
            p.xAxis.x,           p.xAxis.y,            p.xAxis.z,
            p.rotationX,         p.rotationY,          p.rotationTheta,
            p.rotationPhi,       p.cameraLength,       p.voltage,
            p.wavelength,        p.spotSizeFactor,     p.centralDiskRadius,
            p.maxExcitationError, p.maxGVector,        p.minStructureFactor,
            double(p.textColor.red)};
}

// Types the fields into a fresh dialog on the pattern, with a colour
// changed too, and presses OK: the message expected is the only one, the
// dialog stays open, and the pattern's numbers and picture are as before.
template <class Dialog>
void expectRefused(TRecipLattice& pattern, const std::vector<Refusal>& cases)
{
    // Drawing sizes the central disc of a SAD pattern: the numbers are
    // taken once it has been drawn.
    const QImage picture = paint(pattern);
    const std::vector<double> numbers = numbersOf(pattern);
    const Reflection* table = pattern.reflections.data();
    for (const Refusal& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed.front().first << " = '" << c.typed.front().second << "'");
        scriptedUi().clear();
        Dialog dialog(&pattern, nullptr);
        dialog.changeTextColor(Qt::red);
        for (const auto& [name, text] : c.typed)
            dialog.template findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(scriptedUi().messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(numbersOf(pattern), numbers);
        EXPECT_EQ(pattern.reflections.data(), table); // not rebuilt
        EXPECT_TRUE(paint(pattern) == picture);
    }
}

// Each set of plausible numbers is taken without a word.
template <class Dialog>
void expectTaken(TRecipLattice& pattern, const std::vector<Typed>& cases)
{
    for (const Typed& typed : cases) {
        SCOPED_TRACE(testing::Message() << typed.front().first << " = '" << typed.front().second << "'");
        scriptedUi().clear();
        Dialog dialog(&pattern, nullptr);
        for (const auto& [name, text] : typed)
            dialog.template findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
    }
}

const char* const kCamera = "\"Camera Length [mm]\" must be a number greater than 0 and at most 100000.";
const char* const kVoltage = "\"Microscope Voltage [kV]\" must be a number from 1 to 3000.";
const char* const kExcitation = "\"Max. Excitation Error [Å⁻¹]\" must be a number greater than 0 and at most 10.";
const char* const kLargestG = "\"Maximum G-Vector [Å⁻¹]\" must be a number greater than 0 and at most 100.";
const char* const kMinimum = "\"Minimum Structure Factor\" must be a number greater than 0 and at most 1000.";
const char* const kZone = "\"Zone Axis [uvw]\" must be a number from -1000 to 1000.";
const char* const kZoneZero = "\"Zone Axis [uvw]\" must not be 0 0 0.";

std::unique_ptr<TRecipLattice> sadPattern()
{
    auto pattern = makePattern(makeCopper());
    pattern->bounds = kView;
    pattern->setZoneAxis(Vector4(0, 0, 1));
    return pattern;
}

std::unique_ptr<TRecipLattice> cbedPattern()
{
    auto pattern = makePattern(makeCopper(), kKinematicalCBEDPattern);
    pattern->bounds = kView;
    pattern->drawKikuchiLines = true;
    pattern->setZoneAxis(Vector4(0, 0, 1));
    pattern->setMicroscope(TMicroscope());
    return pattern;
}

} // namespace

TEST(PatternOptionsRefusals, SADPattern)
{
    auto pattern = sadPattern();
    const char* const divergence = "\"Divergence Angle [mrad]\" must be a number greater than 0 and at most 1000.";
    expectRefused<TSADPatternOptionsDialog>(
        *pattern,
        {{{{"cameraLength", ""}}, kCamera},
         {{{"cameraLength", "0"}}, kCamera},
         {{{"cameraLength", "-5"}}, kCamera},
         {{{"cameraLength", "inf"}}, kCamera},
         {{{"voltage", "abc"}}, kVoltage},
         {{{"voltage", "0"}}, kVoltage},
         {{{"voltage", "5000"}}, kVoltage},
         {{{"voltage", "nan"}}, kVoltage},
         {{{"diskRadius", "abc"}}, divergence},
         {{{"diskRadius", "0"}}, divergence},
         {{{"diskRadius", "1e38"}}, divergence},
         {{{"maxExcitationError", "-0.01"}}, kExcitation},
         {{{"maxGVector", "1e38"}}, kLargestG},
         {{{"maxGVector", "0"}}, kLargestG},
         {{{"minStructureFactor", "0"}}, kMinimum},
         {{{"zoneU", "0"}, {"zoneV", "0"}, {"zoneW", "0"}}, kZoneZero},
         {{{"zoneW", "1e38"}}, kZone},
         {{{"xaxisH", "abc"}}, "\"x-axis [hkl]\" must be a number from -1000 to 1000."},
         {{{"rotationX", "400"}}, "\"Initial Rotation about x\" must be a number from -360 to 360."},
         {{{"rotationY", "nan"}}, "\"Initial Rotation about y\" must be a number from -360 to 360."}});

    expectTaken<TSADPatternOptionsDialog>(*pattern, {{{"voltage", "1"}},
                                                     {{"voltage", "3000"}, {"cameraLength", "100000"}},
                                                     {{"diskRadius", "0.05"}, {"maxGVector", "100"}},
                                                     {{"zoneU", "1"}, {"zoneV", "1"}, {"zoneW", "0"}}});
    EXPECT_FLOAT_EQ(pattern->voltage, 3000.0f);
    EXPECT_FLOAT_EQ(pattern->maxGVector, 8.0f); // what a pattern holds at most
    EXPECT_FLOAT_EQ(pattern->spotSizeFactor, 0.05f);
}

TEST(PatternOptionsRefusals, KinematicalCBEDPattern)
{
    auto pattern = cbedPattern();
    const char* const disk = "\"Disk Radius [Å⁻¹]\" must be a number greater than 0 and at most 10.";
    expectRefused<TKCBEDPatternOptionsDialog>(
        *pattern, {{{{"diskRadius", ""}}, disk},
                   {{{"diskRadius", "0"}}, disk},
                   {{{"diskRadius", "-0.1"}}, disk},
                   {{{"diskRadius", "1e38"}}, disk},
                   {{{"voltage", "abc"}}, kVoltage},
                   {{{"voltage", "-200"}}, kVoltage},
                   {{{"cameraLength", "0"}}, kCamera},
                   {{{"maxGVector", "abc"}}, kLargestG},
                   {{{"minStructureFactor", "-1"}}, kMinimum},
                   {{{"zoneU", "0"}, {"zoneV", "0"}, {"zoneW", "0"}}, kZoneZero},
                   {{{"rotationTheta", "abc"}}, "\"Theta off Zone-Axis [deg]\" must be a number from -360 to 360."},
                   {{{"rotationPhi", "1e38"}}, "\"Phi\" must be a number from -360 to 360."}});

    expectTaken<TKCBEDPatternOptionsDialog>(*pattern, {{{"diskRadius", "0.5"}, {"voltage", "1250"}}});
    EXPECT_FLOAT_EQ(pattern->centralDiskRadius, 0.5f);
    EXPECT_FLOAT_EQ(pattern->voltage, 1250.0f);
}

TEST(PatternOptionsRefusals, RingAndReciprocalLatticeSettings)
{
    auto ring = makePattern(makeCopper(), kRingPattern);
    ring->bounds = kView;
    expectRefused<TRingPatternOptionsDialog>(*ring, {{{{"maxGVector", "abc"}}, kLargestG},
                                                     {{{"maxGVector", "1e38"}}, kLargestG},
                                                     {{{"minStructureFactor", ""}}, kMinimum},
                                                     {{{"minStructureFactor", "-0.1"}}, kMinimum}});

    auto own = sadPattern();
    own->centralDiskRadius = 12.6f;
    const char* const disk = "\"Central Disk Radius [px]\" must be a number greater than 0 and at most 10000.";
    expectRefused<TReciprocalPatternOptionsDialog>(*own, {{{{"diskRadius", "0"}}, disk},
                                                          {{{"diskRadius", "abc"}}, disk},
                                                          {{{"diskRadius", "1e38"}}, disk},
                                                          {{{"maxExcitationError", "0"}}, kExcitation},
                                                          {{{"maxGVector", "nan"}}, kLargestG},
                                                          {{{"minStructureFactor", ""}}, kMinimum}});
}

// A value the program set itself (a camera length zoomed out, a disc
// dragged to nothing) is not refused when the user leaves its field alone.
TEST(PatternOptionsRefusals, FieldsLeftAloneAreNotJudged)
{
    auto pattern = sadPattern();
    pattern->cameraLength = 250000.0f;
    pattern->spotSizeFactor = 0.0f;
    TSADPatternOptionsDialog dialog(pattern.get(), nullptr);
    dialog.findChild<QLineEdit*>("voltage")->setText("300");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_FLOAT_EQ(pattern->cameraLength, 250000.0f);
    EXPECT_FLOAT_EQ(pattern->voltage, 300.0f);
}
