/*
 * Checks how a slab is placed, turned and picked on screen, and how its atoms are edited. The view
 * tests compare slabToScreen and screenToSlab with hand-computed pixels and compare drags with
 * explicit rotations. The edit tests rely on two linked arrays: display records, which carry
 * screen position and state, and cell atoms, reached through cellAtomIndex. Picking works on the
 * records, while cutting, dimming, pasting and adding must leave both arrays in agreement.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <cmath>

#include "model/annotations/3d_cuboid_selection.h"
#include "model/crystal/atom_clipboard.h"
#include "scripted_user_interaction.h"
#include "slab_test_support.h"

namespace {

// Compares the 3 x 3 rotation part entry by entry; 1e-12 leaves room for rounding but not for a
// different order of turns.
bool sameOrientation(const TCrossSection& a, const TCrossSection& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(a.orientationMatrix[i][j] - b.orientationMatrix[i][j]) > 1e-12)
                return false;
    return true;
}

} // namespace

TEST(CrossSectionView, FitZoomAndDrag)
{
    const auto crystal = cubicCrystal(4.0);
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.fitToViewSize(880, 657);
    // The value equals 0.9 * 657 / 50: the 50 A slab takes nine tenths of the shorter side of the
    // view.
    EXPECT_NEAR(section.zoom, 11.826, 1e-3);
    // The slab fills the middle: its top-left and bottom-right corners.
    const Vector3 topLeft = section.slabToScreen(Vector3(0, 25, 0));
    const Vector3 bottomRight = section.slabToScreen(Vector3(50, -25, 0));
    EXPECT_NEAR(topLeft.x, 440 - 25 * 11.826, 1e-3);
    EXPECT_NEAR(bottomRight.x, 440 + 25 * 11.826, 1e-3);
    EXPECT_NEAR(topLeft.y, 328.5 - 25 * 11.826, 1.0);
    EXPECT_NEAR(bottomRight.y, 328.5 + 25 * 11.826, 1.0);
    // The conversions invert each other, also turned.
    section.rotateAboutCoordinateAxis(20.0, 0);
    // With the view tilted about x, depth shifts the screen y, so a point off z = 0 shows whether
    // z survives the round trip.
    const Vector3 p(12.5, -3.0, 1.5);
    const Vector3 back = section.screenToSlab(section.slabToScreen(p));
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    EXPECT_NEAR(back.z, p.z, 1e-4);
    section.resetOrientation();

    // Zooming keeps the slab point under the centre of the view.
    const Vector3 centre(440, 328, 0);
    Vector3 under = section.screenToSlab(centre);
    under.z = 0.0;
    section.scaleBy(2.0);
    const Vector3 after = section.slabToScreen(under);
    EXPECT_NEAR(after.x, centre.x, 1e-3);
    EXPECT_NEAR(after.y, centre.y, 1e-3);
    EXPECT_NEAR(section.zoom, 2 * 11.826, 2e-3);

    // A drag of 10 pixels right and down: 7.5 degrees about y, then about x.
    TCrossSection dragged(crystal.get(), sectionParameters(0, 0, 1));
    TCrossSection turned(crystal.get(), sectionParameters(0, 0, 1));
    // Ten pixels give 7.5 degrees, 0.75 per pixel. Rotations about different axes do not commute,
    // so the y turn has to come before the x turn here too.
    dragged.rotateByDrag(10, 10, false);
    turned.rotateAboutCoordinateAxis(7.5, 1);
    turned.rotateAboutCoordinateAxis(7.5, 0);
    EXPECT_TRUE(sameOrientation(dragged, turned));
    EXPECT_EQ(dragged.crystal->orientationMatrix[0][2], dragged.orientationMatrix[0][2]);
    // The view matrix holds the rotation transposed, hence the swapped indices.
    EXPECT_EQ(dragged.viewMatrix[0][2], dragged.orientationMatrix[2][0]);
    // With Shift the two components cancel: nothing turns.
    TCrossSection shifted(crystal.get(), sectionParameters(0, 0, 1));
    TCrossSection still(crystal.get(), sectionParameters(0, 0, 1));
    shifted.rotateByDrag(10, 10, true);
    EXPECT_TRUE(sameOrientation(shifted, still));
}

TEST(CrossSectionView, AtomSizeKeys)
{
    const auto crystal = cubicCrystal(4.0);
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::AltModifier);
    QKeyEvent plainUp(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QKeyEvent reset(QEvent::KeyPress, Qt::Key_Delete, Qt::AltModifier);
    // Without Alt the key is reported as not handled, which leaves plain Up free for other uses
    // such as stepping through layers.
    EXPECT_FALSE(section.keyPress(&plainUp, false));
    EXPECT_TRUE(section.keyPress(&up, false));
    EXPECT_FLOAT_EQ(section.radiusScale, 0.55f);
    // Kept before the reset, which must recompute the pixel radii and not just the scale.
    const int grown = section.displayAtoms[0].pixelRadius;
    EXPECT_TRUE(section.keyPress(&reset, false));
    EXPECT_FLOAT_EQ(section.radiusScale, 0.5f);
    EXPECT_LT(section.displayAtoms[0].pixelRadius, grown);
}

TEST(CrossSectionEdits, PickingSkipsHiddenCutAndRemovedAtoms)
{
    const auto crystal = cubicCrystal(4.0);
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.fitToViewSize(880, 657);
    // Two atoms of a column cover each other: the deeper one, painted last, wins.
    DisplayAtom* top = recordAt(section, 23, 2, 4);
    DisplayAtom* bottom = recordAt(section, 23, 2, 0);
    ASSERT_TRUE(top && bottom);
    // A click slightly off the centre still hits; findAtomAt takes the point by reference and
    // snaps it to the atom.
    const QPoint click = screenPointOf(*top) + QPoint(2, -1);
    DoublePoint p{double(click.x()), double(click.y())};
    EXPECT_EQ(section.findAtomAt(p), top);
    EXPECT_EQ(p.x, top->screenX); // moved onto the atom

    // Changes the front atom, picks again at the same pixel and returns the z of what was hit: 4
    // for the front atom, 0 for the one it covers, -1 for none. The changes stay in the record
    // from one call to the next.
    const auto tryWith = [&](auto change) {
        DisplayAtom* t = recordAt(section, 23, 2, 4);
        change(*t);
        DoublePoint q{double(click.x()), double(click.y())};
        DisplayAtom* picked = section.findAtomAt(q);
        return picked ? picked->atom.z : -1.0;
    };
    EXPECT_EQ(tryWith([](DisplayAtom& d) { d.state = kAtomHidden; }), 0.0);
    EXPECT_EQ(tryWith([](DisplayAtom& d) { d.state = kAtomRemoved; }), 0.0);
    // The state is set back to normal first, so that the negative occupancy alone has to make the
    // atom unpickable.
    EXPECT_EQ(tryWith([](DisplayAtom& d) {
                  d.state = kAtomNormal;
                  d.atom.occupancy = -1.0;
              }),
              0.0);

    // A free point without layers lies at half the depth.
    TCrossSection empty;
    empty.blockWidth = 10.0f;
    empty.blockDepthValue = 6.0f;
    QPoint free(100, 100);
    Vector3 slab;
    DisplayAtom made;
    // A result of 1 accepts the free point, at z = 6 / 2 = 3; when an atom is demanded, as in the
    // last call, the result is -1.
    EXPECT_EQ(empty.pickPoint(free, slab, made, false), 1);
    EXPECT_EQ(slab.z, 3.0);
    EXPECT_EQ(made.atom.atomicNumber, 29);
    EXPECT_DOUBLE_EQ(made.atom.B, 0.5);
    EXPECT_EQ(empty.pickPoint(free, slab, made, true), -1);
}

TEST(CrossSectionEdits, SelectDimCutAndPaste)
{
    const auto crystal = cubicCrystal(4.0);
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    T3DCuboidSelection everything(QPoint(0, 0), nullptr);
    placeSelectionBox(everything, Vector3(-1, -30, -1), Vector3(51, 30, 5));
    T3DCuboidSelection lowerLeft(QPoint(0, 0), nullptr);
    // The slab has 12 x 12 columns of two atoms, 288 in all. This box takes x = 3 and 7 and six
    // rows from y = -22 to -2, so 2 * 6 * 2 = 24 atoms.
    placeSelectionBox(lowerLeft, Vector3(0, -30, -1), Vector3(10, 0, 5)); // 2 x 6 columns

    // Cutting outside a box that holds every atom cuts nothing.
    copyAtomToClipboard(&section.cellAtoms[0]);
    section.cutAtomsInSelection(&everything, false);
    EXPECT_TRUE(atomClipboardIsEmpty());
    section.cutAtomsInSelection(&lowerLeft, true);
    EXPECT_EQ(gAtomClipboard.count, 24);
    int cut = 0;
    for (int i = 0; i < section.displayCount; ++i)
        cut += section.displayAtoms[i].state == kAtomRemoved &&
               section.cellAtoms[section.displayAtoms[i].cellAtomIndex].state == kAtomRemoved;
    EXPECT_EQ(cut, 24);

    // Cut atoms are never selected, hidden ones are.
    section.displayAtoms[section.displayCount - 1].state = kAtomHidden;
    section.selectAllAtoms();
    EXPECT_EQ(section.selectedIndices.size(), 288 - 24);

    // Dimming inside and then outside dims all; undimming all but the cut.
    section.dimAtomsInSelection(&lowerLeft, true);
    // The two calls cover the slab between them, yet the 24 cut atoms must keep their opacity.
    section.dimAtomsNotInSelection(&lowerLeft, true);
    int dimmed = 0;
    for (int i = 0; i < section.displayCount; ++i)
        dimmed += section.cellAtoms[section.displayAtoms[i].cellAtomIndex].opacity == 10.0f;
    EXPECT_EQ(dimmed, 288 - 24);
    section.undimAllAtoms();
    for (int i = 0; i < section.displayCount; ++i)
        EXPECT_EQ(section.cellAtoms[section.displayAtoms[i].cellAtomIndex].opacity, 1.0f);

    // Pasted atoms float until merged; an empty clipboard pastes nothing.
    section.pasteAtoms();
    EXPECT_EQ(section.pastedAtomCount(), 24);
    section.movePastedAtoms(0, 0, 1);
    EXPECT_EQ(section.pastedAtoms->at(0)->z, section.cellAtoms[section.displayAtoms[0].cellAtomIndex].z + 1.0);
    clearAtomClipboard();
    section.pasteAtoms();
    EXPECT_EQ(section.pastedAtomCount(), 24);
    section.mergePastedAtoms();
    section.updateView();
    // Cut atoms are marked and stay in the arrays, so the total is 312 and not 288.
    EXPECT_EQ(section.displayCount, 288 + 24);
}

TEST(CrossSectionEdits, AddedAtomsGrowFullArrays)
{
    const auto crystal = cubicCrystal(4.0);
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.fitToViewSize(880, 657);
    // Pretending that the array ends at atom 288 forces the next addition to reallocate it.
    section.cellAtomCapacity = section.displayCount; // full
    const QPoint where(440, 328);
    const Vector3 slab = section.screenToSlab(Vector3(where.x(), where.y(), 0));
    section.addAtomAt(where);
    ASSERT_EQ(section.displayCount, 289);
    EXPECT_GT(section.cellAtomCapacity, 289);
    EXPECT_EQ(section.pastedAtomCount(), 0);
    const DisplayAtom* added = nullptr;
    // The new atom is the last cell atom, index 288, but its display record may stand anywhere, so
    // it is searched for by index.
    for (int i = 0; i < section.displayCount; ++i)
        if (section.displayAtoms[i].cellAtomIndex == 288)
            added = &section.displayAtoms[i];
    ASSERT_NE(added, nullptr);
    EXPECT_NEAR(added->atom.x, slab.x, 1e-6);
    EXPECT_NEAR(added->atom.y, slab.y, 1e-6);
    EXPECT_EQ(section.cellAtoms[288].x, added->atom.x);
    EXPECT_EQ(added->owner, &section);
}
