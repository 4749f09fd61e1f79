// The particles' key hooks: stepping through shells, growing and shrinking
// the shown set, the outline display modes, and that every key is consumed.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QtTest/QTest>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "ui/frame/window_list.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/crystalview/crystal_window.h"
#include "model/nano/icosahedral_particles.h"
#include "model/nano/octahedral_particles.h"
#include "model/nano/particle_parameters.h"

namespace {

std::unique_ptr<TCrystal> cubeOctahedral(int n)
{
    const ParticleParameters p{n, 29, 2.5f, false, false};
    return std::unique_ptr<TCrystal>(buildCubeOctahedralCrystal(p));
}

bool press(TCrystal& crystal, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return crystal.keyPress(&event, false);
}

// The labels of the atoms shown; every display atom is either shown (0) or
// hidden (5), and its unit-cell atom follows.
std::set<int> shownShells(TCrystal& crystal)
{
    std::set<int> shown;
    for (int i = 0; i < crystal.displayCount; ++i) {
        const DisplayAtom& d = crystal.displayAtoms[i];
        EXPECT_TRUE(d.state == kAtomNormal || d.state == kAtomHidden) << d.state;
        if (const AtomSite* cell = crystal.cellAtomAt(d.cellAtomIndex)) {
            EXPECT_EQ(cell->state, d.state);
        }
        if (d.state == kAtomNormal)
            shown.insert(shellLabelNumber(d.atom.labelSuffix));
    }
    return shown;
}

std::set<int> range(int from, int to)
{
    std::set<int> s;
    for (int i = from; i <= to; ++i)
        s.insert(i);
    return s;
}

} // namespace

TEST(ShellKeyHooks, LabelNumbers)
{
    EXPECT_EQ(shellLabelNumber("12"), 12);
    EXPECT_EQ(shellLabelNumber("7a"), 7);
    EXPECT_EQ(shellLabelNumber("a7"), 0);
    EXPECT_EQ(shellLabelNumber(""), 0);
}

TEST(ShellKeyHooks, StepGrowAndShrinkThroughShells)
{
    std::unique_ptr<TCrystal> particle = cubeOctahedral(3);
    ASSERT_EQ(particle->displayCount, 147);
    TCrystal& c = *particle;

    struct Step {
        int key;
        std::set<int> shown;
    };
    const std::vector<Step> steps = {
        // Left from the whole particle: the outermost shell, then down, wrapping.
        {Qt::Key_Left, {3}}, {Qt::Key_Left, {2}}, {Qt::Key_Left, {1}}, {Qt::Key_Left, {0}}, {Qt::Key_Left, {3}},
        {Qt::Key_Backspace, range(0, 3)},
        // Up from the whole particle starts again at the centre.
        {Qt::Key_Up, {0}}, {Qt::Key_Up, range(0, 1)}, {Qt::Key_Up, range(0, 2)}, {Qt::Key_Up, range(0, 3)},
        {Qt::Key_Up, {0}},
        {Qt::Key_Delete, range(0, 3)},
        // Right from the whole particle: the outermost, then wrapping to the centre.
        {Qt::Key_Right, {3}}, {Qt::Key_Right, {0}}, {Qt::Key_Right, {1}},
        // A single shell other than the lowest: Up and Down show everything.
        {Qt::Key_Up, range(0, 3)},
        {Qt::Key_Left, {3}}, {Qt::Key_Left, {2}}, {Qt::Key_Down, range(0, 3)},
        // Down from the whole particle shrinks from the top.
        {Qt::Key_Down, range(0, 2)}, {Qt::Key_Down, range(0, 1)}, {Qt::Key_Down, {0}},
        // The centre alone is not "a shell above the lowest": Down wraps.
        {Qt::Key_Down, range(0, 3)},
        // Keys without an action change nothing and are consumed too.
        {Qt::Key_Left, {3}}, {Qt::Key_A, {3}}, {Qt::Key_Space, {3}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(press(c, steps[i].key)) << i;
        EXPECT_EQ(shownShells(c), steps[i].shown) << "step " << i;
    }
}

TEST(ShellKeyHooks, AltArrowsChooseTheOutlineDisplay)
{
    std::unique_ptr<TCrystal> cube = cubeOctahedral(2);
    const ParticleParameters p{2, 26, 3.0f, false, false};
    std::unique_ptr<TCrystal> ico(buildIcosahedralCrystal(p));
    const Qt::KeyboardModifiers alt = Qt::AltModifier, altShift = Qt::AltModifier | Qt::ShiftModifier;
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        int cubeMode, icoMode;
    };
    const Row rows[] = {
        {Qt::Key_Right, alt, 1, 1},      {Qt::Key_Left, alt, 0, 0},  {Qt::Key_Up, alt, 2, 2},
        {Qt::Key_Down, alt, 0, 0},       {Qt::Key_Right, altShift, 3, 1}, {Qt::Key_Up, altShift, 4, 2},
        {Qt::Key_Left, altShift, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(press(*cube, r.key, r.modifiers));
        EXPECT_TRUE(press(*ico, r.key, r.modifiers));
        EXPECT_EQ(cube->shapeMode, r.cubeMode) << r.key << " " << r.modifiers;
        EXPECT_EQ(ico->shapeMode, r.icoMode) << r.key << " " << r.modifiers;
    }
    // The Alt keys leave the atoms alone.
    EXPECT_EQ(shownShells(*cube), range(0, 2));
}

TEST(ShellKeyHooks, ANewParticleRestartsTheStepping)
{
    // A closed particle and a new one at the very same address: the new one
    // must be stepped through its own shells.
    alignas(TCrystal) static unsigned char storage[sizeof(TCrystal)];
    auto labelledCrystal = [&](int shells) {
        auto* atoms = new AtomSite[shells + 1];
        for (int n = 0; n <= shells; ++n) {
            atoms[n].x = n;
            atoms[n].setLabelSuffix(std::to_string(n).c_str());
        }
        auto* crystal = new (storage) TCrystal(atoms, shells + 1);
        crystal->keyHook = cubeOctahedralParticleKeyHook;
        return crystal;
    };
    TCrystal* first = labelledCrystal(4);
    press(*first, Qt::Key_Up);
    EXPECT_EQ(shownShells(*first), std::set<int>{0});
    EXPECT_EQ(gCubeOctahedralShellState.highest, 4);
    first->~TCrystal();

    TCrystal* second = labelledCrystal(2);
    ASSERT_EQ(second, first);
    press(*second, Qt::Key_Up);
    EXPECT_EQ(shownShells(*second), std::set<int>{0});
    EXPECT_EQ(gCubeOctahedralShellState.highest, 2);
    press(*second, Qt::Key_Left);
    press(*second, Qt::Key_Left);
    EXPECT_EQ(shownShells(*second), std::set<int>{1});

    // The icosahedral hook keeps a state of its own.
    const ParticleParameters p{1, 26, 3.0f, false, false};
    std::unique_ptr<TCrystal> ico(buildIcosahedralCrystal(p));
    press(*ico, Qt::Key_Left);
    EXPECT_EQ(shownShells(*ico), std::set<int>{1});
    press(*second, Qt::Key_Left);
    EXPECT_EQ(shownShells(*second), std::set<int>{0});
    second->~TCrystal();
}

// In the crystal window the hook runs first, so the view's own arrow and
// Backspace commands (here: moving the light) never run for a particle.
TEST(ShellKeyHooks, TheViewLeavesParticleKeysToTheHook)
{
    TCrystalWindow* window = openCrystalWindow(cubeOctahedral(2).release());
    ASSERT_TRUE(window->crystalArea);
    const float light[2] = {window->lightPosition[0], window->lightPosition[1]};
    QTest::keyClick(window->crystalArea, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->crystal->shapeMode, 3);
    QTest::keyClick(window->crystalArea, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->crystal->shapeMode, 4);
    QTest::keyClick(window->crystalArea, Qt::Key_Left);
    EXPECT_EQ(shownShells(*window->crystal), std::set<int>{2});
    QTest::keyClick(window->crystalArea, Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownShells(*window->crystal), range(0, 2));
    EXPECT_EQ(window->lightPosition[0], light[0]);
    EXPECT_EQ(window->lightPosition[1], light[1]);
    // The view draws the dual with the atoms without complaint.
    const QImage picture = window->crystalArea->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    delete window;
}
