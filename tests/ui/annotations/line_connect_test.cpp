// Line connectors: made from picked atoms or from stored indices and
// positions, hit, drawn in their atoms' colours and restyled by their menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <memory>

#include "model/annotations/line_connect.h"
#include "ui/frame/window_list.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/crystalview/crystal_window.h"
#include "../../model/crystal/test_crystal_builder.h"

namespace {

// A P1 cubic cell of 10 angstrom seen along [001] with a red atom at
// (2, 5, 5) and a blue one at (6, 5, 5) angstrom.
TCrystal* twoAtomCrystal()
{
    loadCovalentRadii();
    auto* crystal = new TCrystal;
    const double right = std::asin(1.0);
    setTestCell(*crystal, 10.0, 10.0, 10.0, right, right, right);
    setTestBasis(*crystal, {{29, 0.2, 0.5, 0.5}, {8, 0.6, 0.5, 0.5}}, true);
    // Sorting puts oxygen (8) at index 0 and copper (29) at index 1, the reverse of the order they
    // are listed in. The colours below go by index, so they can only be set after this.
    crystal->sortBasisByAtomicNumber();
    crystal->buildAtomTypes();
    crystal->basisAtoms[0].color = kRedColor;  // oxygen
    crystal->basisAtoms[1].color = kBlueColor; // copper
    crystal->setSpaceGroup(1, false);
    crystal->updateViewMatrix();
    crystal->centerInView();
    crystal->projectDisplayList();
    return crystal;
}

int indexOfElement(const TCrystal& crystal, int atomicNumber)
{
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        if (crystal.cellAtoms[i].atomicNumber == atomicNumber)
            return i;
    return -1;
}

const DisplayAtom* recordOfElement(const TCrystal& crystal, int atomicNumber)
{
    for (int i = 0; i < crystal.displayCount; ++i)
        if (crystal.displayAtoms[i].atom.atomicNumber == atomicNumber)
            return &crystal.displayAtoms[i];
    return nullptr;
}

// Takes the first entry until none is left. The loop ends because a deleted window leaves
// gWindowList, and stepping an index instead would skip windows as the list shrinks.
void closeWindows()
{
    while (gWindowList.count > 0)
        delete gWindowList.at(0);
}

QMenu* submenu(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->menu() && action->menu()->title() == title)
            return action->menu();
    return nullptr;
}

} // namespace

TEST(LineConnect, StoredConnectorsFindTheirAtomsAgain)
{
    std::unique_ptr<TCrystal> crystal(twoAtomCrystal());
    const int oxygen = indexOfElement(*crystal, 8), copper = indexOfElement(*crystal, 29);
    ASSERT_GE(oxygen, 0);
    ASSERT_GE(copper, 0);
    const Vector3 o(6.0, 5.0, 5.0), cu(2.0, 5.0, 5.0);
    LineConnectStyle tube{1, true, false, 0.2f, 1.5f};

    // The position outranks the index. In the second row index1 names copper, but p1 lies 0.05
    // angstrom from oxygen, and oxygen is expected. In the fourth row neither index 99 nor (9, 9,
    // 9) leads to an atom, while the second end is still found on its own.
    const struct {
        int index1, index2;
        Vector3 p1, p2;
        bool firstSet;
        int first, second;
    } cases[] = {
        {oxygen, copper, o, cu, true, oxygen, copper},                 // as stored
        {copper, oxygen, o + Vector3(0.05, 0, 0), cu, true, oxygen, copper}, // indices swapped: re-found
        {99, copper, o, cu, true, oxygen, copper},                     // out of range, but the place holds an atom
        {99, copper, Vector3(9, 9, 9), cu, false, -1, copper},         // nothing there: the end stays unset
        {copper, oxygen, Vector3(0.6, 0.5, 0.5), Vector3(0.2, 0.5, 0.5), true, oxygen, copper}, // fractional
    };
    for (const auto& c : cases) {
        TLineConnect connector(c.index1, c.index2, c.p1, c.p2, tube, crystal.get());
        EXPECT_EQ(connector.firstSet, c.firstSet) << c.index1;
        if (c.firstSet)
            EXPECT_EQ(connector.firstAtom.cellAtomIndex, c.first) << c.index1;
        EXPECT_EQ(connector.secondAtom.cellAtomIndex, c.second) << c.index1;
        EXPECT_EQ(connector.style.tubeRadius, 1.5f);
        // The length runs between the atoms found, not the points given: 6 - 2 = 4 angstrom even
        // in the second row, whose points lie 4.05 apart, and in the last, whose points are
        // fractions.
        if (c.firstSet)
            EXPECT_NEAR(connector.length, 4.0, 1e-9);
    }

    TLineConnect bare(oxygen, copper, crystal.get());
    EXPECT_TRUE(bare.firstSet && bare.secondSet);
    EXPECT_NEAR(bare.length, 4.0, 1e-9);
    // Seen along [001], a connector that lies in the plane z = 5 is not foreshortened, so both
    // lengths are 4.
    EXPECT_NEAR(bare.projectedLength, 4.0, 1e-9);
    EXPECT_EQ(bare.style.lineWidth, 0.125f);
}

TEST(LineConnect, HitTestDrawingAndZeroLength)
{
    TCrystal* crystal = twoAtomCrystal();
    auto* window = new TCrystalWindow(crystal, QString());
    window->resize(760, 700);
    window->show();
    // The window is shown and its events are run before any screen position is read, because the
    // hit points and sampled pixels below are taken from screenX and screenY.
    QApplication::processEvents();
    const DisplayAtom* red = recordOfElement(*crystal, 8);
    const DisplayAtom* blue = recordOfElement(*crystal, 29);
    ASSERT_TRUE(red && blue);
    auto* connector = new TLineConnect(blue, red, crystal);
    crystal->addAnnotation(connector);

    const QPoint middle(int((red->screenX + blue->screenX) / 2), int(red->screenY));
    EXPECT_TRUE(connector->contains(middle));
    EXPECT_FALSE(connector->contains(middle + QPoint(0, 40)));

    // Each half in its atom's colour, complemented when selected.
    auto pixelsAlong = [&](bool selected) {
        connector->setSelected(selected);
        crystal->drawLabels = false;
        QImage image(window->crystalArea->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        connector->draw(&painter);
        painter.end();
        const double y = red->screenY;
        // The connector was made from blue to red, so 0.3 of the way falls in the blue half and
        // 0.7 in the red one, both clear of the atoms' centres and of the colour change halfway.
        const double x1 = blue->screenX + 0.3 * (red->screenX - blue->screenX);
        const double x2 = blue->screenX + 0.7 * (red->screenX - blue->screenX);
        return std::pair<QColor, QColor>(image.pixelColor(int(x1), int(y)), image.pixelColor(int(x2), int(y)));
    };
    const auto plain = pixelsAlong(false);
    // Testing two channels rules out the white background, which would pass the first limit with
    // blue 255 but fail the second with red 255.
    EXPECT_GT(plain.first.blue(), 150);
    EXPECT_LT(plain.first.red(), 100);
    EXPECT_GT(plain.second.red(), 150);
    EXPECT_LT(plain.second.blue(), 100);
    const auto selected = pixelsAlong(true);
    EXPECT_GT(selected.first.red(), 150); // blue complemented is yellow
    EXPECT_GT(selected.second.blue(), 150); // red complemented is cyan

    // Atoms at one place: never hit.
    TLineConnect collapsed(red, red, crystal);
    EXPECT_EQ(collapsed.length, 0.0);
    EXPECT_FALSE(collapsed.contains(QPoint(int(red->screenX), int(red->screenY))));
    closeWindows();
}

TEST(LineConnect, OptionsMenuShowsAndChangesTheStyle)
{
    TCrystal* crystal = twoAtomCrystal();
    auto* window = new TCrystalWindow(crystal, QString());
    TLineConnect* connector = new TLineConnect(&crystal->displayAtoms[0], &crystal->displayAtoms[1], crystal);
    crystal->addAnnotation(connector);
    // 0.12 is close to the default 0.125 but matches no menu entry, so the loop below can show
    // that no width is ticked for a near miss.
    connector->style.lineWidth = 0.12f;

    // findChildren searches down through the submenus as well, so a radius entry such as 2.25 is
    // found from the top menu. The text must match exactly.
    auto findItem = [](QMenu& menu, const QString& text) -> QAction* {
        for (QAction* action : menu.findChildren<QAction*>())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    {
        QMenu menu;
        connector->fillOptionsMenu(menu);
        EXPECT_EQ(menu.title(), "Connector Options");
        QMenu* widths = submenu(&menu, "Line Width");
        QMenu* radii = submenu(&menu, "Tube Relative Radius");
        ASSERT_TRUE(widths && radii);
        EXPECT_TRUE(widths->isEnabled());
        EXPECT_FALSE(radii->isEnabled());
        EXPECT_FALSE(findItem(menu, "Transparent Tubes")->isEnabled());
        EXPECT_FALSE(findItem(menu, "Polygon Mesh")->isEnabled());
        for (QAction* action : widths->actions())
            EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
        ASSERT_EQ(radii->actions().size(), 7);
        EXPECT_TRUE(radii->actions()[1]->isChecked()); // 1.125
        EXPECT_TRUE(findItem(menu, "Normal Line")->isChecked());

        crystal->modified = false;
        QAction* tube = findItem(menu, "Tube");
        // On a real click Qt ticks a checkable item before the menu returns it. Here
        // applyOptionsChoice is called directly, so the tick is set by hand.
        tube->setChecked(true);
        connector->applyOptionsChoice(tube);
        EXPECT_EQ(connector->style.connectorType, 1);
        EXPECT_TRUE(crystal->modified);
        connector->applyOptionsChoice(findItem(menu, "2.25"));
        EXPECT_EQ(connector->style.tubeRadius, 2.25f);
    }
    {
        QMenu menu;
        connector->fillOptionsMenu(menu);
        EXPECT_FALSE(submenu(&menu, "Line Width")->isEnabled());
        EXPECT_TRUE(submenu(&menu, "Tube Relative Radius")->isEnabled());
        EXPECT_TRUE(findItem(menu, "Transparent Tubes")->isEnabled());
    }

    // Through the menu itself: an item chosen, then the menu closed unused.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // contextMenu does not return while its menu is open, so the key press has to be queued
    // beforehand; the zero timer then fires inside the menu's own event loop.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == "Polygon Mesh")
                menu->setActiveAction(action);
        // Return triggers the active item, which works only for an enabled one. Polygon Mesh was
        // disabled for the plain line, but the connector became a tube above.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &enter);
    });
    EXPECT_TRUE(connector->contextMenu(&event));
    EXPECT_TRUE(connector->style.polygonMesh);
    crystal->modified = false;
    QTimer::singleShot(0, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            menu->close();
    });
    // The result is true here too, so it does not tell whether an item was chosen; the modified
    // flag does.
    EXPECT_TRUE(connector->contextMenu(&event));
    EXPECT_FALSE(crystal->modified);
    (void)window;
    closeWindows();
}
