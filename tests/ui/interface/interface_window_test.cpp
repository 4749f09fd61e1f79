/*
 * Drives the interface window with mouse, key, wheel and menu events and with its commands, then
 * checks the model, the drawing area and the text shown. The fixture holds two crystals; open()
 * builds a window around a new interface and sets the pointers that drag(), pixel() and
 * selectBox() rely on, so it has to run before them. Model coordinates in angstroms become mouse
 * positions through the current view. Answers to dialogs are queued with scriptedUi() before the
 * command that opens them. Windows opened by a command are reached through gCurrentWindow and
 * counted by kind in the global list.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <map>

#include "model/annotations/3d_cuboid_selection.h"
#include "ui/frame/object_clipboard.h"
#include "ui/app/open_commands.h"
#include "ui/frame/tool_window.h"
#include "model/crosssection/cross_section.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "model/diffraction/recip_lattice.h"
#include "document_window_test.h"
#include "model/image/image.h"
#include "ui/image/image_window.h"
#include "ui/interface/interface_drawing_area.h"
#include "ui/interface/interface_window.h"
#include "interface_test_support.h"
#include "../crosssection/unit_cell_tool_check.h"
#include "menu_capture.h"
#include "movie_decoding.h"
#include "scripted_user_interaction.h"

namespace {

// Builds a left-button event whose global position equals its local one, so code that reads global
// coordinates sees widget coordinates here.
QMouseEvent mouse(QEvent::Type type, const QPoint& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt reports in buttons() what is still held after the event. A release of the one pressed
    // button therefore carries none, while a press or a move carries the left button.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(p), QPointF(p), Qt::LeftButton, buttons, modifiers);
}

// Counts the open windows of a kind. The cast skips list entries that are no TWindow, so other
// kinds of entry do not disturb the count.
int windowsOfKind(WindowKind kind)
{
    int n = 0;
    for (int i = 0; i < gWindowList.count; ++i)
        if (auto* w = dynamic_cast<TWindow*>(gWindowList.at(i)); w && w->kind == kind)
            ++n;
    return n;
}

// Holds the crystals and the raw pointers into the window under test. The pointers are null until
// open() or the test itself sets them.
class InterfaceWindowTest : public DocumentWindowTest
{
protected:
    // Makes the window on a fresh interface of X and Y. The fixed area size of 800 x 600 gives the
    // tests known pixel positions, such as the centre at (400, 300).
    void open(bool penetrating = false)
    {
        window = new TInterfaceWindow(new TInterface(pair.a.get(), pair.b.get(), defaultParameters(penetrating)));
        window->setWindowTitle("Interface X-Y");
        area = window->interfaceArea();
        interface = window->interface;
        area->resize(800, 600);
    }
    void send(QEvent::Type type, const QPoint& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event is a local object, which is enough because sendEvent delivers it before it
        // returns.
        auto event = mouse(type, p, modifiers);
        QApplication::sendEvent(area, &event);
    }
    // One press, one move straight to the end point and one release there. The tools see the whole
    // displacement in a single step, with the same modifiers throughout.
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, from, modifiers);
        send(QEvent::MouseMove, to, modifiers);
        send(QEvent::MouseButtonRelease, to, modifiers);
    }
    // Maps a point of the slab plane z = 0 to the nearest pixel under the current view. A result
    // is out of date once the zoom, pan or orientation changes, so compute it after such a change.
    QPoint pixel(double x, double y)
    {
        const Vector3 s = interface->slabToScreen(Vector3(x, y, 0));
        return QPoint(int(std::lround(s.x)), int(std::lround(s.y)));
    }
    // A 3-D box over the model rectangle, selected, as the 3-D rectangle tool leaves it.
    void selectBox(const Vector3& lo, const Vector3& hi)
    {
        // The new box takes the place of whatever pointer the area held, so the callers use this
        // when no 3-D selection is left.
        auto* box = new T3DCuboidSelection(QPoint(0, 0), interface);
        placeSelectionBox(*box, lo, hi);
        area->selection3D = box;
    }

    // The interface is built from raw pointers to these crystals, which the pair keeps for the
    // length of the test.
    CubicPair pair;
    TInterfaceWindow* window = nullptr;
    TInterfaceDrawingArea* area = nullptr;
    TInterface* interface = nullptr;
};

TEST_F(InterfaceWindowTest, FrameSummariesToolsCascadeAndConversions)
{
    // Emptying the log first makes the later checks speak for this test's own output alone.
    clearLog();
    auto crystal = cubicCrystal(4.0, "Z");
    CrossSectionParameters section;
    auto* crossSection = new TCrossSectionWindow(new TCrossSection(crystal.get(), section));
    open();
    EXPECT_EQ(window->kind, kInterfaceWindowKind);
    // The new window stands 20 pixels right of and below the one opened before it, here the
    // cross-section window, although that is of another kind.
    EXPECT_EQ(window->pos() - crossSection->pos(), QPoint(20, 20));
    // Another one is offset from it and still inside the screen.
    auto* next = new TInterfaceWindow(new TInterface(*interface));
    EXPECT_NE(next->pos(), window->pos());
    EXPECT_TRUE(next->screen()->availableGeometry().contains(next->frameGeometry()));
    delete next;

    // The opening summary: one line, to the strip only.
    EXPECT_EQ(window->infoLabel->text(), "Interface between X : Y W = 50.00 \u00c5 , H = 50.00 \u00c5, D = 4.00 \u00c5 ");
    EXPECT_FALSE(loggedText().contains("Interface between"));
    EXPECT_EQ(window->infoText->maximumWidth(), 100);
    EXPECT_EQ(window->controlStrip->maximumHeight(), 24);

    // With the pane shown a tool's read-out goes to the pane and the log.
    window->infoDock->show();
    window->showInfo("distance 2.5");
    EXPECT_EQ(window->infoText->toPlainText(), "distance 2.5\n");
    EXPECT_TRUE(loggedText().contains("distance 2.5\n"));

    // Edit Interface with a new minimum distance: the summary on two lines.
    window->infoText->clear();
    // The dialog's answer is queued first because the command opens the dialog and has finished
    // with it by the time the next line reads the summary. The pane was cleared so that its text
    // is the summary alone.
    scriptedUi().queueDialog([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("minDistance")->setText("1.2");
        dialog->accept();
    });
    window->doCommandInterfaceEdit();
    EXPECT_EQ(window->infoText->toPlainText(), "Interface between X : Y\nW = 50.00 \u00c5 , H = 50.00 \u00c5, D = 4.00 \u00c5\n");

    // Tools: the interface tool here but not in a cross-section window; never the colour picker.
    window->enableTools();
    EXPECT_TRUE(palette->buttonForTool(kInterfaceTool)->isEnabled());
    EXPECT_FALSE(palette->buttonForTool(kPickerTool)->isEnabled());
    crossSection->enableTools();
    EXPECT_FALSE(palette->buttonForTool(kInterfaceTool)->isEnabled());
    EXPECT_FALSE(palette->buttonForTool(kPickerTool)->isEnabled());

    // QRect takes the top left and the bottom right corner here, so the rectangle reaches 32767
    // pixels to each side of the origin.
    EXPECT_EQ(window->viewRect(), QRect(QPoint(-32767, -32767), QPoint(32767, 32767)));
    for (int y : {-7, 0, 13})
        EXPECT_EQ(window->modelToScreenY(y), int(std::lround(window->modelToScreenY(double(y))))) << y;
    // The window's vertical mapping has to agree with the interface's own projection. A model
    // height of 3 must land on the same pixel row through either path.
    EXPECT_EQ(window->modelToScreenY(3), pixel(0, 3).y());
}

TEST_F(InterfaceWindowTest, AreaCursorWheelKeysAndMenus)
{
    open();
    EXPECT_FALSE(area->previewAPrecipitate);
    EXPECT_FALSE(area->previewBPrecipitate);

    // Hovering over the top guide strip.
    area->showGuides = true;
    // No button is held, which makes this a hover rather than a drag. At y = 3 the pointer is
    // within the guide strip along the top edge.
    auto hover = QMouseEvent(QEvent::MouseMove, QPointF(30, 3), QPointF(30, 3), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
    QApplication::sendEvent(area, &hover);
    EXPECT_EQ(area->cursor().shape(), Qt::SizeVerCursor);

    // In lattice view a wheel turn zooms both patterns alike.
    window->doCommandViewReciprocalLattice();
    TRecipLattice* a = interface->crystalA->reciprocalLattice;
    TRecipLattice* b = interface->crystalB->reciprocalLattice;
    // The patterns are fetched after the switch to the reciprocal view and are dereferenced below,
    // so a missing one has to end the test here.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->spotColor, kRedColor);
    EXPECT_EQ(b->lineColor, kCyanColor);
    EXPECT_FALSE(a->drawKikuchiLines);
    // The lengths before the turn are kept because the check is on the ratio. An angle delta of
    // 240 is two notches of a common wheel, and both patterns must grow by the same factor of 1.2.
    const float lengthA = a->cameraLength, lengthB = b->cameraLength;
    QWheelEvent wheel(QPointF(50, 50), area->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
    EXPECT_FLOAT_EQ(a->cameraLength / lengthA, 1.2f);
    EXPECT_FLOAT_EQ(b->cameraLength / lengthB, 1.2f);

    // The main menu names each crystal's pattern; Show Crystal twice changes nothing.
    const QPoint p(3, 590);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, p, area->mapToGlobal(p));
    // In the collected entries a trailing * marks a checked item, a trailing ~ a disabled one and
    // a lone - a separator. A pick is given by the label without its mark, as in the two calls
    // below.
    auto menus = collectMenus([&] { QApplication::sendEvent(area, &menuEvent); }, QString(), true);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].mid(0, 5), (QStringList{"Edit...", "More Options...", "-", "Edit Reciprocal Lattice for X",
                                               "Edit Reciprocal Lattice for Y"}));
    EXPECT_TRUE(menus[0].contains("Show Crystal X (A)*"));
    collectMenus([&] { QApplication::sendEvent(area, &menuEvent); }, "Show Crystal X (A)");
    EXPECT_FALSE(interface->showCrystalA);
    collectMenus([&] { QApplication::sendEvent(area, &menuEvent); }, "Show Crystal X (A)");
    EXPECT_TRUE(interface->showCrystalA);
    // Back in the real lattice view the two pattern entries must leave the menu. The drag further
    // down also needs this view, as pixel() works with slab coordinates.
    window->doCommandViewRealLattice();
    menus = collectMenus([&] { QApplication::sendEvent(area, &menuEvent); }, QString(), true);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_FALSE(menus[0].join("|").contains("Edit Reciprocal Lattice for"));

    // The selection menu of a straight cut: the four precipitate entries are there, disabled.
    setCurrentTool(kSelection3DRectTool);
    // Draws a box 20 A wide and 20 A high, from (10, 10) to (30, -10), across the middle of the
    // slab. The tool makes one selection and then hands over to the pointer.
    drag(pixel(10, 10), pixel(30, -10));
    ASSERT_NE(area->selection3D, nullptr);
    EXPECT_EQ(currentTool(), kPointerTool);
    const QPoint inside = pixel(10, 10); // on its outline
    QContextMenuEvent selectionEvent(QContextMenuEvent::Mouse, inside, area->mapToGlobal(inside));
    menus = collectMenus([&] { QApplication::sendEvent(area, &selectionEvent); }, QString(), true);
    ASSERT_EQ(menus.size(), 1u);
    for (const char* entry : {"Preview X Precipitate~", "Preview Y Precipitate~", "Create X Precipitate~",
                              "Create Y Precipitate~"})
        EXPECT_TRUE(menus[0].contains(entry)) << entry << " in " << menus[0].join("|").toStdString();
    // The pointer is cleared together with the delete, since the area goes on receiving events in
    // the rest of this test.
    delete area->selection3D;
    area->selection3D = nullptr;

    // With pasted atoms floating, Delete removes the selected background image.
    window->doCommandSelectAll();
    // Copying the whole selection and pasting it back leaves floating atoms, the state in which
    // Delete has two possible targets.
    window->doCommandCopyAtoms();
    window->doCommandPasteAtoms();
    ASSERT_GT(interface->pastedAtomCount(), 0);
    // Rows of a QImage are aligned to 4 bytes. A width of 8 one-byte pixels leaves no padding, so
    // constBits() is a plain run of 64 values as the image constructor gets it.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(100);
    area->setBackgroundImage(new TImage(8, 8, grey.constBits(), 0.0f, kPixelUInt8));
    area->backgroundImage->setSelected(true);
    // With both a selected background image and pasted atoms present, one Delete takes the image
    // and leaves the atoms floating.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(area, &del);
    EXPECT_EQ(area->backgroundImage, nullptr);
    EXPECT_GT(interface->pastedAtomCount(), 0);
}

TEST_F(InterfaceWindowTest, PrecipitatesPreviewsOptionsAndEdit)
{
    // Penetrating lattices put atoms of both crystals on either side of the boundary, so each
    // grain has atoms inside and outside the box.
    open(true);
    const TCrystal* A = interface->crystalA;
    // Tests x and y alone, against the same limits as the box selected below. The depth of an atom
    // plays no part in the expected result.
    auto inBox = [](const DisplayAtom& d) {
        return d.atom.x >= 10 && d.atom.x <= 30 && d.atom.y >= -10 && d.atom.y <= 10;
    };
    // The menu's about-to-show handler refreshes the enabled state and the text of the actions, so
    // it is called again after each change before an action is read.
    window->on_actionEditMenuAboutToShow();
    auto* createA = window->findChild<QAction*>("actionCreate_A_Precipitate");
    EXPECT_FALSE(createA->isEnabled());

    // Previews exclude each other.
    selectBox(Vector3(10, -10, -1), Vector3(30, 10, 5));
    window->on_actionEditMenuAboutToShow();
    EXPECT_TRUE(createA->isEnabled());
    EXPECT_EQ(createA->text(), "Create X Precipitate");
    // A name beyond ASCII is spelt whole, kept in Latin-1 or in UTF-8.
    for (const QString& name : {QStringLiteral("Fé"), QStringLiteral("Fé Ωα 中")}) {
        interface->crystalA->setName(name);
        window->on_actionEditMenuAboutToShow();
        EXPECT_EQ(createA->text(), "Create " + name + " Precipitate");
    }
    // The plain name is put back because the summaries checked later spell out X : Y.
    interface->crystalA->setName(QStringLiteral("X"));
    // Dimming B in the box is what previews a precipitate of A, hence the crossed names. Each
    // command is a toggle that also switches off the other preview: the second call for A ends the
    // preview of B.
    window->doCommandDimCrystalBInSelection();
    EXPECT_TRUE(area->previewAPrecipitate);
    window->doCommandDimCrystalAInSelection();
    EXPECT_TRUE(area->previewBPrecipitate);
    EXPECT_FALSE(area->previewAPrecipitate);
    window->doCommandDimCrystalAInSelection();
    EXPECT_FALSE(area->previewBPrecipitate);

    // Create A Precipitate: only A inside the box, only B outside; the box goes.
    window->doCommandCreateAPrecipitate();
    EXPECT_EQ(area->selection3D, nullptr);
    for (int i = 0; i < interface->displayCount; ++i) {
        const DisplayAtom& d = interface->displayAtoms[i];
        // The two conditions differ exactly for the atoms that must go. A outside the box gives
        // false != true and B inside gives true != false, both removed; A inside and B outside
        // give equal values and stay.
        EXPECT_EQ(d.state == kAtomRemoved, inBox(d) != (d.owner == A)) << d.atom.x << " " << d.atom.y;
    }

    // Options with a fixed depth rebuild and show the two-line summary.
    window->infoDock->show();
    window->infoText->clear();
    scriptedUi().queueDialog([](QDialog* dialog) {
        dialog->findChild<QRadioButton*>("fixedDepth")->setChecked(true);
        dialog->findChild<QLineEdit*>("depth")->setText("8");
        dialog->accept();
    });
    window->doCommandInterfaceOptions();
    EXPECT_TRUE(interface->fixedDepth);
    EXPECT_EQ(interface->depth, 8.0f);
    EXPECT_EQ(window->infoText->toPlainText(), "Interface between X : Y\nW = 50.00 \u00c5 , H = 50.00 \u00c5, D = 8.00 \u00c5\n");
    for (int i = 0; i < interface->displayCount; ++i)
        EXPECT_NE(interface->displayAtoms[i].state, kAtomRemoved); // a fresh build

    // Cancelled options change nothing.
    const int atoms = interface->displayCount;
    // The dialog is changed and then rejected. The depth of 8 and the atom count taken just before
    // must survive, which shows that the typed repeat count was not applied.
    scriptedUi().queueDialog([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("numRepeatA")->setText("5");
        dialog->reject();
    });
    window->doCommandInterfaceOptions();
    EXPECT_EQ(interface->depth, 8.0f);
    EXPECT_EQ(interface->displayCount, atoms);

    // An unchanged Edit keeps the 3-D selection; a changed minimum distance rebuilds.
    selectBox(Vector3(10, -10, -1), Vector3(30, 10, 5));
    window->infoText->clear();
    // Accepting without a change must not rebuild: the box would be lost and a summary would
    // appear in the cleared pane.
    scriptedUi().queueDialog([](QDialog* dialog) { dialog->accept(); });
    window->doCommandInterfaceEdit();
    EXPECT_NE(area->selection3D, nullptr);
    EXPECT_TRUE(window->infoText->toPlainText().isEmpty());
    scriptedUi().queueDialog([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("minDistance")->setText("3");
        dialog->accept();
    });
    window->doCommandInterfaceEdit();
    // The value is held twice, in the interface and in its parameters, and an edit has to keep the
    // two equal. The rebuild also drops the selection.
    EXPECT_EQ(interface->minDistance, 3.0f);
    EXPECT_EQ(interface->parameters.minDistance, 3.0f);
    EXPECT_EQ(area->selection3D, nullptr);
}

TEST_F(InterfaceWindowTest, NewCopiesPasteAndCrystals)
{
    // New Interface opens an interface window.
    openCrystalWindow(cubicCrystal(4.0, "X").release());
    // With a single crystal open the dialog's defaults pair it with itself, which gives the title
    // Interface X-X.
    scriptedUi().queueDialog([](QDialog* dialog) { dialog->accept(); });
    newInterfaceDocument();
    EXPECT_EQ(windowsOfKind(kInterfaceWindowKind), 1);
    EXPECT_EQ(dynamic_cast<TWindow*>(gCurrentWindow)->windowTitle(), "Interface X-X");

    open();
    // The command makes the new crystal's window current. From here on the interface commands go
    // through the window pointer, not through gCurrentWindow.
    window->doCommandCreateCrystal();
    auto* made = dynamic_cast<TAdvancedCrystalWindow*>(gCurrentWindow);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->windowTitle(), "Crystal Defined From Interface X-Y");

    window->doCommandDuplicate();
    // The running count is one from the New command, one from open() and this duplicate. Each
    // paste below adds one more, up to six.
    EXPECT_EQ(windowsOfKind(kInterfaceWindowKind), 3);
    auto* duplicate = dynamic_cast<TInterfaceWindow*>(gCurrentWindow);
    ASSERT_NE(duplicate, nullptr);
    // The duplicate has an interface object of its own with the same number of atoms, so the two
    // windows do not share a model.
    EXPECT_NE(duplicate->interface, interface);
    EXPECT_EQ(duplicate->interface->displayCount, interface->displayCount);

    // A copied interface pasted in an image, a cross-section and a crystal window.
    window->doCommandCopy();
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(0);
    (new TImage(4, 4, grey.constBits(), 0.0f, kPixelUInt8))->showInWindow(nullptr, nullptr);
    auto* imageWindow = dynamic_cast<TImageWindow*>(gCurrentWindow);
    ASSERT_NE(imageWindow, nullptr);
    imageWindow->doCommandPaste();
    EXPECT_EQ(windowsOfKind(kInterfaceWindowKind), 4);
    auto crystal = cubicCrystal(4.0, "Z");
    auto* crossSection = new TCrossSectionWindow(new TCrossSection(crystal.get(), CrossSectionParameters()));
    crossSection->doCommandPaste();
    EXPECT_EQ(windowsOfKind(kInterfaceWindowKind), 5);
    openCrystalWindow(cubicCrystal(4.0, "W").release())->doCommandPaste();
    EXPECT_EQ(windowsOfKind(kInterfaceWindowKind), 6);
}

TEST_F(InterfaceWindowTest, ClosingDuringARecordingWritesNoMovie)
{
    open();
    // The folder is new and empty, so a file at this path can come from the recording alone.
    // QTemporaryDir removes the folder when the test ends.
    QTemporaryDir folder;
    const QString path = folder.filePath("turn.mpg");
    closeWhileRecording(window, path);
    expectMovieNotWritten(path, QByteArray());
}

TEST_F(InterfaceWindowTest, MouseToolsProfileRotationAndGrainDrag)
{
    open(true);
    // The interface tool draws the profile; reaching the right edge builds along it.
    setCurrentTool(kInterfaceTool);
    // The profile runs from just left of the slab, x = -1, to past its right edge, x = 55 for a
    // width of 50. Each press is released at the same pixel, so these are clicks and not a drag.
    send(QEvent::MouseButtonPress, pixel(-1, 2));
    send(QEvent::MouseButtonRelease, pixel(-1, 2));
    send(QEvent::MouseButtonPress, pixel(55, 2));
    send(QEvent::MouseButtonRelease, pixel(55, 2));
    EXPECT_EQ(interface->profile, nullptr);
    EXPECT_EQ(interface->buildMode, 3);
    for (int i = 0; i < interface->displayCount; ++i) {
        const DisplayAtom& d = interface->displayAtoms[i];
        if (d.owner == interface->crystalA)
            EXPECT_GE(d.atom.y, 2.0);
    }
    scriptedUi().clear();
    // The build along the profile has replaced the penetrating lattices, so a further press with
    // this tool is refused with a message. The messages were cleared before it, which leaves this
    // one alone in the list.
    send(QEvent::MouseButtonPress, pixel(-1, 2));
    EXPECT_EQ(scriptedUi().messages(), QStringList{"You must be displaying penetrating lattices"});
    send(QEvent::MouseButtonRelease, pixel(-1, 2));

    // A Shift drag with the rotate tool turns the view about the area's centre only.
    setCurrentTool(kRotateTool);
    const QPoint centre(area->width() / 2, area->height() / 2);
    // In the 800 x 600 area this goes from (500, 300) to (400, 400), 90 degrees about the centre.
    // The viewing axis stays put, so m[2][2] remains 1, and the sine term has size 1; its sign is
    // left open.
    drag(centre + QPoint(100, 0), centre + QPoint(0, 100), Qt::ShiftModifier);
    const Matrix4& m = interface->orientationMatrix;
    EXPECT_NEAR(m[2][2], 1.0, 1e-6);
    EXPECT_NEAR(std::fabs(m[0][1]), 1.0, 1e-4); // a quarter turn about the viewing axis

    // An Alt drag with the pointer on an atom of B moves only B, along one axis.
    interface->resetView();
    // Projecting again after the reset brings the atoms' screen positions in line with the view
    // that pixel() uses for the click.
    interface->projectAtoms();
    setCurrentTool(kPointerTool);
    QPoint onB;
    for (int i = 0; i < interface->displayCount; ++i) {
        const DisplayAtom& d = interface->displayAtoms[i];
        // After the profile build grain A lies at y >= 2, so below y = -5 the pointer meets atoms
        // of B and no neighbour from A.
        if (d.owner == interface->crystalB && d.atom.y < -5 && d.atom.x > 10) {
            onB = pixel(d.atom.x, d.atom.y);
            break;
        }
    }
    const Vector4 beforeA = interface->translationA;
    // The press that misses a selected 3-D selection also picks the grain.
    selectBox(Vector3(40, 10, -1), Vector3(45, 20, 5));
    area->selection3D->setSelected(true);
    // No key event is sent here, so the area's own record of the Alt key is set by hand in
    // addition to the modifier on the mouse events.
    area->altDown = true;
    drag(onB, onB + QPoint(30, 3), Qt::AltModifier);
    EXPECT_FALSE(area->selection3D->isSelected());
    EXPECT_EQ(interface->selectedGrain, interface->crystalB);
    EXPECT_GT(interface->translationB.x, 0.0);
    // The drag is 30 pixels across and 3 down. The smaller part is dropped entirely, hence the
    // exact zero in y.
    EXPECT_EQ(interface->translationB.y, 0.0);
    EXPECT_EQ(interface->translationA.x, beforeA.x);
}


// Element and occupancy of every atom of a crystal, and of every site a CIF
// file lists.
std::multimap<int, double> occupanciesOf(const TCrystal& crystal)
{
    // A multimap keeps an entry for each atom, where a plain map would merge the atoms of one
    // element and hide a wrong value among them.
    std::multimap<int, double> found;
    for (int i = 0; i < crystal.basisAtomCount; ++i)
        found.emplace(crystal.basisAtoms[i].atomicNumber, crystal.basisAtoms[i].occupancy);
    return found;
}

// Reads the element symbol and the occupancy from each row of the atom table. It relies on the
// occupancy being the last column, on the symbol being the second, and on a blank line or the end
// of the file closing the table. An unreadable file gives an empty map.
std::multimap<QString, double> cifOccupancies(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n');
    std::multimap<QString, double> found;
    const qsizetype header = lines.indexOf("_atom_site_occupancy");
    // indexOf gives -1 when the header is missing, and the test on header then ends the loop at
    // once. Blank lines stop the loop before the body, so fields.last() has an element to return.
    for (qsizetype i = header + 1; header >= 0 && i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
        const QStringList fields = lines[i].split(' ', Qt::SkipEmptyParts);
        found.emplace(fields.value(1), fields.last().toDouble());
    }
    return found;
}

TEST_F(InterfaceWindowTest, CrystalsMadeFromItKeepTheirAtomsOccupancies)
{
    // Copper (4.0 A) on half-occupied nickel (4.4 A): 11 and 10 repeats of
    // them make the depth, and the nickel atoms keep their occupancy.
    auto copper = cubicCrystal(4.0, "Cu", 29);
    auto nickel = std::make_unique<TCrystal>();
    buildTestCrystal(*nickel, 4.4, 4.4, 4.4, {{28, 0.0, 0.0, 0.0, 0.5, 0.5}});
    nickel->setName("Ni");
    // Opens the window by hand because open() would use the copper pair. The depth must suit both
    // cells: 11 x 4.0 = 10 x 4.4 = 44 A.
    window = new TInterfaceWindow(new TInterface(copper.get(), nickel.get(), defaultParameters()));
    window->setWindowTitle("Interface Cu-Ni");
    interface = window->interface;
    area = window->interfaceArea();
    area->resize(800, 600);
    interface->projectAtoms();
    ASSERT_NEAR(interface->blockDepth(), 44.0, 1e-4);
    ASSERT_GT(interface->displayCount, 0);

    // Both elements have to be present before the loop means anything, since an empty map would
    // pass it. An ASSERT that fails in here leaves the lambda, not the test.
    const auto expectOwnOccupancies = [](const std::multimap<int, double>& found) {
        ASSERT_GT(found.count(29), 0u);
        ASSERT_GT(found.count(28), 0u);
        for (const auto& [element, occupancy] : found)
            EXPECT_DOUBLE_EQ(occupancy, element == 29 ? 1.0 : 0.5) << element;
    };

    // Create Crystal From Interface, and the crystal saved as CIF.
    clearLog();
    window->doCommandCreateCrystal();
    auto* made = dynamic_cast<TAdvancedCrystalWindow*>(gCurrentWindow);
    ASSERT_NE(made, nullptr);
    expectOwnOccupancies(occupanciesOf(*made->crystal));
    EXPECT_FALSE(loggedText().contains("greater than 1")) << loggedText().toStdString();
    QTemporaryDir dir;
    const QString cif = dir.filePath("made.cif");
    // The queued path answers the file name question of the save command that follows.
    scriptedUi().queueAnswer(cif);
    made->doCommandSaveAsCIFFile();
    const std::multimap<QString, double> written = cifOccupancies(cif);
    // Comparing the counts first makes sure that no atom was lost on the way to the file. The loop
    // alone would also pass on an empty table.
    EXPECT_EQ(written.size(), size_t(made->crystal->basisAtomCount));
    for (const auto& [element, occupancy] : written)
        EXPECT_EQ(occupancy, element == "Cu" ? 1.0 : 0.5) << element.toStdString();

    // A unit cell defined across both grains, shown as a crystal.
    interface->constrainClicks = false;
    // Origin, end of the first edge and end of the second: the sides are 30.5 - 10.5 = 20 A and
    // 10.5 + 9.5 = 20 A. The cell spans the interface at y = 0 and so takes in atoms of both
    // grains.
    for (const QPoint& p : {pixel(10.5, -9.5), pixel(30.5, -9.5), pixel(10.5, 10.5)})
        interface->defineUnitCell(p, false, false);
    ASSERT_TRUE(interface->unitCellDefined);
    window->doCommandShowDefinedUnitCell();
    auto* cell = dynamic_cast<TCrystalWindow*>(gCurrentWindow);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->windowTitle(), "Unit Cell From Interface");
    expectOwnOccupancies(occupanciesOf(*cell->crystal));
}

} // namespace

// Clicks the three corners of a unit cell on atoms and leaves the checks on restarting the tool
// and on the log to the helper shared with the cross-section tests.
TEST_F(InterfaceWindowTest, UnitCellReadOutsAreLoggedOnceAndChoosingTheToolStartsOverAtOnce)
{
    open();
    interface->projectAtoms();
    // An atom of the top grain A, one repeat to its right and one above it.
    const DisplayAtom* origin = nullptr;
    for (int i = 0; i < interface->displayCount && !origin; ++i) {
        const DisplayAtom& d = interface->displayAtoms[i];
        // The window is 6 A wide each way, more than the 4 A repeat, so it holds an atom of A. The
        // corner one repeat to the right stays below x = 30, well within the width of 50.
        if (d.owner == interface->crystalA && d.atom.y > 8 && d.atom.y < 14 && d.atom.x > 20 && d.atom.x < 26)
            origin = &d;
    }
    ASSERT_NE(origin, nullptr);
    const QPoint corners[] = {pixel(origin->atom.x, origin->atom.y), pixel(origin->atom.x + 4, origin->atom.y),
                              pixel(origin->atom.x, origin->atom.y + 4)};
    expectUnitCellToolStartsOverAndLogsOnce(
        *window, interface->unitCellToolStep, interface->unitCellDefined,
        [&](int corner) {
            // Press and release at one pixel make a click. The helper chooses the corner by index,
            // and the pixels were computed beforehand, so the view has to stay as it is until the
            // helper is done.
            send(QEvent::MouseButtonPress, corners[corner]);
            send(QEvent::MouseButtonRelease, corners[corner]);
        },
        "Origin of unit cell");
}
