/*
 * Drives TWindow through its life in the process: construction, entry in the Windows menus,
 * activation, closing, action routing and the opening of structure files. The windows work through
 * globals such as gWindowList, gCurrentWindow, gNextWindowPosition, gProgramEnds and
 * gObjectClipboard, and the tests read these directly beside the menus. A constructed window is
 * already in gWindowList, but it gets its entry in the menus only through addToWindowsMenus. After
 * close() a test runs flushDeletes before it looks at a QPointer, and after an activation it
 * processes events. File readers and message boxes are replaced by frameworkHooks and scriptedUi,
 * so no dialog waits for a user.
 */
#include "window_test_support.h"

#include <QDir>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QSettings>
#include <QWindow>

#include "core/object.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"

#include <string>
#include "scripted_user_interaction.h"

namespace {

// Packs four characters into one number, the first in the highest byte: "crys" gives 0x63727973.
// The loop reads exactly four characters, so a shorter code would be read past its end.
ObjectKind kindOf(const char* code)
{
    ObjectKind kind = 0;
    // The cast to unsigned char keeps a character above 0x7F from being sign-extended, which would
    // set the bits of the characters packed before it.
    for (int i = 0; i < 4; ++i)
        kind = (kind << 8) | static_cast<unsigned char>(code[i]);
    return kind;
}

// Searches the window's whole object tree by object name, not by the text shown. An unknown name
// gives null, and the callers use the result unchecked, so renaming an action crashes the tests
// that name it.
QAction* actionOf(QWidget* window, const char* name)
{
    return window->findChild<QAction*>(name);
}

// --- menu bar ----------------------------------------------------------------------

TEST_F(WindowTest, MenuBarHasTheEightMenusAndTheirActions)
{
    TWindow w;
    QStringList titles;
    for (QAction* a : w.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"File", "Edit", "View", "Commands", "Image", "Display Options",
                                   "CrossSection/Interface", "Windows"}));
    EXPECT_EQ(w.windowTitle(), "Window");
    EXPECT_EQ(w.objectName(), "TWindow");
    EXPECT_EQ(w.menuBar()->objectName(), "menuBar");
    EXPECT_EQ(w.centralWidget()->objectName(), "centralWidget");

    // Only actions whose parent is the window itself count. The actions that stand for the menus
    // belong to their QMenu and would otherwise be counted too. Children are listed in the order
    // they were created, so the indices below fix the creation order.
    const QList<QAction*> actions = w.findChildren<QAction*>(Qt::FindDirectChildrenOnly);
    // The stored form's 97 actions keep their order; the later ones follow.
    ASSERT_EQ(actions.size(), 128);
    EXPECT_EQ(actions.first()->objectName(), "action_New");
    EXPECT_EQ(actions[50]->objectName(), "actionDraw_AntiAliased");
    // Indices 95 and 96 are the last two of the 97 stored actions (0 to 96). An action added later
    // must therefore be created after them, and it changes the total of 128 and perhaps the last
    // name.
    EXPECT_EQ(actions[95]->objectName(), "actionWire_Frame");
    EXPECT_EQ(actions[96]->objectName(), "actionOpen_Image");
    EXPECT_EQ(actions.last()->objectName(), "actionSurface_Plot");

    const struct {
        const char* menu;
        const char* title;
        const char* parent;
    } submenus[] = {{"menuOpen_Recent", "Open Recent", "menuFILE"},
                    {"menuCreate_Diffraction_Pattern", "Create Diffraction Pattern", "menuCommands"},
                    {"menuDisplay_Style", "Model View...", "menuDisplay_Option"},
                    {"menuBackground_color", "Window Background Color", "menuDisplay_Option"}};
    for (const auto& s : submenus) {
        auto* menu = w.findChild<QMenu*>(s.menu);
        ASSERT_TRUE(menu) << s.menu;
        EXPECT_EQ(menu->title(), s.title);
        // Having the right parent object does not put a submenu on display. The next check makes
        // sure that its action was really inserted in the parent menu.
        EXPECT_EQ(menu->parent()->objectName(), s.parent);
        EXPECT_TRUE(w.findChild<QMenu*>(s.parent)->actions().contains(menu->menuAction()));
    }
}

TEST_F(WindowTest, MenusHoldTheirEntriesWithTextsShortcutsAndChecks)
{
    TWindow w;
    const struct {
        const char* menu;
        int position; // among the menu's actions, separators included
        const char* name;
        const char* text;
        const char* shortcut;
        bool checkable, checked;
    } cases[] = {
        {"menuFILE", 0, "action_New", "&New", "Ctrl+N", false, false},
        {"menuFILE", 1, "actionNew_Image", "New Image...", "", false, false},
        {"menuFILE", 4, "actionOpen", "Open...", "Ctrl+O", false, false},
        {"menuFILE", 5, "actionOpen_Image", "Open Image...", "", false, false},
        {"menuFILE", 16, "actionSlice_Unit_Cell_to_File", "Slice Unit Cell to Files...", "", false, false},
        {"menuFILE", 24, "actionExit", "Exit", "Ctrl+Q", false, false},
        {"menuEdit", 6, "actionDelete", "Delete", "Backspace", false, false},
        {"menuEdit", 10, "actionCut_Atoms", "Cut Atoms Inside Selection", "Ctrl+Alt+X", false, false},
        // Ctrl+A belongs to Select All alone: two enabled actions on one key trigger neither.
        {"menuEdit", 19, "actionScale_Background_Image", "Scale Background Image to Model/Calculation", "", false,
         false},
        {"menuEdit", 22, "actionSelect_All", "Select All", "Ctrl+A", false, false},
        {"menuView", 8, "actionShow_Guides", "Show Guides", "Ctrl+G", true, false},
        {"menuCommands", 13, "actionLoopMovie", "Loop", "", true, false},
        {"menuCommands", 19, "actionCreateIcosahedralParticle", "Create Icosahedral Particle...", "", false, false},
        {"menuCreate_Diffraction_Pattern", 2, "actionKinematical_CBED_Pattern", "Kinematical CBED Pattern...", "",
         false, false},
        {"menuDisplay_Option", 4, "actionDefine_Bonds", "Edit Bonds...", "Ctrl+Shift+B", false, false},
        {"menuDisplay_Option", 15, "actionDraw_Unit_Cell_Outline", "Draw Unit Cell Outline", "", true, true},
        {"menuDisplay_Option", 18, "actionDrawZoneAxis", "Draw Zone Axis", "", true, true},
        {"menuDisplay_Style", 1, "actionWire_Frame", "Wire Frame", "", false, false},
        {"menuDisplay_Style", 2, "actionSpace_Filling", "Space Filling", "", true, false},
        {"menuBackground_color", 5, "actionChooseColor", "Choose...", "", true, false},
        {"menuInterface_Options", 1, "actionNew_Interface", "New Interface...", "Ctrl+Shift+N", false, false},
        {"menuInterface_Options", 9, "actionSlice_Unit_Cell_To_Files", "Slice Unit Cell To Files...", "", false,
         false},
        {"menuInterface_Options", 11, "actionConstrain_Clicks_To_Atoms", "Constrain Clicks To Atoms", "", true,
         false},
        {"menuWindows", 0, "actionAbout_Quarvex", "About Quarvex", "", false, false},
        {"menuWindows", 3, "actionViewPolyhedraProperties", "View Polyhedra Properties...", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QAction*> entries = w.findChild<QMenu*>(c.menu)->actions();
        // Ends the test before the index below can run past the menu. As separators count, one
        // separator added or removed shifts the positions of the entries after it.
        ASSERT_LT(c.position, entries.size());
        QAction* a = entries[c.position];
        EXPECT_EQ(a->objectName(), c.name);
        EXPECT_EQ(a->text(), c.text);
        EXPECT_EQ(a->shortcut(), QKeySequence(c.shortcut));
        EXPECT_EQ(a->isCheckable(), c.checkable);
        EXPECT_EQ(a->isChecked(), c.checked);
    }
    // These five fixed actions, separators included, come before the entries of the open windows.
    // The later tests rely on it when they take actions()[5] as the first window's entry.
    EXPECT_EQ(w.findChild<QMenu*>("menuWindows")->actions().size(), 5);
    EXPECT_TRUE(w.findChild<QMenu*>("menuOpen_Recent")->actions().isEmpty());

    // Shade Atoms closes the layer group of the Display Options menu.
    QAction* shade = actionOf(&w, "actionShade_Atoms");
    EXPECT_TRUE(shade->isCheckable() && shade->isChecked());
    EXPECT_TRUE(shade->associatedObjects().contains(w.findChild<QMenu*>("menuDisplay_Option")));
    EXPECT_EQ(actionOf(&w, "actionPerspective")->text(), "Perspective...");

    // One owner per shortcut: every window's New Interface works in that window only.
    EXPECT_EQ(actionOf(&w, "actionNew_Interface")->shortcutContext(), Qt::WindowShortcut);
}

// --- cascade and view transform ---------------------------------------------------------

// On a screen with room for the whole cascade (the placement on smaller
// screens has tests of its own).
struct LargeScreen {
    // Holds the override for one test and takes it back in the destructor, also when an ASSERT
    // leaves the test early. It must be declared before the windows, since they take their place
    // while they are constructed.
    LargeScreen() { setAvailableScreenGeometryOverride(QRect(0, 0, 1800, 1400)); }
    ~LargeScreen() { setAvailableScreenGeometryOverride(QRect()); }
};

TEST_F(WindowTest, CascadeStepsAndWrapsBothCoordinates)
{
    LargeScreen screen;
    // Starts at the last point before the wrap. A window of 750 x 620 here reaches x = 1700 and y
    // = 1310, inside 1800 x 1400, so the placement has no reason to move it and the plain cascade
    // shows.
    gNextWindowPosition = QPoint(950, 690);
    TWindow first;
    TWindow second;
    TWindow third;
    EXPECT_EQ(first.geometry(), QRect(950, 690, 750, 620));
    // The step of 20 would lead to (970, 710), but both coordinates go back together to (150, 90).
    // From there the steps go on to (170, 110), and (190, 130) is left for the next window.
    EXPECT_EQ(second.geometry().topLeft(), QPoint(150, 90));
    EXPECT_EQ(third.geometry().topLeft(), QPoint(170, 110));
    EXPECT_EQ(gNextWindowPosition, QPoint(190, 130));
}

TEST_F(WindowTest, FirstWindowOpensBelowTheLogWindowWithoutUsingUpAPosition)
{
    LargeScreen screen;
    showLogWindow();
    ASSERT_TRUE(gLogWindow);
    EXPECT_EQ(gLogWindow->geometry(), QRect(65, 30, 750, 100));
    // The cascade is still untouched after the log window is shown, so the window that follows is
    // placed by the log window and not by a step of the cascade.
    EXPECT_EQ(gNextWindowPosition, QPoint(-1, -1));
    TWindow first;
    // Beside the palette, in line with the log window, not under the palette
    // (placed by its frame's corner, the client inside the frame).
    const QMargins frame = gLogWindow->windowHandle()->frameMargins();
    // The log window's client covers y from 30 to 129, so 133 leaves three rows between. The
    // margins come from the log window because it is shown and has a window handle; the first
    // window is not shown yet.
    EXPECT_EQ(first.geometry().topLeft() + QPoint(frame.left(), frame.top()), QPoint(65, 133));
}

TEST_F(WindowTest, ViewTransformRoundsByOverload)
{
    TWindow w;
    w.originX = 0.5;
    w.originY = -0.5;
    QPoint a(2, 2), b(-3, -3);
    w.modelToScreen(a);
    w.modelToScreen(b);
    // With the scale still 1 the sums are 2.5 and 1.5 for a, -2.5 and -3.5 for b. Halves go away
    // from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to even would give 2 and -2.
    EXPECT_EQ(a, QPoint(3, 2));
    EXPECT_EQ(b, QPoint(-3, -4));

    w.originX = w.originY = 0.0;
    w.scale = 1.5;
    // Built from two corner points, so right() is 5 itself and not left plus width.
    QRect r(QPoint(3, 3), QPoint(5, 5));
    w.modelToScreen(r);
    // Rectangles are cut off, not rounded: 3 * 1.5 = 4.5 gives 4 and 5 * 1.5 = 7.5 gives 7. A
    // QPoint at the same place would be rounded up, so the overloads cannot stand in for each
    // other.
    EXPECT_EQ(r.left(), 4);
    EXPECT_EQ(r.right(), 7);
    DoublePoint p{1.0, 1.0};
    w.modelToScreen(p);
    // A DoublePoint is rounded to a whole pixel although it holds doubles: 1.5 becomes 2.0. The
    // way back is not rounded, so the round trip ends at 1.333 and not at the 1.0 it began with.
    EXPECT_EQ(p.x, 2.0);
    w.screenToModel(p);
    EXPECT_DOUBLE_EQ(p.x, 2.0 / 1.5);
    EXPECT_EQ(w.screenToModelX(5), 3); // 3.33 rounded
    // The single coordinate as a double keeps its fraction, unlike the DoublePoint above.
    EXPECT_DOUBLE_EQ(w.modelToScreenX(1.0), 1.5);
}

TEST_F(WindowTest, PaintingNoticesALightOrDarkBackground)
{
    TWindow w;
    QList<BackgroundMode> seen;
    QObject::connect(&w, &TWindow::backgroundModeChanged, [&](BackgroundMode m) { seen << m; });
    QPalette dark = w.palette();
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    w.setPalette(dark);
    // grab() paints the widget without showing it, which is when the background is looked at. The
    // second grab with the same palette must not send the signal again, so the list holds one
    // entry.
    w.grab();
    w.grab();
    EXPECT_EQ(seen, QList<BackgroundMode>({kDarkBackground}));
    EXPECT_EQ(w.backgroundMode, kDarkBackground);

    QPalette light = w.palette();
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    w.setPalette(light);
    w.grab();
    EXPECT_EQ(seen, QList<BackgroundMode>({kDarkBackground, kLightBackground}));
    EXPECT_EQ(w.backgroundMode, kLightBackground);
}

// --- window list and Windows menus ------------------------------------------------------

// Each entry follows its window's title as it changes (a Save As, a pattern
// named after its crystal once built), in every window's menu.
TEST_F(WindowTest, WindowsMenusShowEachWindowsCurrentTitle)
{
    TWindow* a = documentWindow("SAD Pattern");
    addToWindowsMenus(a);
    // Two windows share a title here, so an entry can follow its window only by the window itself.
    // Looking entries up by title would rename the wrong one.
    TWindow* b = documentWindow("SAD Pattern");
    addToWindowsMenus(b);
    a->setWindowTitle("SAD Pattern of Cu [0 0 1]");
    b->setWindowTitle("Powder Diffraction Pattern of Cu");
    // Opened after the other two were renamed: its menu has to be filled from their present
    // titles, not from those they had when they were added.
    TWindow* c = documentWindow("untitled");
    addToWindowsMenus(c);
    c->setWindowTitle("saved.at");
    const QStringList expected{"SAD Pattern of Cu [0 0 1]", "Powder Diffraction Pattern of Cu", "saved.at"};
    for (TWindow* w : {a, b, c})
        EXPECT_EQ(windowEntries(w), expected) << w->windowTitle().toStdString();
}

TEST_F(WindowTest, WindowsMenusFollowOpeningAndClosing)
{
    showLogWindow();
    TWindow* a = documentWindow("A");
    addToWindowsMenus(a);
    TWindow* b = documentWindow("B");
    addToWindowsMenus(b);
    TWindow* c = documentWindow("C");
    addToWindowsMenus(c);

    // The log window has a Windows menu that lists the others but has no entry of its own,
    // although it stands first in gWindowList.
    for (QWidget* w : {static_cast<QWidget*>(gLogWindow), static_cast<QWidget*>(a), static_cast<QWidget*>(b),
                       static_cast<QWidget*>(c)})
        EXPECT_EQ(windowEntries(w), QStringList({"A", "B", "C"})) << w->windowTitle().toStdString();
    EXPECT_NE(a->windowsMenuAction->objectName(), b->windowsMenuAction->objectName());
    EXPECT_NE(b->windowsMenuAction->objectName(), c->windowsMenuAction->objectName());
    // The newest window's entry is checked in every menu.
    EXPECT_TRUE(a->findChild<QMenu*>("menuWindows")->actions().last()->isChecked());
    // Index 5 is A's entry, the first after the five fixed actions.
    EXPECT_FALSE(a->findChild<QMenu*>("menuWindows")->actions()[5]->isChecked());

    QPointer<TWindow> middle(b);
    b->close();
    // The QPointer becomes null only when the object is destroyed. Pending deletions are run
    // first, so the check tells a deleted window from one that is merely hidden.
    flushDeletes();
    EXPECT_TRUE(middle.isNull());
    // The log window, A and C remain, closed up without a gap and in their old order.
    EXPECT_EQ(gWindowList.count, 3);
    EXPECT_EQ(gWindowList.at(0), gLogWindow);
    EXPECT_EQ(gWindowList.at(1), a);
    EXPECT_EQ(gWindowList.at(2), c);
    for (QWidget* w : {static_cast<QWidget*>(gLogWindow), static_cast<QWidget*>(a), static_cast<QWidget*>(c)})
        EXPECT_EQ(windowEntries(w), QStringList({"A", "C"}));

    // A window added afterwards lists the survivors, then itself.
    TWindow* d = documentWindow("D");
    addToWindowsMenus(d);
    EXPECT_EQ(windowEntries(d), QStringList({"A", "C", "D"}));
    EXPECT_EQ(windowEntries(a), QStringList({"A", "C", "D"}));
    EXPECT_EQ(gProgramEnds, 0);

    // Choosing A in D's menu brings A to the front.
    a->show();
    d->show();
    // D has to be in front first; otherwise A might already be active and the trigger would prove
    // nothing.
    makeCurrentWindow(d);
    d->findChild<QMenu*>("menuWindows")->actions()[5]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), a);
}

TEST_F(WindowTest, ProgramEndsWhenTheLastListedWindowGoes)
{
    TWindow* a = documentWindow("A");
    addToWindowsMenus(a);
    TWindow* b = documentWindow("B");
    addToWindowsMenus(b);
    // Deletes directly instead of closing, so the bookkeeping must hang on the window's
    // destruction and not on the close event alone.
    delete a;
    EXPECT_EQ(gProgramEnds, 0);
    delete b;
    EXPECT_EQ(gProgramEnds, 1);

    // A window that never had an entry ends nothing.
    delete new TWindow;
    // The window was in gWindowList while it lived, so a list that becomes empty is not enough to
    // end the program. Only the loss of a window with an entry in the menus counts.
    EXPECT_EQ(gProgramEnds, 1);
}

TEST_F(WindowTest, CurrentWindowAndCheckMarkFollowActivation)
{
    TWindow* a = documentWindow("A");
    a->show();
    addToWindowsMenus(a);
    TWindow* b = documentWindow("B");
    b->show();
    addToWindowsMenus(b);
    EXPECT_EQ(gCurrentWindow, b);

    // Clears the check mark of A's entry in both menus, so that a mark found there later was set
    // by the activation.
    for (TWindow* w : {a, b})
        w->findChild<QMenu*>("menuWindows")->actions()[5]->setChecked(false);
    QAction* siteProperties = actionOf(a, "actionViewSiteProperties");
    siteProperties->setCheckable(true);
    // Made checkable and checked by hand so that there is something to clear: activation has to
    // reset this mark too.
    siteProperties->setChecked(true);

    // B is current at this point, so going to A and then to B makes each step a real change of
    // window.
    for (TWindow* target : {a, b}) {
        target->activateWindow();
        QApplication::processEvents();
        // Stops here if the platform did not grant the activation, since the checks below would
        // then say nothing about the menus.
        ASSERT_EQ(QApplication::activeWindow(), target);
        EXPECT_EQ(gCurrentWindow, target);
        for (TWindow* menuOwner : {a, b}) {
            const QList<QAction*> entries = menuOwner->findChild<QMenu*>("menuWindows")->actions();
            EXPECT_EQ(entries[5]->isChecked(), target == a);
            EXPECT_EQ(entries[6]->isChecked(), target == b);
        }
    }
    EXPECT_FALSE(siteProperties->isChecked());
    // Activation ran the updaters: the neutral File menu.
    EXPECT_FALSE(actionOf(b, "actionSave")->isEnabled());
    EXPECT_EQ(actionOf(b, "actionSave")->text(), "Save...");
}

// --- closing ------------------------------------------------------------------------------

class RefusingWindow : public TWindow
{
public:
    bool canClose() override
    {
        // Counts the questions and always refuses, so a window of this class outlives close() and
        // the count shows how often it was asked.
        ++asked;
        return false;
    }
    int asked = 0;
};

TEST_F(WindowTest, AltStillAsksAndAltShiftClosesTheOthersFirst)
{
    QPointer<RefusingWindow> refusing(new RefusingWindow);
    refusing->close();
    flushDeletes();
    ASSERT_FALSE(refusing.isNull());
    EXPECT_EQ(refusing->asked, 1);

    // Alt+F4, the usual close key, arrives with Alt held: the window asks
    // all the same.
    refusing->altDown = true;
    refusing->close();
    flushDeletes();
    ASSERT_FALSE(refusing.isNull());
    EXPECT_EQ(refusing->asked, 2);

    // Alt+Shift closes every other window first, each asking its own
    // question; those that refuse stay, and so does this one when it refuses.
    QPointer<RefusingWindow> stays(new RefusingWindow);
    QPointer<TWindow> goes(new TWindow);
    QPointer<RefusingWindow> closer(new RefusingWindow);
    // The flags are set directly in place of key events; close() reads them from the window being
    // closed.
    closer->altDown = true;
    closer->shiftDown = true;
    closer->close();
    flushDeletes();
    EXPECT_TRUE(goes.isNull());
    ASSERT_FALSE(closer.isNull());
    ASSERT_FALSE(stays.isNull());
    EXPECT_EQ(closer->asked, 1);
    EXPECT_EQ(stays->asked, 1);
    // The window from the first part is still open and counts among the others: asked once
    // plainly, once with Alt, and now a third time.
    EXPECT_EQ(refusing->asked, 3);
    // The three that refused are left: refusing, stays and closer. None of them was added to the
    // Windows menus, so the list is joined on construction.
    EXPECT_EQ(gWindowList.count, 3);
}

// --- routing and updaters ---------------------------------------------------------------

class RoutedWindow : public TWindow
{
public:
    // Wires the actions and menus to the slots. The test calls no updater of its own for routing,
    // so without this call a trigger would not reach the overrides below.
    RoutedWindow() { connectActions(); }
    void doCommandCopy() override { ++copies; }
    void on_actionEditMenuAboutToShow() override
    {
        // The base goes first because it sets the neutral state, which leaves Undo disabled. Copy
        // is enabled after it, so that the subclass has the last word.
        TWindow::on_actionEditMenuAboutToShow();
        actionOf(this, "actionCopy")->setEnabled(true);
        ++editUpdates;
    }
    int copies = 0;
    int editUpdates = 0;
};

TEST_F(WindowTest, ActionsAndMenusReachTheMostDerivedSlots)
{
    RoutedWindow w;
    actionOf(&w, "actionCopy")->trigger();
    // Exactly one: a second connection of the same action would run the slot twice for one
    // trigger.
    EXPECT_EQ(w.copies, 1);

    emit w.findChild<QMenu*>("menuEdit")->aboutToShow();
    EXPECT_EQ(w.editUpdates, 1);
    EXPECT_TRUE(actionOf(&w, "actionCopy")->isEnabled());
    EXPECT_FALSE(actionOf(&w, "actionUndo")->isEnabled());
    EXPECT_EQ(actionOf(&w, "actionUndo")->text(), "Undo");

    // Close goes to the window's own slot.
    QPointer<RoutedWindow> closing(new RoutedWindow);
    actionOf(closing, "actionClose")->trigger();
    flushDeletes();
    EXPECT_TRUE(closing.isNull());

    // Eight recent-file entries, hidden while the stored list is empty.
    const QList<QAction*> recent = w.findChild<QMenu*>("menuOpen_Recent")->actions();
    ASSERT_EQ(recent.size(), 8);
    EXPECT_FALSE(recent[0]->isVisible());
}

TEST_F(WindowTest, BaseUpdatersLeaveTheNeutralState)
{
    TWindow w;
    w.on_actionFileMenuAboutToShow();
    w.on_actionCommandsMenuAboutToShow();
    w.on_actionDisplayOptionMenuAboutToShow();
    w.on_actionInterfaceOptionsMenuAboutToShow();
    for (const char* name : {"actionClose", "action_New", "actionPrint", "actionCreateNanotube", "actionPlayMovie",
                             "actionNew_Interface"})
        EXPECT_TRUE(actionOf(&w, name)->isEnabled()) << name;
    for (const char* name : {"actionSave", "actionSave_As_CIF_File", "actionRevert_to_Saved", "actionCreateMovie",
                             "actionShow_Bonds", "actionNew_Cross_Section"})
        EXPECT_FALSE(actionOf(&w, name)->isEnabled()) << name;
    // This action is checked in a new window, so the updater has to clear the mark and not merely
    // leave it alone.
    EXPECT_FALSE(actionOf(&w, "actionDraw_Unit_Cell_Outline")->isChecked());
    // Disabled as a whole, which puts its entries out of reach whatever their own state.
    EXPECT_FALSE(w.findChild<QMenu*>("menuCreate_Diffraction_Pattern")->isEnabled());
    EXPECT_EQ(actionOf(&w, "actionRevert_to_Saved")->text(), "Revert To Saved");
    EXPECT_EQ(actionOf(&w, "actionCreate_Crystal")->text(), "Create Crystal From...");
}

TEST_F(WindowTest, PasteTextNamesTheClipboardKind)
{
    const struct {
        const char* kind; // null: empty clipboard
        int patternKind;
        bool enabled;
        const char* text;
    } cases[] = {
        {nullptr, 0, false, "Paste"},
        {"crys", 0, true, "Paste Crystal as New"},
        {"diff", 0, true, "Paste SAD Pattern as New"},
        {"diff", 1, true, "Paste Ring Pattern as New"},
        {"diff", 2, true, "Paste Kinematical CBED Pattern as New"},
        {"imag", 0, true, "Paste Image as New"},
        {"infc", 0, true, "Paste Interface as New"},
        {"xsec", 0, true, "Paste Cross Section as New"},
        {"line", 0, true, "Paste"}, // other kinds keep the text
    };
    TWindow w;
    QAction* paste = actionOf(&w, "actionPaste");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind ? c.kind : "empty");
        gObjectClipboard->objects->deleteAll();
        // Puts the plain text back before each case. Without it the "line" case, which leaves the
        // text alone, would still show "Paste Cross Section as New" from the case before.
        paste->setText("Paste");
        // A diffraction pattern needs the real class, since the text depends on its pattern kind:
        // 0, 1 and 2 give SAD, Ring and Kinematical CBED. The null test comes first because
        // std::string must not be built from null.
        if (c.kind && std::string(c.kind) == "diff") {
            gObjectClipboard->objects->add(
                new TRecipLattice(new TCrystal, static_cast<DiffractionPatternKind>(c.patternKind), true));
        } else if (c.kind) {
            auto* object = new TObject;
            // For the other kinds a bare TObject with its kind set is enough, so the updater has
            // to choose by this number and not by the object's class.
            object->kind = kindOf(c.kind);
            gObjectClipboard->objects->add(object);
        }
        w.on_actionEditMenuAboutToShow();
        EXPECT_EQ(paste->isEnabled(), c.enabled);
        EXPECT_EQ(paste->text(), c.text);
    }
}

// --- structure files ------------------------------------------------------------------------

TEST_F(WindowTest, StructureFileFailuresAreReportedAndLeaveNoTrace)
{
    TWindow w;

    w.openStructureFile(QString(QUARVEX_TEST_DATA_DIR) + "/no_such_file.at");
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Unable to open file");

    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void. The hook is set before the .cpp file is tried, so the message about the suffix also
    // shows that this reader was not reached.
    frameworkHooks().openStructureDocument = [](const QString&, const QByteArray&, int) -> bool {
        throw "Read Error";
    };
    // This source file exists, so opening it succeeds and only the suffix can be the reason for
    // the failure.
    const QString path = QString(QUARVEX_TEST_SOURCE_DIR) + "/window_test.cpp"; // suffix "cpp": no reader
    w.openStructureFile(path);
    ASSERT_EQ(scriptedUi().messages().size(), 2);
    EXPECT_TRUE(scriptedUi().messages().last().startsWith("Quarvex cannot open the file " +
                                                          QDir::toNativeSeparators(path) +
                                                          ": its kind is not known by its suffix (.cpp)."))
        << scriptedUi().messages().last().toStdString();

    const QString broken = QString(QUARVEX_TEST_DATA_DIR) + "/broken.dat";
    w.openStructureFile(broken);
    // The messages add up over the test, one for each failure: the missing file, the unknown
    // suffix and now the text thrown by the reader, which is replaced by a message with the path.
    ASSERT_EQ(scriptedUi().messages().size(), 3);
    EXPECT_EQ(scriptedUi().messages().last(), "Encountered an error reading the file " + broken);

    // A reader that reported a bad file itself and opened nothing.
    frameworkHooks().openStructureDocument = [](const QString&, const QByteArray&, int) { return false; };
    w.openStructureFile(broken);
    // Checked after all four attempts: neither an error nor a plain false from the reader may put
    // a path in the stored list.
    EXPECT_TRUE(QSettings().value("recentFileList").toStringList().isEmpty());
}

TEST_F(WindowTest, StructureFileOpensThroughTheReaderAndEntersRecentFiles)
{
    static QByteArray seenText;
    // Starts at -1 because 0 is the format expected below, so a reader that was never called
    // cannot pass. Being static, both variables can be used in the lambda without a capture.
    static int seenFormat = -1;
    frameworkHooks().openStructureDocument = [](const QString&, const QByteArray& text, int format) {
        seenText = text;
        seenFormat = format;
        return true;
    };
    // A RoutedWindow, because it has run connectActions and has its recent-file entries; the menu
    // of a plain TWindow is empty.
    RoutedWindow w;
    const QString path = QString(QUARVEX_TEST_DATA_DIR) + "/broken.dat"; // "dat" reads as a native file
    w.openStructureFile(path);
    EXPECT_EQ(seenFormat, 0);
    EXPECT_TRUE(seenText.startsWith("Not a structure"));
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    const QList<QAction*> recent = w.findChild<QMenu*>("menuOpen_Recent")->actions();
    EXPECT_TRUE(recent[0]->isVisible());
    // The entry shows its number as the access key and the file name without the directory. The
    // directory is stored apart, under the key checked next.
    EXPECT_EQ(recent[0]->text(), "&1 broken.dat");
    EXPECT_EQ(QSettings().value("structurefile/opendirectory").toString(), QString(QUARVEX_TEST_DATA_DIR));
}

} // namespace
