// The pattern option dialogs refuse numbers a pattern cannot use: OK shows a
// message naming the field, the dialog stays open, and the pattern keeps
// every value and draws the same picture. Plausible numbers at the ends of
// each range are taken.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <cmath>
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

// One case is a list of fields, each given by the QLineEdit's object name and the text to type,
// with the whole message that must follow. The list must hold at least one pair, because
// expectRefused() names the case by typed.front().
struct Refusal {
    Typed typed;
    const char* message;
};

// Serves both as the bounds of the patterns and as the size of the image they are painted into, so
// what is drawn for the bounds lands inside the picture.
const QRect kView(0, 0, 600, 500);

// Takes the lattice as non-const because drawing also changes it: the central disc gets its size
// then. Pictures are compared pixel by pixel, so each starts from the same state.
QImage paint(TRecipLattice& lattice)
{
    QImage image(kView.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory. Without the fill two pictures of one pattern could
    // differ, and the count of non-white pixels in the last test would mean nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    lattice.draw(&painter);
    return image;
}

// Every number an options dialog writes into a pattern.
std::vector<double> numbersOf(const TRecipLattice& p)
{
    // Widening float to double loses nothing, so comparing two of these lists is an exact
    // comparison without tolerance. A NaN in the pattern would make a list unequal even to itself.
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
    // A rebuild with unchanged settings would give equal numbers and an equal picture. The address
    // of the table's storage is kept to notice one all the same.
    const Reflection* table = pattern.reflections.data();
    for (const Refusal& c : cases) {
        // Only the first field names the case in a failure report: the three-field zone axis case
        // shows up as zoneU = '0'.
        SCOPED_TRACE(testing::Message() << c.typed.front().first << " = '" << c.typed.front().second << "'");
        // Messages pile up from case to case, and the check below expects a list of exactly one.
        scriptedUi().clear();
        // A new dialog for each case starts from the pattern's own values, so bad text typed in
        // the case before cannot cause this refusal.
        Dialog dialog(&pattern, nullptr);
        // The colour is a valid change made beside the bad number. It shows that one bad field
        // holds back the good settings too, instead of leaving the pattern half updated.
        dialog.changeTextColor(Qt::red);
        // The result of findChild() is used unchecked, so a name that matches no QLineEdit in the
        // dialog ends in a null pointer and not in a failed expectation.
        for (const auto& [name, text] : c.typed)
            dialog.template findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
        dialog.accept();
        // The dialog is never run with exec(). A QDialog's result stays Rejected until it is
        // closed with another one, so this tells whether accept() went through to the end.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // Comparing whole lists catches a missing message, a wrong text and a second message in
        // one check.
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
    // The pattern is not reset between sets: each dialog opens on what the earlier ones wrote.
    // Callers can therefore check the sum of all sets afterwards.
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

// The texts are compared whole, quotation marks and unit included, so a changed label or range in
// a dialog must be changed here too. Both ends belong to the range: 50 and 100000 are taken in the
// tests below, 49 is refused.
const char* const kCamera = "\"Camera Length [mm]\" must be a number from 50 to 100000.";
const char* const kVoltage = "\"Microscope Voltage [kV]\" must be a number from 1 to 3000.";
// The unit holds characters outside ASCII, which is why the comparison decodes the expected text
// with fromUtf8().
const char* const kExcitation = "\"Max. Excitation Error [Å⁻¹]\" must be a number from 0.0001 to 10.";
const char* const kLargestG = "\"Maximum G-Vector [Å⁻¹]\" must be a number from 0.1 to 100.";
const char* const kMinimum = "\"Minimum Structure Factor\" must be a number from 0.01 to 1000.";
const char* const kZone = "\"Zone Axis [uvw]\" must be a number from -1000 to 1000.";
// Each 0 lies within -1000 to 1000 by itself. Only the three together give no direction, so this
// case has a message apart from the range.
const char* const kZoneZero = "\"Zone Axis [uvw]\" must not be 0 0 0.";

// Returns copper seen along 0 0 1, with its table already computed by makePattern(). The last test
// stores this function's address in its rows, so the signature must match the pointer type there.
std::unique_ptr<TRecipLattice> sadPattern()
{
    auto pattern = makePattern(makeCopper());
    pattern->bounds = kView;
    pattern->setZoneAxis(Vector4(0, 0, 1));
    return pattern;
}

// Differs from sadPattern() in its kind, in the Kikuchi lines, which are off by default for this
// kind, and in taking its electron settings from a default microscope.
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

// One pattern serves all the refusals, which works because a refused dialog leaves it untouched.
// The accepted sets come last since they do change it.
TEST(PatternOptionsRefusals, SADPattern)
{
    auto pattern = sadPattern();
    // Kept local because the field named diskRadius has another label, unit and range in each
    // dialog: an angle here, a reciprocal length for CBED and pixels for the reciprocal lattice.
    const char* const divergence = "\"Divergence Angle [mrad]\" must be a number from 0.01 to 1000.";
    // The cases cover empty text, words, zero, negative numbers, inf and nan, and numbers just off
    // the range. 1e38 and 1e-38 are finite and not zero even as floats, so a check for those
    // properties alone would let them through; only the range stops them.
    expectRefused<TSADPatternOptionsDialog>(
        *pattern,
        {{{{"cameraLength", ""}}, kCamera},
         {{{"cameraLength", "0"}}, kCamera},
         {{{"cameraLength", "-5"}}, kCamera},
         {{{"cameraLength", "inf"}}, kCamera},
         {{{"cameraLength", "1e-38"}}, kCamera},
         {{{"cameraLength", "49"}}, kCamera},
         {{{"voltage", "abc"}}, kVoltage},
         {{{"voltage", "0"}}, kVoltage},
         {{{"voltage", "5000"}}, kVoltage},
         {{{"voltage", "nan"}}, kVoltage},
         {{{"diskRadius", "abc"}}, divergence},
         {{{"diskRadius", "0"}}, divergence},
         {{{"diskRadius", "1e38"}}, divergence},
         {{{"diskRadius", "1e-38"}}, divergence},
         {{{"maxExcitationError", "-0.01"}}, kExcitation},
         {{{"maxExcitationError", "1e-38"}}, kExcitation},
         {{{"maxGVector", "1e38"}}, kLargestG},
         {{{"maxGVector", "0"}}, kLargestG},
         {{{"maxGVector", "1e-38"}}, kLargestG},
         {{{"minStructureFactor", "0"}}, kMinimum},
         {{{"minStructureFactor", "1e-38"}}, kMinimum},
         {{{"zoneU", "0"}, {"zoneV", "0"}, {"zoneW", "0"}}, kZoneZero},
         {{{"zoneW", "1e38"}}, kZone},
         {{{"xaxisH", "abc"}}, "\"x-axis [hkl]\" must be a number from -1000 to 1000."},
         {{{"rotationX", "400"}}, "\"Initial Rotation about x\" must be a number from -360 to 360."},
         {{{"rotationY", "nan"}}, "\"Initial Rotation about y\" must be a number from -360 to 360."}});

    // The sets include numbers exactly on the ends of ranges, such as 1 and 3000 kV. The last one,
    // 1 1 0, shows that a zero in the zone axis is fine as long as not all three are zero.
    expectTaken<TSADPatternOptionsDialog>(*pattern, {{{"voltage", "1"}},
                                                     {{"voltage", "3000"}, {"cameraLength", "100000"}},
                                                     {{"diskRadius", "0.05"}, {"maxGVector", "100"}},
                                                     {{"zoneU", "1"}, {"zoneV", "1"}, {"zoneW", "0"}}});
    // The second set replaced the 1 kV of the first, and the two dialogs after it left the voltage
    // alone.
    EXPECT_FLOAT_EQ(pattern->voltage, 3000.0f);
    EXPECT_FLOAT_EQ(pattern->maxGVector, 8.0f); // what a pattern holds at most
    // In this dialog the diskRadius field ends up in spotSizeFactor, as an angle in mrad.
    EXPECT_FLOAT_EQ(pattern->spotSizeFactor, 0.05f);
}

// Follows the SAD test with this dialog's own fields: theta and phi for the rotation, and a disk
// radius in reciprocal angstroms whose lower end is 0.02.
TEST(PatternOptionsRefusals, KinematicalCBEDPattern)
{
    auto pattern = cbedPattern();
    const char* const disk = "\"Disk Radius [Å⁻¹]\" must be a number from 0.02 to 10.";
    expectRefused<TKCBEDPatternOptionsDialog>(
        *pattern, {{{{"diskRadius", ""}}, disk},
                   {{{"diskRadius", "0"}}, disk},
                   {{{"diskRadius", "-0.1"}}, disk},
                   {{{"diskRadius", "1e38"}}, disk},
                   {{{"diskRadius", "1e-38"}}, disk},
                   {{{"maxExcitationError", "1e-38"}}, kExcitation},
                   {{{"cameraLength", "1e-38"}}, kCamera},
                   {{{"voltage", "abc"}}, kVoltage},
                   {{{"voltage", "-200"}}, kVoltage},
                   {{{"cameraLength", "0"}}, kCamera},
                   {{{"maxGVector", "abc"}}, kLargestG},
                   {{{"minStructureFactor", "-1"}}, kMinimum},
                   {{{"minStructureFactor", "1e-38"}}, kMinimum},
                   {{{"maxGVector", "1e-38"}}, kLargestG},
                   {{{"zoneU", "0"}, {"zoneV", "0"}, {"zoneW", "0"}}, kZoneZero},
                   {{{"rotationTheta", "abc"}}, "\"Theta off Zone-Axis [deg]\" must be a number from -360 to 360."},
                   {{{"rotationPhi", "1e38"}}, "\"Phi\" must be a number from -360 to 360."}});

    expectTaken<TKCBEDPatternOptionsDialog>(*pattern, {{{"diskRadius", "0.5"}, {"voltage", "1250"}}});
    // Here the same field name writes centralDiskRadius, not spotSizeFactor as in the SAD dialog.
    EXPECT_FLOAT_EQ(pattern->centralDiskRadius, 0.5f);
    EXPECT_FLOAT_EQ(pattern->voltage, 1250.0f);
}

// Two dialogs share this test, each with a pattern of its own. The reciprocal lattice dialog is
// opened on an ordinary SAD pattern, since it works on the same TRecipLattice type.
TEST(PatternOptionsRefusals, RingAndReciprocalLatticeSettings)
{
    auto ring = makePattern(makeCopper(), kRingPattern);
    ring->bounds = kView;
    expectRefused<TRingPatternOptionsDialog>(*ring, {{{{"maxGVector", "abc"}}, kLargestG},
                                                     {{{"maxGVector", "1e38"}}, kLargestG},
                                                     {{{"maxGVector", "1e-38"}}, kLargestG},
                                                     {{{"minStructureFactor", "1e-38"}}, kMinimum},
                                                     {{{"minStructureFactor", ""}}, kMinimum},
                                                     {{{"minStructureFactor", "-0.1"}}, kMinimum}});

    auto own = sadPattern();
    own->centralDiskRadius = 12.6f;
    const char* const disk = "\"Central Disk Radius [px]\" must be a number from 1 to 10000.";
    expectRefused<TReciprocalPatternOptionsDialog>(*own, {{{{"diskRadius", "0"}}, disk},
                                                          {{{"diskRadius", "abc"}}, disk},
                                                          {{{"diskRadius", "1e38"}}, disk},
                                                          {{{"diskRadius", "1e-38"}}, disk},
                                                          {{{"maxExcitationError", "1e-38"}}, kExcitation},
                                                          {{{"maxGVector", "1e-38"}}, kLargestG},
                                                          {{{"minStructureFactor", "1e-38"}}, kMinimum},
                                                          {{{"maxExcitationError", "0"}}, kExcitation},
                                                          {{{"maxGVector", "nan"}}, kLargestG},
                                                          {{{"minStructureFactor", ""}}, kMinimum}});
}

// A value the program set itself (a camera length zoomed out, a disc
// dragged to nothing) is not refused when the user leaves its field alone.
TEST(PatternOptionsRefusals, FieldsLeftAloneAreNotJudged)
{
    auto pattern = sadPattern();
    // Both numbers would be refused if typed: 250000 is above the 100000 allowed for the camera
    // length, and 0 is below the 0.01 allowed for the divergence angle.
    pattern->cameraLength = 250000.0f;
    pattern->spotSizeFactor = 0.0f;
    TSADPatternOptionsDialog dialog(pattern.get(), nullptr);
    // One field is edited so that accept() has something to judge and to write. This shows that
    // judging goes field by field and that the edit still reaches the pattern.
    dialog.findChild<QLineEdit*>("voltage")->setText("300");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    // The untouched number must come through unchanged, neither clamped to 100000 nor altered by a
    // round trip through the field's text.
    EXPECT_FLOAT_EQ(pattern->cameraLength, 250000.0f);
    EXPECT_FLOAT_EQ(pattern->voltage, 300.0f);
}

namespace {

// Types one number into a fresh dialog on the pattern and presses OK: true
// when the dialog took it without a word.
template <class Dialog>
bool typeAndAccept(TRecipLattice& pattern, const char* field, const char* text)
{
    // Needed for the return value, which counts any message still in the list as a refusal.
    scriptedUi().clear();
    Dialog dialog(&pattern, nullptr);
    dialog.template findChild<QLineEdit*>(field)->setText(QString::fromLatin1(text));
    dialog.accept();
    return dialog.result() == QDialog::Accepted && scriptedUi().messages().isEmpty();
}

} // namespace

// The smallest number each lower bound takes still draws a pattern: pixels
// other than the background, the central beam among them and, where other
// spots are drawn, apart from them (at the shortest camera length and the
// smallest structure factor, many of them).
TEST(PatternOptionsRefusals, TheSmallestNumbersTakenStillDrawAPattern)
{
    // Both functions are plain pointers, so one loop can drive four dialog types. Lambdas without
    // captures convert to such pointers, which lets two rows build their pattern in place.
    const struct {
        std::unique_ptr<TRecipLattice> (*pattern)();
        bool (*accept)(TRecipLattice&, const char*, const char*);
        const char* field;
        const char* text;
        int places; // the fewest places spots are drawn at
    } rows[] = {
        {sadPattern, typeAndAccept<TSADPatternOptionsDialog>, "cameraLength", "50", 20},
        {sadPattern, typeAndAccept<TSADPatternOptionsDialog>, "diskRadius", "0.01", 1},
        {sadPattern, typeAndAccept<TSADPatternOptionsDialog>, "maxExcitationError", "0.0001", 1},
        {sadPattern, typeAndAccept<TSADPatternOptionsDialog>, "maxGVector", "0.1", 1},
        {sadPattern, typeAndAccept<TSADPatternOptionsDialog>, "minStructureFactor", "0.01", 20},
        {cbedPattern, typeAndAccept<TKCBEDPatternOptionsDialog>, "diskRadius", "0.02", 5},
        {cbedPattern, typeAndAccept<TKCBEDPatternOptionsDialog>, "maxExcitationError", "0.0001", 1},
        {cbedPattern, typeAndAccept<TKCBEDPatternOptionsDialog>, "cameraLength", "50", 5},
        {[] {
             auto ring = makePattern(makeCopper(), kRingPattern);
             ring->bounds = kView;
             return ring;
         },
         typeAndAccept<TRingPatternOptionsDialog>, "maxGVector", "0.1", 1},
        {[] {
             auto own = sadPattern();
             own->centralDiskRadius = 12.6f;
             return own;
         },
         typeAndAccept<TReciprocalPatternOptionsDialog>, "diskRadius", "1", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.field << " = " << row.text);
        // Each row gets a new pattern, because the number accepted stays in it and would mix with
        // the next row's.
        auto pattern = row.pattern();
        paint(*pattern); // sizes the central disc, as a window's first drawing does
        // The assertions end the whole test on failure, as the picture and the table read below
        // mean nothing without an accepted number and a finished table.
        ASSERT_TRUE(row.accept(*pattern, row.field, row.text));
        ASSERT_TRUE(pattern->hasTable());
        const QImage picture = paint(*pattern);
        int marked = 0;
        // The comparison gives 0 or 1, so marked counts the pixels that are not pure white, over
        // all 300000 of the view.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                marked += picture.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GE(marked, 4);
        // The central beam is drawn, smaller than its distance to the
        // nearest other spot.
        const Reflection* centre = nullptr;
        // Holds distinct pixel positions. Reflections that fall on the same pixel count once, so
        // the number stands for spots that can be told apart and not for table entries.
        std::vector<QPoint> places;
        for (const Reflection& r : pattern->reflections) {
            if (!r.drawn)
                continue;
            // An exact comparison works here because the g-vector of (000) is a sum of zeros, with
            // no rounding.
            if (r.gSquared == 0.0f)
                centre = &r;
            else if (std::find(places.begin(), places.end(), QPoint(r.x, r.y)) == places.end())
                places.emplace_back(r.x, r.y);
        }
        ASSERT_NE(centre, nullptr);
        EXPECT_GE(centre->radius, 1.0f);
        // The comparison is strict: with a radius of 5, a spot 3 and 4 pixels away lies at
        // distance 5 and fails.
        for (const QPoint& p : places)
            EXPECT_GT(std::hypot(p.x() - centre->x, p.y() - centre->y), centre->radius) << p.x() << ", " << p.y();
        // The central beam is not in places, hence the 1 added. A row asking for 20 needs 19 other
        // positions, and a row asking for 1 is content with the central beam alone.
        EXPECT_GE(int(places.size()) + 1, row.places);
    }
}
