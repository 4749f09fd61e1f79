// The kinematical CBED options dialog and its tilt conversions, driven
// headless on a CBED lattice of a crystal made in code.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "model/crystal/microscope.h"
#include "ui/diffraction/kcbed_pattern_options_dialog.h"
#include "model/diffraction/tilt_conversions.h"
#include "diffraction_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// Looks an input up by the Qt object name the dialog gave it. The callers here use the pointer
// without a check, so each name passed in must exist in the dialog.
QLineEdit* field(QDialog& d, const char* name)
{
    return d.findChild<QLineEdit*>(name);
}

QString text(QDialog& d, const char* name)
{
    return field(d, name)->text();
}

// A CBED pattern of Cu along [0 0 1] as the crystal window makes it.
std::unique_ptr<TRecipLattice> freshPattern()
{
    auto pattern = makePattern(makeCopper(), kKinematicalCBEDPattern);
    pattern->drawKikuchiLines = true;
    pattern->indexDiffractionSpots = true;
    pattern->setZoneAxis(Vector4(0, 0, 1));
    // FreshPatternOpensUntilted expects 300 kV after this call; ConversionFixture makes no such
    // call and works at 200 kV.
    pattern->setMicroscope(TMicroscope());
    return pattern;
}

TEST(KCBEDPatternOptionsDialog, FreshPatternOpensUntilted)
{
    auto pattern = freshPattern();
    TKCBEDPatternOptionsDialog dialog(pattern.get(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Kinematical CBED Pattern Options");
    EXPECT_EQ(text(dialog, "zoneU") + text(dialog, "zoneV") + text(dialog, "zoneW"), "001");
    EXPECT_EQ(text(dialog, "xaxisK"), QString::number(int(pattern->xAxis.y)));
    // The texts are compared, not the values, so the number of decimals counts: two for angles and
    // rotations, four for the tilt direction. A cleared field shows a plain "0" instead, as
    // ZoneEditsClearTheTilt expects.
    for (const char* name : {"rotationTheta", "rotationPhi", "rotationX", "rotationY"})
        EXPECT_EQ(text(dialog, name), "0.00") << name;
    for (const char* name : {"tiltDirectionH", "tiltDirectionK", "tiltDirectionL"})
        EXPECT_EQ(text(dialog, name), "0.0000") << name;
    EXPECT_EQ(dialog.findChild<QLabel*>("currentZone")->text(), "[ 0, 0, 1 ]");
    EXPECT_EQ(text(dialog, "voltage"), "300");
    EXPECT_FALSE(dialog.tiltEdited);
}

// The angle, rotation and tilt-direction fields follow each other as the
// user types, but only numbers: a field typed with no number leaves the
// others as they were, and OK names the field typed in.
TEST(KCBEDPatternOptionsDialog, LinkedTiltFieldsFollowOnlyNumbers)
{
    const struct {
        const char* typed;
        const char* text;
        const char* message; // null: the others follow
    } cases[] = {
        {"rotationX", "nan", "\"Rotations: about X\" must be a number from -360 to 360."},
        {"rotationY", "-inf", "\"Rotations: about Y\" must be a number from -360 to 360."},
        {"rotationTheta", "abc", "\"Theta off Zone-Axis [deg]\" must be a number from -360 to 360."},
        {"tiltDirectionH", "inf", "\"Tilt Direction\" must be a number from -1000 to 1000."},
        {"rotationX", "5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " = " + c.text);
        // The message record is shared by all rounds of the loop. Left uncleared, the message of
        // one row would still be in the list compared for the next.
        scriptedUi().clear();
        auto pattern = freshPattern();
        TKCBEDPatternOptionsDialog dialog(pattern.get(), nullptr);
        const char* const linked[] = {"rotationTheta",  "rotationPhi",    "rotationX",     "rotationY",
                                      "tiltDirectionH", "tiltDirectionK", "tiltDirectionL"};
        auto othersText = [&] {
            QStringList texts;
            for (const char* name : linked)
                if (qstrcmp(name, c.typed) != 0)
                    texts << text(dialog, name);
            return texts;
        };
        const QStringList before = othersText();
        QLineEdit* typedField = field(dialog, c.typed);
        // Selecting first makes the typed keys replace the old text; typing 5 after "0.00" would
        // give "0.005". Key clicks are used because QLineEdit emits textEdited for typing but not
        // for setText.
        typedField->selectAll();
        QTest::keyClicks(typedField, QString::fromLatin1(c.text));
        if (c.message)
            EXPECT_EQ(othersText(), before);
        else
            EXPECT_NE(othersText(), before);
        dialog.accept();
        EXPECT_EQ(scriptedUi().messages(), c.message ? QStringList{c.message} : QStringList());
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message == nullptr);
    }
}

TEST(KCBEDPatternOptionsDialog, OkReorientsOnlyWhenSomethingChanged)
{
    // Declared before the pattern, so it is destroyed after the pattern that was given its
    // address.
    InfoWindow window;
    auto pattern = freshPattern();
    pattern->setWindow(&window);
    {
        TKCBEDPatternOptionsDialog dialog(pattern.get(), nullptr);
        field(dialog, "cameraLength")->setText("200");
        field(dialog, "maxGVector")->setText("9.5");
        dialog.accept();
    }
    EXPECT_TRUE(window.infos.empty()); // no zone axis set again
    EXPECT_FLOAT_EQ(pattern->cameraLength, 200.0f);
    // 9.5 was typed, but the pattern ends up with 8: a larger value is brought down to 8, not
    // stored as typed.
    EXPECT_FLOAT_EQ(pattern->maxGVector, 8.0f);
    EXPECT_EQ(pattern->tiltDirection, Vector4());

    // An x axis outside the zone is dropped for the zone's default.
    const Vector4 defaultXAxis = pattern->xAxis;
    TKCBEDPatternOptionsDialog dialog(pattern.get(), nullptr);
    // The axis (1 0 1) has the product 1*0 + 0*0 + 1*1 = 1 with the zone [0 0 1], not 0, so it
    // does not lie in the zone.
    field(dialog, "xaxisH")->setText("1");
    field(dialog, "xaxisK")->setText("0");
    field(dialog, "xaxisL")->setText("1");
    dialog.accept();
    EXPECT_FALSE(window.infos.empty());
    EXPECT_EQ(pattern->xAxis, defaultXAxis);
}

TEST(KCBEDPatternOptionsDialog, ZoneEditsClearTheTilt)
{
    auto pattern = freshPattern();
    TKCBEDPatternOptionsDialog dialog(pattern.get(), nullptr);
    field(dialog, "rotationTheta")->setText("10");
    // setText emits no textEdited, so the handler that typing would reach is called by hand. The
    // zone field below needs no such call: setting its text is enough to clear the tilt.
    dialog.rotationEdited("10");
    EXPECT_NE(text(dialog, "tiltDirectionK"), "0.0000");
    field(dialog, "zoneU")->setText("1");
    for (const char* name : {"rotationTheta", "rotationPhi", "rotationX", "rotationY", "tiltDirectionH",
                             "tiltDirectionK", "tiltDirectionL"})
        EXPECT_EQ(text(dialog, name), "0") << name;
    EXPECT_EQ(dialog.tiltDirection, Vector4());
}

TEST(KCBEDPatternOptionsDialog, TogglesAndReset)
{
    auto pattern = freshPattern();
    // Taken before the drag, so it is the untilted orientation that resetZoneAxis has to bring
    // back.
    const Matrix4 start = pattern->rotation;
    pattern->rotateByDrag(30, -20, false);
    TKCBEDPatternOptionsDialog dialog(pattern.get(), nullptr);
    dialog.findChild<QCheckBox*>("drawKikuchiLines")->click();
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("includeHOLZLines")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("indexKikuchiLines")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("indexHOLZLines")->isEnabled());
    dialog.resetZoneAxis();
    EXPECT_TRUE(dialog.tiltEdited);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(pattern->rotation[i][j], start[i][j], 1e-6);
    // Rejecting does not undo the click on the check box: the pattern's Kikuchi lines stay off.
    dialog.reject();
    EXPECT_FALSE(pattern->drawKikuchiLines);
}

TEST(KCBEDPatternOptionsDialog, EditPropertiesOpensTheDialogOfTheKind)
{
    const struct {
        DiffractionPatternKind kind;
        const char* dialog;
    } kinds[] = {{kSADPattern, "TSADPatternOptionsDialog"},
                 {kRingPattern, "TRingPatternOptionsDialog"},
                 {kKinematicalCBEDPattern, "TKCBEDPatternOptionsDialog"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.dialog);
        auto pattern = makePattern(makeCopper(), k.kind);
        QString seen;
        // The answer has to be queued before editProperties opens the dialog. It writes to the
        // local variable seen by reference, so it must also run within this round of the loop.
        scriptedUi().queueDialog([&](QDialog* d) {
            seen = d->objectName();
            d->findChild<QLineEdit*>("maxGVector")->setText("1");
            d->accept();
        });
        pattern->editProperties();
        EXPECT_EQ(seen, k.dialog);
        EXPECT_FLOAT_EQ(pattern->maxGVector, 1.0f);
    }
}

// --- the conversions ----------------------------------------------------------------------------------

// The default crystal (cubic, a = 4 A), zone [0 0 1], x axis (1 0 0), 200 kV.
struct ConversionFixture {
    ConversionFixture() : pattern(makePattern(new TCrystal, kKinematicalCBEDPattern))
    {
        pattern->setZoneAxis(Vector4(0, 0, 1));
        // Fixes the direction that phi is measured from: at phi 0 the tilt goes along h, at phi 90
        // along k.
        pattern->setXAxis(Vector4(1, 0, 0));
        dialog = std::make_unique<TKCBEDPatternOptionsDialog>(pattern.get(), nullptr);
    }
    QString tilt() { return text(*dialog, "tiltDirectionH") + " " + text(*dialog, "tiltDirectionK") + " " + text(*dialog, "tiltDirectionL"); }
    QString angles() { return text(*dialog, "rotationTheta") + " " + text(*dialog, "rotationPhi"); }
    QString rotations() { return text(*dialog, "rotationX") + " " + text(*dialog, "rotationY"); }
    void typeAngles(const char* theta, const char* phi)
    {
        field(*dialog, "rotationTheta")->setText(theta);
        field(*dialog, "rotationPhi")->setText(phi);
        // Both texts are set before the handler is called once, so the conversion sees the new
        // pair and not one new and one old value. typeRotations and typeTilt work the same way.
        dialog->rotationEdited(theta);
    }
    void typeRotations(const char* x, const char* y)
    {
        field(*dialog, "rotationX")->setText(x);
        field(*dialog, "rotationY")->setText(y);
        dialog->rotationXYEdited(x);
    }
    void typeTilt(const char* h, const char* k, const char* l)
    {
        field(*dialog, "tiltDirectionH")->setText(h);
        field(*dialog, "tiltDirectionK")->setText(k);
        field(*dialog, "tiltDirectionL")->setText(l);
        dialog->tiltDirectionEdited(h);
    }
    // The dialog holds a plain pointer to the pattern. Members are destroyed in reverse order, so
    // the pattern has to stay declared before the dialog.
    std::unique_ptr<TRecipLattice> pattern;
    std::unique_ptr<TKCBEDPatternOptionsDialog> dialog;
};

TEST(TiltConversions, AnglesTiltDirectionAndRotations)
{
    ConversionFixture f;
    ASSERT_NEAR(f.pattern->wavelength, 0.025078, 1e-6);
    f.typeAngles("10", "0");
    // The tilt direction has the length sin(theta) / lambda, and h is that length times the 4 A
    // edge: 4 * 0.173648 / 0.025078 = 27.697.
    EXPECT_EQ(f.tilt(), "27.6972 0.0000 0.0000");
    // A tilt of 10 degrees towards x is a turn of -10 degrees about y.
    EXPECT_EQ(f.rotations(), "0.00 -10.00");
    EXPECT_TRUE(f.dialog->tiltEdited);
    f.typeAngles("10", "90");
    EXPECT_EQ(f.tilt(), "0.0000 27.6972 0.0000");
    EXPECT_EQ(f.rotations(), "10.00 0.00");

    const struct {
        const char* x;
        const char* y;
        const char* angles;
    } single[] = {{"5", "0", "5.00 90.00"}, {"-5", "0", "5.00 -90.00"}, {"0", "5", "5.00 180.00"},
                  {"0", "-5", "5.00 0.00"}};
    for (const auto& s : single) {
        f.typeRotations(s.x, s.y);
        EXPECT_EQ(f.angles(), s.angles) << s.x << " " << s.y;
    }
    f.typeRotations("5", "0");
    // By the same rule, 4 * sin(5 deg) / 0.025078 = 13.90. A turn about x tilts towards y, so x
    // stays 0.
    EXPECT_NEAR(f.dialog->tiltDirection.y, 13.9, 0.05);
    EXPECT_NEAR(f.dialog->tiltDirection.x, 0.0, 1e-9);

    f.typeTilt("0", "0", "0");
    EXPECT_EQ(f.angles() + " " + f.rotations(), "0.00 0.00 0.00 0.00");
    f.typeTilt("10", "-10", "0");
    // The length is sqrt(200) / 4 = 3.5355, and asin(3.5355 * 0.025078) is 5.09 degrees. Phi comes
    // out as 315 here and not -45, while the rotation fields above give -90 for a turn of -5 about
    // x.
    EXPECT_EQ(f.angles(), "5.09 315.00");
    // Each rotation comes from its own component: asin(10 / 4 * 0.025078) = 3.59 degrees.
    EXPECT_EQ(f.rotations(), "-3.59 -3.59");
}

TEST(TiltConversions, DegenerateInputStaysFinite)
{
    ConversionFixture f;
    // 200 / 4 = 50 is more than 1 / 0.025078 = 39.9, so the sine would be 1.25. Theta is held at
    // 90 degrees instead of becoming NaN.
    f.typeTilt("200", "0", "0"); // longer than 1 / lambda
    EXPECT_TRUE(std::isfinite(f.dialog->tiltTheta) && std::isfinite(f.dialog->tiltPhi));
    EXPECT_EQ(f.dialog->tiltTheta, 90.0);

    // The last vector has length zero, so scaling it to unit length would divide by zero. All four
    // conversions still have to return finite numbers.
    TiltFrame frame{f.pattern->crystal, f.pattern->wavelength, Vector4(0, 0, 1), Vector4()};
    double theta = 0, phi = 0, x = 0, y = 0;
    anglesFromTiltDirection(frame, Vector4(2, 0, 0), theta, phi);
    rotationsFromTiltDirection(frame, Vector4(2, 0, 0), x, y);
    const Vector4 g = tiltDirectionFromAngles(frame, 10, 30);
    const Vector4 h = tiltDirectionFromRotations(frame, 5, 5);
    for (double v : {theta, phi, x, y, g.x, g.y, g.z, h.x, h.y, h.z})
        EXPECT_TRUE(std::isfinite(v));
}

} // namespace
