#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <memory>

#include "model/annotations/3d_cuboid_selection.h"
#include "model/annotations/3d_ellipsoid_selection.h"
#include "model/annotations/unit_cell.h"
#include "ui/frame/window_list.h"
#include "model/crosssection/cross_section.h"
#include "crystal_edits_support.h"
#include "ui/crystalview/crystal_window.h"

namespace {

// A 2 x 2 x 2 block of a simple cubic copper cell of 3 angstrom: 27 shown
// atoms at 0, 3 and 6 angstrom along each axis.
void buildBlock(TCrystal& crystal)
{
    buildTestCrystal(crystal, 3.0, 3.0, 3.0, {{29, 0.0, 0.0, 0.0}});
    crystal.setNumberOfUnitCells(2, 2, 2);
    crystal.buildDisplayList();
    crystal.projectDisplayList();
}

TEST(CrystalFromSelection, ABoxAroundHalfABlockKeepsTheAtomsInside)
{
    TCrystal block;
    buildBlock(block);
    ASSERT_EQ(block.displayCount, 27);
    T3DCuboidSelection box(QPoint(0, 0), nullptr);
    placeSelectionBox(box, Vector3(-0.5, -0.5, -0.5), Vector3(3.5, 6.5, 6.5));
    for (int i = 0; i < block.displayCount; ++i)
        block.displayAtoms[i].atom.state = i % 2 ? kAtomSelected : kAtomNormal;

    TCrystal made(block, box);
    EXPECT_EQ(made.spaceGroupNumber, 1);
    EXPECT_EQ(made.basisAtomCount, 18); // x at 0 and 3, every y and z
    EXPECT_DOUBLE_EQ(made.a, 4.0);
    EXPECT_DOUBLE_EQ(made.b, 7.0);
    EXPECT_DOUBLE_EQ(made.c, 7.0);
    int selected = 0;
    for (int i = 0; i < made.basisAtomCount; ++i) {
        const AtomSite& atom = made.basisAtoms[i];
        // (p - volume minimum) / length
        const double x = atom.x * 4.0 - 0.5;
        EXPECT_TRUE(std::fabs(x) < 1e-9 || std::fabs(x - 3.0) < 1e-9) << x;
        selected += atom.state == kAtomSelected;
    }
    EXPECT_GT(selected, 0); // states are kept

    // A section's unit-cell atoms come wrapped into the cell.
    TCrossSection section;
    section.cellAtoms = new AtomSite[2];
    section.cellAtomCapacity = 2;
    section.cellAtoms[0].x = 1.0;
    section.cellAtoms[1].x = 5.0;
    section.displayAtoms = new DisplayAtom[3];
    section.displayCount = 3;
    const int indices[3] = {0, 1, -1};
    for (int i = 0; i < 3; ++i)
        section.displayAtoms[i].cellAtomIndex = indices[i];
    TCrystal fromSection(section, box);
    ASSERT_EQ(fromSection.basisAtomCount, 1);
    EXPECT_NEAR(fromSection.basisAtoms[0].x, 1.5 / 4.0, 1e-9);
}

TEST(CrystalFromSelection, AnEllipsoidTakesExactlyTheAtomsInside)
{
    TCrystal block;
    buildBlock(block);
    // A sphere of radius 3.5 angstrom about the block's middle atom (3, 3, 3):
    // the atom itself and its six neighbours 3 angstrom away; the twelve at
    // 4.24 angstrom stay out. Without an owner model space is screen space.
    T3DEllipsoidSelection sphere(QPoint(0, 0), nullptr);
    const Vector3 centre(3, 3, 3);
    const Vector3 ends[8] = {{-0.5, 3, 3}, {3, -0.5, 3}, {6.5, 3, 3}, {3, 6.5, 3},
                             {3, 3, 6.5},  {3, 3, -0.5}, centre,      centre};
    for (int i = 0; i < 8; ++i)
        sphere.modelVolume->setPoint(i, ends[i]);
    sphere.centre = centre;
    sphere.completed = true;

    TCrystal made(block, sphere);
    EXPECT_EQ(made.basisAtomCount, 7);
    EXPECT_DOUBLE_EQ(made.a, 7.0);
    int central = 0;
    for (int i = 0; i < made.basisAtomCount; ++i)
        central += std::fabs(made.basisAtoms[i].x - 0.5) < 1e-9 && std::fabs(made.basisAtoms[i].y - 0.5) < 1e-9 &&
                   std::fabs(made.basisAtoms[i].z - 0.5) < 1e-9;
    EXPECT_EQ(central, 1);
}

TEST(CrystalFromSelection, ABoxDrawnOverACrystalSpansItsDepth)
{
    TCrystal block;
    buildBlock(block);
    // Screen points of the shown atoms at block (0, 0) and (1, 1), seen along [001].
    QPoint low, high;
    for (int i = 0; i < block.displayCount; ++i) {
        const DisplayAtom& d = block.displayAtoms[i];
        if (d.atom.x == 0.0 && d.atom.y == 0.0)
            low = QPoint(int(d.screenX), int(d.screenY));
        if (d.atom.x == 1.0 && d.atom.y == 1.0)
            high = QPoint(int(d.screenX), int(d.screenY));
    }
    const QPoint from(std::min(low.x(), high.x()) - 10, std::min(low.y(), high.y()) - 10);
    const QPoint to(std::max(low.x(), high.x()) + 10, std::max(low.y(), high.y()) + 10);
    T3DCuboidSelection box(from, &block);
    box.dragCorner(DoublePoint{double(to.x()), double(to.y())}, Qt::NoModifier);
    box.creationFinished = true;
    box.setCompleted(true);
    ASSERT_FALSE(box.isDegenerate());

    QImage image(750, 620, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    block.draw(&painter);
    box.setSelected(false); // no handle squares over the edges
    box.draw(&painter);
    painter.end();
    EXPECT_EQ(image.pixel((from.x() + to.x()) / 2, to.y()), qRgb(255, 0, 0));
    // The model corners convert back to the screen corners through the crystal.
    const Vector3 back = block.cartesianToScreen(box.modelVolume->pointAt(2));
    EXPECT_NEAR(back.x, to.x(), 1e-6);
    EXPECT_NEAR(back.y, to.y(), 1e-6);

    // Every depth of the two columns of cells lies inside: 2 x 2 x 3 atoms.
    TCrystal made(block, box);
    EXPECT_EQ(made.basisAtomCount, 12);
}

TEST(CrystalFromSelection, DefinedCellDropsRepeatedBaseAtomsAndKeepsItsAngles)
{
    TUnitCell cell(nullptr);
    cell.lengthA = 3.0f;
    cell.lengthB = 4.0f;
    cell.lengthC = 5.0f;
    cell.alpha = cell.beta = 90.0f;
    cell.gamma = 60.0f;
    cell.cellAtoms = new AtomSite[3];
    cell.cellAtomCount = 3;
    for (int i = 0; i < 3; ++i) {
        cell.cellAtoms[i].atomicNumber = 29;
        cell.cellAtoms[i].x = 0.5;
        cell.cellAtoms[i].y = 0.5;
        cell.cellAtoms[i].z = i == 2 ? 0.5 : 0.0;
        cell.cellAtoms[i].state = kAtomSelected;
    }
    TCrystal made(cell);
    EXPECT_EQ(made.basisAtomCount, 2);
    EXPECT_LT(cell.cellAtoms[1].occupancy, 0.0); // left out
    EXPECT_NEAR(made.gamma, std::acos(0.5), 1e-6);
    EXPECT_DOUBLE_EQ(made.b, 4.0);
    for (int i = 0; i < made.basisAtomCount; ++i)
        EXPECT_EQ(made.basisAtoms[i].state, kAtomNormal);
}

TEST(CrystalFromSelection, ThreePicksOpenTheDefinedCellInANewWindow)
{
    auto* crystal = new TCrystal;
    buildBlock(*crystal);
    // The screen points of the shown atoms at block (0, 0), (1, 0) and (0, 1).
    const auto screenOf = [&](double bx, double by) {
        for (int i = crystal->displayCount - 1; i >= 0; --i) {
            const DisplayAtom& d = crystal->displayAtoms[i];
            if (std::fabs(d.atom.x - bx) < 1e-9 && std::fabs(d.atom.y - by) < 1e-9)
                return QPoint(int(d.screenX), int(d.screenY));
        }
        return QPoint(-1000, -1000);
    };
    TCrystalWindow* owner = openCrystalWindow(crystal);
    const int before = int(gCrystalWindowList.size());
    crystal->defineUnitCell(screenOf(0, 0), false, false);
    crystal->defineUnitCell(screenOf(1, 0), false, false);
    crystal->defineUnitCell(screenOf(0, 1), false, false);
    ASSERT_NE(crystal->definedUnitCell, nullptr);
    EXPECT_TRUE(crystal->unitCellDefined);
    // c is one repeat along the view, not the block's depth.
    EXPECT_FLOAT_EQ(crystal->definedUnitCell->lengthC, 3.0f);
    EXPECT_FLOAT_EQ(crystal->blockDepth(), 6.0f);
    ASSERT_EQ(int(gCrystalWindowList.size()), before + 1);
    const TCrystal* made = gCrystalWindowList.last()->crystal;
    ASSERT_NE(made, nullptr);
    EXPECT_GE(made->basisAtomCount, 1);
    EXPECT_NEAR(made->a, 3.0, 1e-6);
    EXPECT_NEAR(made->b, 3.0, 1e-6);
    while (gWindowList.count > 0)
        delete gWindowList.at(0);
    (void)owner;
}

} // namespace
