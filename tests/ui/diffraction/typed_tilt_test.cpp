// A tilt is what the user typed, in every cell: the CBED dialog's theta and
// phi (and its rotations) come back as typed and tilt the beam by them in
// the pattern's own frame, a tilt typed before the pattern has an x axis is
// applied, Kikuchi lines of the zone stay when the beam leaves it, and no
// reflection of the zero-order zone draws a HOLZ line under a typed tilt.
// Rows: a cubic, a hexagonal, a monoclinic (beta 131.7) and a triclinic cell.

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <memory>

#include "crystal_window_test.h"
#include "diffraction_test_support.h"
#include "model/crystal/microscope.h"
#include "model/diffraction/tilt_conversions.h"
#include "scripted_user_interaction.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/diffraction/diffraction_window.h"
#include "ui/diffraction/kcbed_pattern_options_dialog.h"
#include "ui/diffraction/sad_pattern_options_dialog.h"
#include "ui/frame/window_list.h"

namespace {

struct Row {
    const char* name;
    std::function<TCrystal*()> make;
    Vector4 zone;
    Vector4 inZone; // a tilt direction (h k l) in the zone
};

const Row kRows[] = {
    {"cubic Si", [] { return makeSilicon(); }, Vector4(1, 1, 0), Vector4(1, -1, 1)},
    {"hexagonal ZnO", [] { return makeZincOxide(); }, Vector4(0, 0, 1), Vector4(1, -1, 0)},
    {"monoclinic C2/m", [] {
         return makeCrystal(15.4, 4.2, 11.6, 90, 131.7, 90, {{52, 0.1, 0, 0.3, 0.5}, {53, 0.35, 0, 0.15, 0.5}}, 12);
     },
     Vector4(0, 1, 0), Vector4(1, 0, -1)},
    {"triclinic P-1", [] {
         return makeCrystal(5.2, 6.1, 7.3, 79, 104, 96, {{26, 0.12, 0.23, 0.31, 0.5}, {8, 0.4, 0.1, 0.7, 0.5}}, 2);
     },
     Vector4(0, 0, 1), Vector4(1, -1, 0)},
};

QLineEdit* field(QDialog& d, const char* name)
{
    return d.findChild<QLineEdit*>(name);
}

void type(QDialog& d, const char* name, const char* text)
{
    QLineEdit* f = field(d, name);
    f->setText(QString::fromLatin1(text));
    emit f->textEdited(f->text());
}

std::unique_ptr<TRecipLattice> patternAlong(const Row& row, DiffractionPatternKind kind)
{
    auto pattern = makePattern(row.make(), kind);
    pattern->bounds = QRect(0, 0, 750, 620);
    pattern->setMicroscope(TMicroscope());
    pattern->setZoneAxis(row.zone);
    return pattern;
}

// The beam tilt of a CBED pattern as the view frame sees it: the angle of
// the tilt direction's projection from screen x, and its length as an angle.
// The view frame turns the x axis to screen x in single precision: it agrees
// with the tilt's own frame to a few 1e-6 degrees.
constexpr double kViewFrameDegrees = 2e-5;
void viewTilt(TRecipLattice& p, double& theta, double& phi)
{
    Matrix4 d;
    multiplyMatrices(d, p.orientation, p.reciprocalMetric);
    const Vector4& t = p.tiltDirection;
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = d[i][0] * t.x + d[i][1] * t.y + d[i][2] * t.z;
    theta = std::asin(p.wavelength * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])) * 90.0 / std::asin(1.0);
    phi = std::atan2(v[1], v[0]) * 90.0 / std::asin(1.0);
    if (phi < 0.0)
        phi += 360.0;
}

// The angle (degrees) between the beam and the zone axis set.
double beamOffZone(TRecipLattice& p)
{
    const Vector4& z = p.zoneAxis;
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = p.orientation[i][0] * z.x + p.orientation[i][1] * z.y + p.orientation[i][2] * z.z;
    return std::atan2(std::hypot(v[0], v[1]), v[2]) * 90.0 / std::asin(1.0);
}

int kikuchiLineCount(TRecipLattice& p, bool higherZones, int* zeroLayerOfAll = nullptr)
{
    p.drawKikuchiLines = true;
    p.includeHOLZLines = higherZones;
    QImage image(750, 620, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        p.draw(&painter);
    }
    if (zeroLayerOfAll) {
        *zeroLayerOfAll = 0;
        for (const PatternLine& line : p.kikuchiLines)
            *zeroLayerOfAll += line.h * p.zoneAxis.x + line.k * p.zoneAxis.y + line.l * p.zoneAxis.z == 0.0;
    }
    return static_cast<int>(p.kikuchiLines.size());
}

class TypedTilts : public CrystalWindowTest
{
};

} // namespace

// Theta 0.2 and phi 30 (and rotations, and phi 90 and 300) typed in the CBED
// dialog: OK keeps them, the dialog opened again shows them, and the beam
// is tilted by them from the pattern's screen x axis.
TEST_F(TypedTilts, CBEDTiltComesBackAsTyped)
{
    const struct {
        const char* theta;
        const char* phi;
    } angles[] = {{"0.2", "30"}, {"0.2", "90"}, {"1", "300"}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto pattern = patternAlong(row, kKinematicalCBEDPattern);
        for (const auto& a : angles) {
            SCOPED_TRACE(testing::Message() << "theta " << a.theta << " phi " << a.phi);
            {
                TKCBEDPatternOptionsDialog dialog(pattern.get(), nullptr);
                type(dialog, "rotationTheta", a.theta);
                type(dialog, "rotationPhi", a.phi);
                dialog.accept();
                ASSERT_EQ(dialog.result(), QDialog::Accepted);
            }
            const double theta = std::atof(a.theta), phi = std::atof(a.phi);
            EXPECT_NEAR(pattern->rotationTheta, theta, 1e-6);
            EXPECT_NEAR(pattern->rotationPhi, phi, 1e-6);
            double drawnTheta = 0, drawnPhi = 0;
            viewTilt(*pattern, drawnTheta, drawnPhi);
            EXPECT_NEAR(drawnTheta, theta, kViewFrameDegrees);
            EXPECT_NEAR(drawnPhi, phi, kViewFrameDegrees);
            // The HOLZ lines are drawn for the beam tilted that way.
            float tx = 0, ty = 0, k1 = 0;
            pattern->tiltedBeam(tx, ty, k1);
            EXPECT_NEAR(std::atan2(ty, tx) * 90.0 / std::asin(1.0), phi > 180.0 ? phi - 360.0 : phi, 1e-4);
            EXPECT_NEAR(std::asin(std::hypot(tx, ty) * pattern->wavelength) * 90.0 / std::asin(1.0), theta, 1e-4);
            TKCBEDPatternOptionsDialog again(pattern.get(), nullptr);
            EXPECT_NEAR(again.tiltTheta, theta, 1e-6);
            EXPECT_NEAR(again.tiltPhi, phi, 1e-6);
            EXPECT_EQ(field(again, "rotationTheta")->text(), QString::asprintf("%.2f", theta));
            EXPECT_EQ(field(again, "rotationPhi")->text(), QString::asprintf("%.2f", phi));
            std::printf("    %-16s typed %s %s shown %.6f %.6f\n", row.name, a.theta, a.phi, again.tiltTheta,
                        again.tiltPhi);
        }

        // Rotations about the screen axes come back as typed, too.
        {
            TKCBEDPatternOptionsDialog dialog(pattern.get(), nullptr);
            type(dialog, "rotationX", "0.15");
            type(dialog, "rotationY", "-0.1");
            dialog.accept();
        }
        TKCBEDPatternOptionsDialog again(pattern.get(), nullptr);
        EXPECT_NEAR(again.rotationAboutX, 0.15, 1e-6);
        EXPECT_NEAR(again.rotationAboutY, -0.1, 1e-6);
        // A turn about screen y by -0.1 moves the beam along +x, about x along +y.
        double drawnTheta = 0, drawnPhi = 0;
        viewTilt(*pattern, drawnTheta, drawnPhi);
        const double sx = std::sin(0.15 * std::asin(1.0) / 90.0), sy = std::sin(0.1 * std::asin(1.0) / 90.0);
        EXPECT_NEAR(drawnPhi, std::atan2(sx, sy) * 90.0 / std::asin(1.0), kViewFrameDegrees);
        EXPECT_NEAR(drawnTheta, std::asin(std::hypot(sx, sy)) * 90.0 / std::asin(1.0), kViewFrameDegrees);
    }
}

// A new CBED pattern's dialog has no x axis yet (0 0 0 until the table
// names the zone's shortest strong reflection): the tilt typed there, as
// angles or as a direction, tilts the pattern that opens.
TEST_F(TypedTilts, TiltTypedBeforeThereIsAnXAxisIsApplied)
{
    for (const Row& row : kRows) {
        for (bool asDirection : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.name << (asDirection ? " direction" : " angles"));
            TCrystal* crystal = row.make();
            crystal->setName("X");
            auto* window = new TCrystalWindow(crystal, QString());
            std::map<std::string, double> typedShown;
            QString shownXAxis;
            scriptedUi().clear();
            scriptedUi().queueDialog([&](QDialog* d) {
                auto* dialog = dynamic_cast<TKCBEDPatternOptionsDialog*>(d);
                ASSERT_NE(dialog, nullptr);
                type(*d, "zoneU", QByteArray::number(row.zone.x).constData());
                type(*d, "zoneV", QByteArray::number(row.zone.y).constData());
                type(*d, "zoneW", QByteArray::number(row.zone.z).constData());
                // The x axis phi is measured from, which the pattern takes with its table.
                shownXAxis = field(*d, "xaxisH")->text() + " " + field(*d, "xaxisK")->text() + " "
                             + field(*d, "xaxisL")->text();
                if (asDirection) {
                    type(*d, "tiltDirectionH", QByteArray::number(row.inZone.x).constData());
                    type(*d, "tiltDirectionK", QByteArray::number(row.inZone.y).constData());
                    type(*d, "tiltDirectionL", QByteArray::number(row.inZone.z).constData());
                } else {
                    type(*d, "rotationTheta", "0.2");
                    type(*d, "rotationPhi", "30");
                }
                // The other ways of giving the tilt follow as it is typed.
                for (const char* name : {"rotationTheta", "rotationPhi", "tiltDirectionH", "tiltDirectionK",
                                         "tiltDirectionL", "rotationX", "rotationY"})
                    typedShown[name] = field(*d, name)->text().toDouble();
                d->findChild<QLineEdit*>("maxGVector")->setText("1.5");
                d->accept();
            });
            window->doCommandCreateKinematicalCBEDPattern();
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
            auto* shown = dynamic_cast<TDiffractionWindow*>(gCurrentWindow);
            ASSERT_NE(shown, nullptr);
            TRecipLattice& p = *shown->pattern;
            ASSERT_NE(p.xAxis, Vector4());
            EXPECT_EQ(shownXAxis, QString("%1 %2 %3").arg(p.xAxis.x).arg(p.xAxis.y).arg(p.xAxis.z));
            double drawnTheta = 0, drawnPhi = 0;
            viewTilt(p, drawnTheta, drawnPhi);
            if (asDirection) {
                EXPECT_EQ(p.tiltDirection, row.inZone);
                EXPECT_NEAR(p.rotationTheta, drawnTheta, kViewFrameDegrees);
                EXPECT_GT(p.rotationTheta, 0.0);
            } else {
                EXPECT_NEAR(p.rotationTheta, 0.2, 1e-6);
                EXPECT_NEAR(p.rotationPhi, 30.0, 1e-6);
                EXPECT_NEAR(drawnTheta, 0.2, kViewFrameDegrees);
            }
            EXPECT_NEAR(drawnPhi, p.rotationPhi, kViewFrameDegrees);
            // What the dialog showed as the tilt was typed is the tilt stored,
            // in each of its forms, as the fields round it.
            EXPECT_NEAR(typedShown["rotationTheta"], p.rotationTheta, 0.006);
            EXPECT_NEAR(typedShown["rotationPhi"], p.rotationPhi, 0.006);
            EXPECT_NEAR(typedShown["tiltDirectionH"], p.tiltDirection.x, 6e-5);
            EXPECT_NEAR(typedShown["tiltDirectionK"], p.tiltDirection.y, 6e-5);
            EXPECT_NEAR(typedShown["tiltDirectionL"], p.tiltDirection.z, 6e-5);
            double aboutX = 0, aboutY = 0;
            rotationsFromTiltDirection(p.tiltFrame(), p.tiltDirection, aboutX, aboutY);
            EXPECT_GT(std::hypot(aboutX, aboutY), 0.01);
            EXPECT_NEAR(typedShown["rotationX"], aboutX, 0.006);
            EXPECT_NEAR(typedShown["rotationY"], aboutY, 0.006);
            while (gWindowList.count > 0)
                delete gWindowList.at(0);
        }
    }
}

// "Include Higher Order Zones" unchecked: the Kikuchi lines of the zone's
// zero-order Laue zone, however the beam is tilted off it (rotation about x
// typed in the SAD dialog). They are exactly the lines of that zone among
// those drawn with the box checked, and a small tilt keeps many of them.
TEST_F(TypedTilts, KikuchiLinesOfTheZoneStayWhenTheBeamLeavesIt)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto pattern = patternAlong(row, kSADPattern);
        int counts[3] = {0, 0, 0};
        const char* tilts[] = {"0", "0.2", "1"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "tilt " << tilts[i]);
            {
                TSADPatternOptionsDialog dialog(pattern.get(), nullptr);
                type(dialog, "rotationX", tilts[i]);
                dialog.accept();
                ASSERT_EQ(dialog.result(), QDialog::Accepted);
            }
            EXPECT_NEAR(beamOffZone(*pattern), std::atof(tilts[i]), 1e-4);
            TSADPatternOptionsDialog again(pattern.get(), nullptr);
            EXPECT_EQ(field(again, "rotationX")->text(), QString::fromLatin1(tilts[i]));
            int zeroLayerOfAll = 0;
            kikuchiLineCount(*pattern, true, &zeroLayerOfAll);
            counts[i] = kikuchiLineCount(*pattern, false);
            EXPECT_EQ(counts[i], zeroLayerOfAll);
            EXPECT_GT(counts[i], 0);
        }
        // A fifth of a degree moves lines, it does not wipe out the zone.
        EXPECT_GE(counts[1], counts[0] / 2);
        std::printf("    %-16s Kikuchi lines untilted %d, 0.2 deg %d, 1 deg %d\n", row.name, counts[0], counts[1],
                    counts[2]);
    }
}

// A typed CBED tilt moves the HOLZ lines of the higher zones across the
// central disc; the zero-order zone draws none, whatever rounding the
// orientation carries (the zone's indices read back from it are a few 1e-7
// off). Zones of low and high index in a cubic and two non-cubic cells, with
// tilts typed in the dialog, and a beam turned by hand onto a zone other
// than the one set.
TEST_F(TypedTilts, NoZeroOrderReflectionDrawsAHOLZLine)
{
    const std::function<TCrystal*()> monoclinic = [] {
        return makeCrystal(15.4, 4.2, 11.6, 90, 131.7, 90, {{52, 0.1, 0, 0.3, 0.5}, {53, 0.35, 0, 0.15, 0.5}}, 12);
    };
    const struct {
        const char* name;
        std::function<TCrystal*()> make;
    } cells[] = {{"cubic Si", [] { return makeSilicon(); }},
                 {"hexagonal ZnO", [] { return makeZincOxide(); }},
                 {"monoclinic C2/m", monoclinic}};
    const Vector4 zones[] = {Vector4(1, 1, 1), Vector4(2, 3, 3), Vector4(1, 2, 3), Vector4(3, 5, 7)};
    const struct {
        const char* theta;
        const char* phi;
    } tilts[] = {{"0.2", "30"}, {"1", "300"}, {"2.5", "121"}};

    // The HOLZ lines drawn: those of the zone [u v w] and the others.
    auto linesDrawn = [](TRecipLattice& pattern, const Vector4& zone, int& zeroOrder, int& higher) {
        QImage image(750, 620, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            pattern.draw(&painter);
        }
        zeroOrder = higher = 0;
        for (const PatternLine& line : pattern.holzLines)
            ++(line.h * zone.x + line.k * zone.y + line.l * zone.z == 0.0 ? zeroOrder : higher);
    };
    auto typeTilt = [](TRecipLattice& pattern, const char* theta, const char* phi) {
        TKCBEDPatternOptionsDialog dialog(&pattern, nullptr);
        type(dialog, "rotationTheta", theta);
        type(dialog, "rotationPhi", phi);
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };

    for (const auto& cell : cells) {
        for (const Vector4& zone : zones) {
            auto pattern = patternAlong(Row{cell.name, cell.make, zone, Vector4()}, kKinematicalCBEDPattern);
            for (const auto& tilt : tilts) {
                SCOPED_TRACE(testing::Message() << cell.name << " [" << zone.x << " " << zone.y << " " << zone.z
                                                << "] theta " << tilt.theta << " phi " << tilt.phi);
                ASSERT_TRUE(typeTilt(*pattern, tilt.theta, tilt.phi));
                int zeroOrder = 0, higher = 0;
                linesDrawn(*pattern, zone, zeroOrder, higher);
                EXPECT_EQ(zeroOrder, 0);
                EXPECT_GT(higher, 0);
                std::printf("    %-16s [%g %g %g] theta %s phi %s: HOLZ lines %d, of the zero-order zone %d\n",
                            cell.name, zone.x, zone.y, zone.z, tilt.theta, tilt.phi, higher, zeroOrder);
            }
        }
    }

    // Silicon set along [0 0 1] and turned by hand about screen x onto [-1 1 2].
    auto pattern = patternAlong(Row{"cubic Si", [] { return makeSilicon(); }, Vector4(0, 0, 1), Vector4()},
                                kKinematicalCBEDPattern);
    ASSERT_TRUE(typeTilt(*pattern, "1", "300"));
    pattern->rotateAboutCoordinateAxis(35.2643897, 0);
    Vector4 beam;
    pattern->zoneAxisIndices(beam);
    const Vector4 turned(-1, 1, 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_NEAR(beam[i], turned[i], 1e-6);
    int zeroOrder = 0, higher = 0;
    linesDrawn(*pattern, turned, zeroOrder, higher);
    EXPECT_EQ(zeroOrder, 0);
    EXPECT_GT(higher, 0);
}
