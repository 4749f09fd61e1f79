// The crystal's own tools and event answers: picking, the atom-information,
// distance, angle and connector tools, the colour picker, the keys, and the
// operations that apply a 3-D selection to the atoms.

#include <gtest/gtest.h>

#include <QLabel>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <cmath>
#include <memory>

#include "ui/frame/small_widgets.h"
#include "model/annotations/3d_cuboid_selection.h"
#include "model/annotations/line_connect.h"
#include "model/annotations/measurements.h"
#include "model/crystal/vantrel_structure_file.h"
#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "crystal_edits_support.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/dialogs/atom_info_dialog.h"
#include "recording_paint_device.h"
#include "crystal_window_test.h"
#include "scripted_user_interaction.h"

namespace {

// Fixture for tests that need a crystal inside a window. openCrystal sets window, and infoLine and
// the crystalArea checks read it, so a test must call openCrystal first. A test that builds its
// own TCrystal on the stack leaves window null and must not touch either. Nothing in this class
// deletes the window.
class CrystalTools : public CrystalWindowTest
{
protected:
    // A P1 cubic cell of 10 angstrom seen along [001] (view x, y, z are the
    // cartesian axes), in a crystal window that reports to its status bar.
    TCrystal* openCrystal(const std::vector<TestSite>& sites)
    {
        // Allocated on the heap because the window holds on to it after this method returns. The
        // tests use the returned pointer but never delete it.
        auto* crystal = new TCrystal;
        buildTestCrystal(*crystal, 10.0, 10.0, 10.0, sites);
        window = new TCrystalWindow(crystal, QString());
        return crystal;
    }

    // Reads the label anew on each call, so it gives the text of the latest report. It needs a
    // window.
    QString infoLine() const { return statusInfoLabel(window)->text(); }

    TCrystalWindow* window = nullptr;
};

// The display record of the atom at fractional x (first match; the display
// list keeps positions in single precision).
DisplayAtom* recordAtX(TCrystal& crystal, double x)
{
    // A tolerance is needed because the record holds a float: 0.3 is kept as about 0.300000012,
    // which an exact comparison with the double 0.3 would reject. 1e-6 is still far below the
    // spacing of the atoms used here.
    for (int i = 0; i < crystal.displayCount; ++i)
        if (std::fabs(crystal.displayAtoms[i].atom.x - x) < 1e-6)
            return &crystal.displayAtoms[i];
    // Null when no record matches. Callers assert on the pointer before they use it.
    return nullptr;
}

// For structures where several atoms share an x, as in the colour picker test with three atoms at
// 0.2 and two at 0.6; recordAtX would give just the first of them.
DisplayAtom* recordAt(TCrystal& crystal, double x, double y, double z)
{
    for (int i = 0; i < crystal.displayCount; ++i) {
        const AtomSite& a = crystal.displayAtoms[i].atom;
        if (std::fabs(a.x - x) < 1e-6 && std::fabs(a.y - y) < 1e-6 && std::fabs(a.z - z) < 1e-6)
            return &crystal.displayAtoms[i];
    }
    return nullptr;
}

// Cutting to whole pixels moves the point by less than one pixel along each axis, so by less than
// 1.42 in all. That stays within the smallest hit radius of sqrt(10), about 3.16, so a click here
// still reaches the atom.
QPoint screenOf(const DisplayAtom& record)
{
    return QPoint(int(record.screenX), int(record.screenY));
}

// A left press whose local and global positions are the same point, so the crystal's screen
// coordinates can be passed straight in.
QMouseEvent press(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                       modifiers);
}

// Hands the key to the crystal and gives back whether it was taken. The shift argument is derived
// from the event's own modifiers, so the two cannot disagree.
bool key(TCrystal& crystal, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, code, modifiers);
    return crystal.keyPress(&event, modifiers.testFlag(Qt::ShiftModifier));
}

} // namespace

TEST_F(CrystalTools, PickingHitsTheNearestShownAtomWithinItsRadius)
{
    // No window is needed: picking works on the display records alone. Their screen places and
    // radii are written by hand below, so nothing may project the list again before the checks.
    TCrystal crystal;
    buildTestCrystal(crystal, 10.0, 10.0, 10.0, {{29, 0.3, 0.3, 0.3}, {29, 0.6, 0.3, 0.3}, {29, 0.6, 0.6, 0.6}});
    ASSERT_EQ(crystal.displayCount, 3);
    for (int i = 0; i < 3; ++i) {
        DisplayAtom& r = crystal.displayAtoms[i];
        r.screenX = 100.0;
        r.screenY = 100.0;
        r.pixelRadius = i == 0 ? 1 : 6;
    }
    // A reference, not a copy: the state set through it further down must reach the crystal's own
    // record.
    DisplayAtom& tiny = crystal.displayAtoms[0];
    crystal.displayAtoms[1].screenX = crystal.displayAtoms[2].screenX = 300.0;
    // With the tiny atom at (100, 100), the first click has a squared distance of 9, below 10, and
    // hits. The second has 9 + 1 = 10 and misses, so the limit itself is outside. The third is 4
    // px from two atoms of radius 6 at the same place, and index 2 wins over index 1.
    const struct {
        QPoint at;
        int expected;
    } cases[] = {
        {{103, 100}, 0},  // 3 px from a 1 px atom: the hit radius is at least sqrt(10)
        {{103, 101}, -1}, // exactly sqrt(10): not within
        {{304, 100}, 2},  // two atoms overlap: the later (nearer) one wins
    };
    for (const auto& c : cases) {
        // Picking moves the point it is given onto the atom, so each case works on a copy and the
        // failure message prints the untouched original.
        QPoint p = c.at;
        EXPECT_EQ(crystal.findAtomIndexAt(p), c.expected) << c.at.x() << "," << c.at.y();
        if (c.expected >= 0) {
            EXPECT_EQ(p, QPoint(int(crystal.displayAtoms[c.expected].screenX), 100)); // snapped
        }
    }
    // The click is on the atom's very centre, so only its state can make the pick fail. The atom
    // stays removed afterwards; the checks below use the other two.
    for (int state : {kAtomHidden, kAtomRemoved}) {
        tiny.state = state;
        QPoint p(100, 100);
        EXPECT_EQ(crystal.findAtomIndexAt(p), -1) << state;
    }
    // Once the winner of the overlap is removed, the atom beneath it must be found: a removed atom
    // does not block those it covers.
    crystal.displayAtoms[2].state = kAtomRemoved;
    QPoint p(300, 100);
    EXPECT_EQ(crystal.findAtomIndexAt(p), 1);
    EXPECT_TRUE(crystal.contains(QPoint(300, 100)));
}

TEST_F(CrystalTools, QuestionMarkSelectsShowsAndEditsTheAtom)
{
    TCrystal* crystal = openCrystal({{29, 0.3, 0.3, 0.3, 0.5, 0.75}});
    DisplayAtom* record = recordAtX(*crystal, 0.3);
    ASSERT_NE(record, nullptr);
    // Taken once and used for several clicks. It holds until the accepted edit below moves the
    // atom, after which it is no longer used.
    const QPoint at = screenOf(*record);

    // The second argument chooses between a plain click, which reports in the status bar, and one
    // that opens the dialog. The atom's number in the report counts from 1.
    crystal->showAtomInfo(at, false);
    EXPECT_EQ(record->state, kAtomSelected);
    EXPECT_EQ(crystal->currentAtom, record);
    EXPECT_TRUE(infoLine().contains("(Basis Atom # 1)  Cu: at\tx: 0.300\ty: 0.300\tz: 0.300\tdw: 0.500\tocc: 0.750"))
        << infoLine().toStdString();
    // A click on the selected atom only deselects it.
    crystal->showAtomInfo(at, false);
    EXPECT_EQ(record->state, kAtomNormal);
    EXPECT_EQ(crystal->currentAtom, record);

    // A cancelled dialog changes nothing but the selection.
    crystal->atomsEdited = false;
    // The answer must be queued before the call, because the dialog is opened and closed inside
    // showAtomInfo.
    scriptedUi().queueDialog([](QDialog* d) { d->reject(); });
    crystal->showAtomInfo(at, true);
    EXPECT_FALSE(crystal->atomsEdited);
    EXPECT_EQ(record->state, kAtomNormal);
    EXPECT_EQ(crystal->currentAtom, nullptr);
    // One recorded call in all: the two plain clicks before opened no dialog.
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Crystal Atom Info");

    // Accepted with an edit: the record, its unit-cell atom and its place.
    scriptedUi().queueDialog([](QDialog* d) {
        auto* occupancy = d->findChild<QLineEdit*>("occupancy");
        auto* x = d->findChild<QLineEdit*>("xPos");
        occupancy->setText("0.25");
        x->setText("0.5");
        // QLineEdit::setText does not emit textEdited, so the script calls the dialog's edited()
        // itself, after both fields are filled.
        static_cast<TAtomInfoDialog*>(d)->edited("0.5");
        d->accept();
    });
    // Must be read before the edit, which changes this same record in place.
    const double screenBefore = record->screenX;
    crystal->showAtomInfo(at, true);
    EXPECT_TRUE(crystal->atomsEdited);
    EXPECT_DOUBLE_EQ(record->atom.occupancy, 0.25);
    EXPECT_DOUBLE_EQ(crystal->cellAtoms[record->cellAtomIndex].occupancy, 0.25);
    EXPECT_DOUBLE_EQ(crystal->cellAtoms[record->cellAtomIndex].x, 0.5);
    // Fraction 0.5 of a 10 angstrom cell is 5 angstrom. The atom came from 3 angstrom, hence the
    // shift of 2 times the zoom in pixels below.
    EXPECT_NEAR(record->viewX, 5.0, 1e-5);
    EXPECT_NEAR(record->screenX - screenBefore, 2.0 * crystal->zoom, 0.5); // the list keeps whole pixels
    EXPECT_EQ(record->state, kAtomNormal);
}

TEST_F(CrystalTools, DistanceAndAngleToolsMeasureBetweenPickedAtoms)
{
    // 4 angstrom apart across the view and 3 in depth.
    TCrystal* crystal = openCrystal({{29, 0.3, 0.3, 0.3}, {8, 0.7, 0.3, 0.6}});
    DisplayAtom* first = recordAtX(*crystal, 0.3);
    DisplayAtom* second = recordAtX(*crystal, 0.7);
    ASSERT_TRUE(first && second);
    // Starting from another tool makes the later switch to the rotate tool a change that can be
    // seen.
    setCurrentTool(kRulerTool);

    // Stage 0 waits for the first atom and stage 1 for the second. A click that hits no atom
    // leaves either stage as it is.
    crystal->measureDistance(QPoint(-50, -50), false); // a miss changes nothing
    EXPECT_EQ(crystal->distanceToolStage, 0);
    crystal->measureDistance(screenOf(*first), false);
    EXPECT_EQ(crystal->distanceToolStage, 1);
    EXPECT_EQ(first->state, kAtomSelected);
    // The measurement joins the annotations at the first pick already, before its second atom is
    // known.
    ASSERT_EQ(crystal->annotations->count, 1);
    crystal->measureDistance(QPoint(-50, -50), false);
    EXPECT_EQ(crystal->distanceToolStage, 1);
    crystal->measureDistance(screenOf(*second), false);
    EXPECT_EQ(crystal->distanceToolStage, 0);
    EXPECT_EQ(currentTool(), kRotateTool);
    // The real distance is sqrt(4 x 4 + 3 x 3) = 5; the projected one drops the depth and leaves
    // 4.
    EXPECT_TRUE(infoLine().contains("Dist. between Cu' and 'O' :Real: 5.00 Å,  Proj : 4.00 Å")) << infoLine().toStdString();

    auto* measurement = dynamic_cast<TLineMeasurement*>(crystal->annotations->objectAtIndex(0));
    ASSERT_NE(measurement, nullptr);
    EXPECT_NEAR(measurement->distance, 5.0, 1e-5);
    RecordingPaintDevice device(750, 620);
    {
        // The inner block ends the painter's life before the recorded text is searched.
        QPainter painter(&device);
        measurement->draw(&painter);
    }
    EXPECT_NE(device.find("5.000 Å (Proj: 4.000 Å)"), nullptr);

    // Arms that differ only in depth: no projected angle.
    DisplayAtom a, m, c;
    // The middle atom m is the vertex. Its arms become (2, 0, 0) and (2, 0, 3), so the angle is
    // atan(3 / 2), about 56.31 degrees, while in projection both arms are (2, 0) and the angle is
    // 0. The order matters: c is copied from a after a has been shifted.
    m.viewX = m.viewY = m.viewZ = 1.0;
    a = m;
    a.viewX += 2.0;
    c = a;
    c.viewZ += 3.0;
    TAngleMeasurement angle(&a, &m, &c);
    EXPECT_NEAR(angle.angle, std::atan(1.5) * 180.0 / M_PI, 1e-3);
    EXPECT_EQ(angle.projectedAngle, 0.0);
    // An arm without length gives 0, not a number that is none.
    TAngleMeasurement collapsed(&m, &m, &c);
    // The first atom is the vertex itself, so the first arm has zero length both in space and in
    // projection.
    EXPECT_EQ(collapsed.angle, 0.0);
    EXPECT_EQ(collapsed.projectedAngle, 0.0);

    // The angle tool over three atoms ends on the rotate tool too.
    setCurrentTool(kAngleTool);
    // Picks run first, second, first, which makes the second atom the vertex and both arms the
    // same. The angle is therefore 0 in space and in projection.
    crystal->measureAngle(screenOf(*first), false);
    crystal->measureAngle(screenOf(*second), false);
    EXPECT_EQ(crystal->angleToolStage, 2);
    crystal->measureAngle(screenOf(*first), false);
    EXPECT_EQ(crystal->angleToolStage, 0);
    EXPECT_EQ(currentTool(), kRotateTool);
    EXPECT_TRUE(infoLine().contains("Measured Angle:  0.00 Deg. Projected: 0.00")) << infoLine().toStdString();

    TPlaneMeasurement plane(first, second);
    // The label rounds each index to a whole number: 1.6 gives 2, -0.4 gives 0 without a minus
    // sign, and 2.5 gives 3, so a half is not rounded to the even neighbour. The fourth value does
    // not appear; the last is printed in angstrom.
    plane.setPlane(1.6, -0.4, 2.5, 0.0, 1.25f);
    EXPECT_EQ(plane.labelText(), "[2, 0, 3] (1.25 Å)");
}

TEST_F(CrystalTools, ConnectorToolPairsAndChains)
{
    TCrystal* crystal = openCrystal({{29, 0.2, 0.3, 0.3}, {29, 0.5, 0.3, 0.3}, {29, 0.8, 0.3, 0.3}});
    DisplayAtom* atoms[3] = {recordAtX(*crystal, 0.2), recordAtX(*crystal, 0.5), recordAtX(*crystal, 0.8)};
    ASSERT_TRUE(atoms[0] && atoms[1] && atoms[2]);
    // Cleared after the set-up, so that the check below shows the connector itself marks the
    // crystal as changed.
    crystal->modified = false;

    // Shift before any connector has an end starts a plain one.
    crystal->connectAtoms(screenOf(*atoms[0]), true);
    EXPECT_EQ(crystal->distanceToolStage, 1);
    crystal->connectAtoms(QPoint(-40, -40), false);
    EXPECT_EQ(crystal->distanceToolStage, 1);
    crystal->connectAtoms(screenOf(*atoms[1]), false);
    EXPECT_EQ(crystal->distanceToolStage, 0);
    EXPECT_TRUE(crystal->modified);
    // Shift chains on from the last end.
    crystal->connectAtoms(screenOf(*atoms[2]), true);
    // One click was enough: the chained connector takes its start from the previous end, so the
    // stage never waits for a second atom.
    EXPECT_EQ(crystal->distanceToolStage, 0);
    ASSERT_EQ(crystal->annotations->count, 2);
    auto* first = dynamic_cast<TLineConnect*>(crystal->annotations->objectAtIndex(0));
    auto* chained = dynamic_cast<TLineConnect*>(crystal->annotations->objectAtIndex(1));
    ASSERT_TRUE(first && chained);
    // (0.5 - 0.2) x 10 angstrom = 3 angstrom.
    EXPECT_NEAR(first->length, 3.0, 1e-5);
    EXPECT_NEAR(chained->firstAtom.atom.x, 0.5, 1e-6);
    EXPECT_NEAR(chained->secondAtom.atom.x, 0.8, 1e-6);
}

TEST_F(CrystalTools, ColourPickerCarriesOneColourToAtomsOfAKind)
{
    TCrystal* crystal = openCrystal(
        {{26, 0.2, 0.2, 0.2}, {8, 0.6, 0.2, 0.2}, {8, 0.2, 0.6, 0.2}, {8, 0.6, 0.6, 0.6}, {8, 0.2, 0.8, 0.8}});
    for (int i = 0; i < crystal->basisAtomCount; ++i)
        if (crystal->basisAtoms[i].atomicNumber == 26)
            crystal->basisAtoms[i].color = kRedColor;
    // The red was written to the basis atoms only. It has to be carried to the shown records
    // before the picker reads it from one of them.
    crystal->refreshAtomProperties();
    DisplayAtom* iron = recordAt(*crystal, 0.2, 0.2, 0.2);
    DisplayAtom* oxygen = recordAt(*crystal, 0.6, 0.2, 0.2);
    ASSERT_TRUE(iron && oxygen && oxygen->atom.atomicNumber == 8);
    // Were oxygen red from the start, the counts at the end would prove nothing about the picker.
    ASSERT_NE(oxygen->atom.color, kRedColor);

    // Alt takes the colour of the atom clicked.
    QMouseEvent alt = press(screenOf(*iron), Qt::AltModifier);
    EXPECT_TRUE(crystal->mousePress(&alt, kPickerTool));
    ASSERT_NE(gPickerColor, nullptr);
    EXPECT_EQ(*gPickerColor, kRedColor);

    // One oxygen dimmed by a selection, one in another state.
    for (int i = 0; i < crystal->displayCount; ++i) {
        // Of the four oxygens, the one at z = 0.6 is dimmed and the one at z = 0.8 is flagged. The
        // two at z = 0.2 stay normal, and only these may take the colour.
        DisplayAtom& r = crystal->displayAtoms[i];
        if (r.atom.atomicNumber == 8 && std::fabs(r.atom.z - 0.6) < 1e-6)
            r.atom.opacity = 10.0f;
        if (r.atom.atomicNumber == 8 && std::fabs(r.atom.z - 0.8) < 1e-6)
            r.state = r.atom.state = kAtomFlagged;
    }
    crystal->modified = false;
    QMouseEvent shift = press(screenOf(*oxygen), Qt::ShiftModifier);
    EXPECT_TRUE(crystal->mousePress(&shift, kPickerTool));
    EXPECT_TRUE(crystal->modified);
    int red = 0, other = 0;
    for (int i = 0; i < crystal->basisAtomCount; ++i) {
        const AtomSite& b = crystal->basisAtoms[i];
        if (b.atomicNumber != 8)
            continue;
        // Shift carries the colour to atoms of the clicked element that are shown normally, here
        // the two at z = 0.2. The check reads the basis, so the colour must have been written back
        // there and not just to the display records.
        const bool shownNormal = std::fabs(b.z - 0.2) < 1e-6;
        (b.color == kRedColor ? red : other) += 1;
        EXPECT_EQ(b.color == kRedColor, shownNormal) << b.x << "," << b.y << "," << b.z;
    }
    // Exact counts make sure the loop met all four oxygens and did not pass by skipping some.
    EXPECT_EQ(red, 2);
    EXPECT_EQ(other, 2);

    // A miss is not taken.
    QMouseEvent miss = press(QPoint(-30, -30));
    // False tells the caller that the press was not used.
    EXPECT_FALSE(crystal->mousePress(&miss, kPickerTool));
}

TEST_F(CrystalTools, KeysUndoResizeAndMoveThePlane)
{
    TCrystal* crystal = openCrystal({{29, 0.3, 0.3, 0.3}});
    // Two bare annotations suffice: they are told apart by address, to show that undo takes away
    // the one added last.
    auto* older = new TObject;
    auto* newer = new TObject;
    crystal->addAnnotation(older);
    crystal->addAnnotation(newer);
    EXPECT_FALSE(key(*crystal, Qt::Key_Z));
    EXPECT_EQ(crystal->annotations->count, 2);
    EXPECT_TRUE(key(*crystal, Qt::Key_Z, Qt::ControlModifier));
    ASSERT_EQ(crystal->annotations->count, 1);
    EXPECT_EQ(crystal->annotations->objectAtIndex(0), older);

    const float start = crystal->radiusScale;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(key(*crystal, Qt::Key_Up, Qt::AltModifier));
    // Each press multiplies the scale by 1.1, so three give a factor of 1.331.
    EXPECT_FLOAT_EQ(crystal->radiusScale, start * 1.1f * 1.1f * 1.1f);
    const DisplayAtom& r = crystal->displayAtoms[0];
    // Zoom times scale is cut to float before it meets the radius, and the product is truncated,
    // not rounded. The expression repeats that order, since another one could differ by a pixel.
    EXPECT_EQ(r.pixelRadius, int(float(crystal->zoom * crystal->radiusScale) * r.atom.radius));
    EXPECT_TRUE(key(*crystal, Qt::Key_Backspace, Qt::AltModifier));
    EXPECT_FLOAT_EQ(crystal->radiusScale, 0.5f);

    // Plain arrows (and Alt+Shift ones) need a shown plane.
    EXPECT_FALSE(key(*crystal, Qt::Key_Right));
    crystal->showPlane = true;
    // showPlane alone is not enough here: the polygon is built explicitly, and the assertion makes
    // sure a plane exists before the keys are tried.
    crystal->buildPlanePolygon();
    ASSERT_NE(crystal->plane, nullptr);
    // Close enough to the limit that a step would pass it: the opacity must stop at exactly 1, and
    // at exactly 0 on the way down.
    crystal->planeOpacity = 0.995f;
    EXPECT_TRUE(key(*crystal, Qt::Key_Right));
    EXPECT_EQ(crystal->planeOpacity, 1.0f);
    crystal->planeOpacity = 0.005f;
    EXPECT_TRUE(key(*crystal, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier));
    EXPECT_EQ(crystal->planeOpacity, 0.0f);
    // Shift alone is refused even though the plane is shown; it needs Alt beside it.
    EXPECT_FALSE(key(*crystal, Qt::Key_Left, Qt::ShiftModifier));

    // A key hook answers first.
    crystal->keyHook = [](TObject*, QKeyEvent*, bool) { return true; };
    EXPECT_TRUE(key(*crystal, Qt::Key_Z, Qt::ControlModifier));
    // Had the crystal handled the key as well, its undo would have removed the last annotation and
    // left 0.
    EXPECT_EQ(crystal->annotations->count, 1);
}

TEST_F(CrystalTools, DoubleClicksAndTheContextMenu)
{
    TCrystal* crystal = openCrystal({{29, 0.3, 0.3, 0.3}});
    // Tilts the view first, so that the return to [001] after the double click with the rotate
    // tool is a real change.
    crystal->rotateAboutCoordinateAxis(3.0, 0);
    QMouseEvent click = press(QPoint(10, 10));
    // The zoom and rotate tools take the double click, the pointer tool leaves it. Rotate comes
    // last because the zone axis is checked right after it.
    EXPECT_TRUE(crystal->mouseDoubleClick(&click, kZoomTool));
    EXPECT_FALSE(crystal->mouseDoubleClick(&click, kPointerTool));
    EXPECT_TRUE(crystal->mouseDoubleClick(&click, kRotateTool));
    Vector4 zone;
    crystal->currentZoneAxis(zone);
    EXPECT_EQ(zone, Vector4(0.0, 0.0, 1.0, 0.0));

    // With the picker the right click takes the colour of the atom under it.
    setCurrentTool(kPickerTool);
    crystal->addAnnotation(new TObject);
    // Set on the shown record alone, so a blue result proves that the colour comes from the record
    // under the click and not from the basis.
    crystal->displayAtoms[0].atom.color = kBlueColor;
    const QPoint at = screenOf(crystal->displayAtoms[0]);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, at);
    EXPECT_TRUE(crystal->contextMenu(&menu));
    ASSERT_NE(gPickerColor, nullptr);
    EXPECT_EQ(*gPickerColor, kBlueColor);
}

TEST_F(CrystalTools, SelectionsDimDrawCutAndTagAtoms)
{
    // Atoms at x = 2, 4, 6, 8 angstrom; the box holds the first two.
    TCrystal* crystal =
        openCrystal({{29, 0.2, 0.5, 0.5}, {29, 0.4, 0.5, 0.5}, {29, 0.6, 0.5, 0.5}, {29, 0.8, 0.5, 0.5}});
    T3DCuboidSelection box(QPoint(0, 0), nullptr);
    // The box runs from 1 to 5 along x, which takes in 2 and 4 but not 6 and 8. Along y and z it
    // runs from 1 to 9, and all four atoms lie at 5.
    placeSelectionBox(box, Vector3(1, 1, 1), Vector3(5, 9, 9));
    // Collects the current opacities on one side of the box. Fractional x below 0.5 stands for
    // inside, as the atoms there are at 0.2 and 0.4.
    auto opacities = [&](bool inside) {
        std::vector<float> values;
        for (int i = 0; i < crystal->displayCount; ++i) {
            const DisplayAtom& r = crystal->displayAtoms[i];
            if ((r.atom.x < 0.5) == inside)
                values.push_back(r.atom.opacity);
        }
        return values;
    };
    TCrystalDrawingArea* area = window->crystalArea;
    ASSERT_NE(area, nullptr);

    // A dimmed atom carries opacity 10 and a fully shown one 1; atoms on the other side of the box
    // are set to 1.
    crystal->dimAtomsInside3DSelection(&box, true);
    EXPECT_EQ(opacities(true), std::vector<float>(2, 10.0f));
    EXPECT_EQ(opacities(false), std::vector<float>(2, 1.0f));
    // This flag of the drawing area decides what becomes of the atoms on the other side: switched
    // off they get opacity 0, switched on they return to 1. The atoms inside lose their earlier
    // dimming in both cases.
    area->drawOutsideSelection = false;
    crystal->drawAtomsInside3DSelection(&box, true);
    EXPECT_EQ(opacities(true), std::vector<float>(2, 1.0f));
    EXPECT_EQ(opacities(false), std::vector<float>(2, 0.0f));
    area->drawOutsideSelection = true;
    crystal->drawAtomsInside3DSelection(&box, true);
    EXPECT_EQ(opacities(false), std::vector<float>(2, 1.0f));

    // Only fully shown atoms are selected and tagged.
    crystal->dimAtomsOutside3DSelection(&box, true);
    crystal->resetAtomOpacity();
    crystal->selectAtomsIn3DSelection(&box);
    EXPECT_TRUE(crystal->hasSelectedAtoms);
    int selected = 0;
    for (int i = 0; i < crystal->displayCount; ++i)
        selected += crystal->displayAtoms[i].state == kAtomSelected;
    EXPECT_EQ(selected, 2);

    const int nextBefore = crystal->nextGroupNumber;
    scriptedUi().queueDialog([](QDialog* d) {
        d->findChild<QLineEdit*>()->setText("12345");
        d->accept();
    });
    crystal->createTagGroup(&box);
    // Tagging uses up one group number and clears the selection. Of the five characters typed only
    // the first four are kept, as the labels below show.
    EXPECT_EQ(crystal->nextGroupNumber, nextBefore + 1);
    EXPECT_FALSE(crystal->hasSelectedAtoms);
    for (int i = 0; i < crystal->basisAtomCount; ++i) {
        const AtomSite& b = crystal->basisAtoms[i];
        EXPECT_STREQ(b.labelSuffix, b.x < 0.5 ? "1234" : "") << b.x;
    }

    // Cut: the window keeps positive copies of what was cut.
    crystal->atomsEdited = false;
    crystal->cutAtomsIn3DSelection(&box, true);
    EXPECT_TRUE(crystal->atomsEdited);
    ASSERT_EQ(window->cutAtoms.size(), 2u);
    for (const AtomSite& cut : window->cutAtoms) {
        EXPECT_GT(cut.occupancy, 0.0);
        EXPECT_EQ(cut.state, kAtomNormal);
    }
    for (int i = 0; i < crystal->displayCount; ++i) {
        const DisplayAtom& r = crystal->displayAtoms[i];
        const bool inside = r.atom.x < 0.5;
        // A cut atom is not taken out of the lists. Its record is marked removed and its unit-cell
        // atom gets a negative occupancy, so counts and indices stay as they were.
        EXPECT_EQ(r.state == kAtomRemoved, inside);
        EXPECT_EQ(crystal->cellAtoms[r.cellAtomIndex].occupancy < 0.0, inside);
    }
    // Cutting outside replaces the list.
    crystal->cutAtomsIn3DSelection(&box, false);
    // The atoms at 6 and 8 angstrom are cut now. Two entries, not four, show that the earlier pair
    // is gone.
    EXPECT_EQ(window->cutAtoms.size(), 2u);
}

// An edit in the view and the saves after it: the atoms not touched keep the
// places they were read with (the view holds its places in single
// precision), a typed value is the value typed, also in another cell of the
// block, and edit-and-save cycles do not drift.
TEST_F(CrystalTools, AnEditedAtomAndItsNeighboursKeepTheirDigitsThroughSaves)
{
    // The ten digits of the copper's y are more than single precision can hold, so one pass
    // through a float would show in the exact comparisons below.
    TCrystal* crystal = openCrystal({{29, 0.87655, 0.1234567891, 0.3}, {8, 0.2, 0.7, 0.45}});
    const auto editY = [&](DisplayAtom* record, const char* typed) {
        // A fatal assertion leaves only this lambda; the test itself goes on after a failure.
        ASSERT_NE(record, nullptr);
        scriptedUi().queueDialog([typed](QDialog* d) {
            auto* y = d->findChild<QLineEdit*>("yPos");
            y->setText(QString::fromLatin1(typed));
            static_cast<TAtomInfoDialog*>(d)->edited(y->text());
            d->accept();
        });
        crystal->showAtomInfo(screenOf(*record), true);
        ASSERT_TRUE(crystal->atomsEdited);
    };
    // Looks the atom up on each call, since every rebuild can replace the basis. If the element is
    // missing it falls back to the first atom, and the value checks then fail.
    const auto basisAt = [&](int z) -> const AtomSite& {
        for (int i = 0; i < crystal->basisAtomCount; ++i)
            if (crystal->basisAtoms[i].atomicNumber == z)
                return crystal->basisAtoms[i];
        return crystal->basisAtoms[0];
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // The typed y goes 0.2, 0.25, 0.2 over the three cycles, so each one is a real change from
        // the value before (0.7 at first). The record is looked up again because the list is
        // rebuilt in between.
        editY(recordAtX(*crystal, 0.2), cycle % 2 ? "0.25" : "0.2");
        crystal->makeShownAtomsUnitCell(); // what every save does after an edit
        // The next cycle clicks at the atom's screen position, so the list has to be projected
        // again after the unit cell is remade.
        crystal->projectDisplayList();
        ASSERT_EQ(crystal->basisAtomCount, 2);
        // Exact equality on purpose: a tolerance would hide a slow drift from cycle to cycle.
        EXPECT_EQ(basisAt(29).x, 0.87655);
        EXPECT_EQ(basisAt(29).y, 0.1234567891);
        EXPECT_EQ(basisAt(29).z, 0.3);
        EXPECT_EQ(basisAt(8).x, 0.2);
        EXPECT_EQ(basisAt(8).y, cycle % 2 ? 0.25 : 0.2);
        EXPECT_EQ(basisAt(8).z, 0.45);
        const QByteArray at = vantrelFileText(*crystal);
        EXPECT_TRUE(at.contains(" Cu 0.87655 0.1234567891 0.3 ")) << at.toStdString();
        EXPECT_TRUE(at.contains(cycle % 2 ? " O 0.2 0.25 0.45 " : " O 0.2 0.2 0.45 ")) << at.toStdString();
    }

    // A value typed in the next cell of the block is that value in the unit cell.
    crystal->setNumberOfUnitCells(2, 1, 1);
    crystal->buildDisplayList();
    crystal->projectDisplayList();
    // The oxygen at 0.2 appears in the second cell at 1.2. The list had to be built for the new
    // block and then projected before it could be clicked.
    DisplayAtom* next = recordAtX(*crystal, 1.2);
    ASSERT_NE(next, nullptr);
    scriptedUi().queueDialog([](QDialog* d) {
        auto* x = d->findChild<QLineEdit*>("xPos");
        x->setText("1.3");
        static_cast<TAtomInfoDialog*>(d)->edited(x->text());
        d->accept();
    });
    crystal->showAtomInfo(screenOf(*next), true);
    // Plain subtraction in doubles gives 1.3 - 1 = 0.30000000000000004, which would fail this
    // exact check; the stored value must be 0.3 as if it had been typed so. The y of 0.2 is what
    // the last cycle left.
    EXPECT_EQ(crystal->cellAtoms[next->cellAtomIndex].x, 0.3);
    EXPECT_DOUBLE_EQ(crystal->cellAtoms[next->cellAtomIndex].y, 0.2);
}
