// The windows, dialogs and menus that crystal objects and their annotations
// open, installed for them at start-up.

#include "ui/app/view_hooks.h"

#include "model/annotations/line_connect.h"
#include "model/annotations/line_trace.h"
#include "ui/frame/window_list.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_views.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/dialogs/atom_info_dialog.h"
#include "ui/dialogs/bonds_dialog.h"
#include "ui/dialogs/group_dialog.h"
#include "ui/dialogs/number_of_slices_dialog.h"
#include "ui/dialogs/site_browser.h"
#include "ui/image/graph_window.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>

namespace {

// Without an owner the result is null, so a dialog built with it becomes a top-level window that
// no Qt parent will delete.
QWidget* parentWidgetOf(TObjectOwner* owner)
{
    return owner ? owner->ownerWidget() : nullptr;
}

// Holds no state of its own: each override works on the object passed in and on the window
// pointers stored in that object. A null siteBrowser, bondsDialog or graphWindow means that no
// such window has been made yet.
class WindowedCrystalViews : public CrystalViews
{
public:
    // The leading :: is needed, as without it the name would resolve to this member and the call
    // would recurse without end.
    void openCrystalWindow(TCrystal* crystal) override { ::openCrystalWindow(crystal); }

    void showSiteBrowser(TCrystalObject& object) override
    {
        // Built on the first request and kept in the object, so a later call brings back the same
        // browser instead of opening a second one.
        if (!object.siteBrowser)
            object.siteBrowser = new TSiteBrowser(&object, parentWidgetOf(object.window));
        object.siteBrowser->show();
        object.siteBrowser->activateWindow();
        object.siteBrowser->raise();
    }

    void showBondsDialog(TCrystalObject& object) override
    {
        if (!object.bondsDialog)
            object.bondsDialog = new TBondsDialog(&object, parentWidgetOf(object.window));
        object.bondsDialog->show();
        object.bondsDialog->activateWindow();
        object.bondsDialog->raise();
    }

    // Both pointers are cleared first: the object never points at an editor
    // being destroyed, nor the editor at an object.
    void deleteSiteBrowser(TCrystalObject& object) override
    {
        TSiteBrowser* browser = object.siteBrowser;
        object.siteBrowser = nullptr;
        if (browser)
            browser->object = nullptr;
        // Deleting null does nothing, so an object that has no browser passes straight through.
        delete browser;
    }

    void deleteBondsDialog(TCrystalObject& object) override
    {
        TBondsDialog* dialog = object.bondsDialog;
        object.bondsDialog = nullptr;
        if (dialog)
            dialog->object = nullptr;
        delete dialog;
    }

    void renewSiteBrowser(TCrystalObject& object, bool activate) override
    {
        // Swaps an open browser for one newly built from the object. A hidden browser is only
        // deleted, and the next showSiteBrowser then finds a null pointer and builds a new one.
        TSiteBrowser* old = object.siteBrowser;
        if (!old)
            return;
        object.siteBrowser = nullptr;
        // Visibility and geometry have to be read before the delete, since the new browser takes
        // its place on screen from them.
        const bool visible = old->isVisible();
        const QRect geometry = old->geometry();
        delete old;
        if (!visible)
            return;
        auto* browser = new TSiteBrowser(&object, parentWidgetOf(object.window));
        object.siteBrowser = browser;
        browser->setGeometry(geometry);
        browser->show();
        browser->raise();
        // With activate false the new browser is raised but does not ask for the keyboard focus.
        if (activate)
            browser->activateWindow();
    }

    void updateSiteBrowser(TCrystalObject& object) override
    {
        if (object.siteBrowser)
            object.siteBrowser->update();
    }

    bool askNumberOfSlices(float thickness, int* sliceCount, QWidget* parent) override
    {
        return ::askNumberOfSlices(thickness, sliceCount, parent);
    }

    bool editAtomInfo(AtomSite* atom, QWidget* parent) override
    {
        TAtomInfoDialog dialog(atom, parent);
        dialog.setWindowTitle(QStringLiteral("Crystal Atom Info"));
        dialog.move(QCursor::pos());
        // True needs both an accepted dialog and a real edit, so pressing OK on unchanged values
        // reports false, just as cancelling does.
        return userInteraction().runDialog(&dialog) == QDialog::Accepted && dialog.wasEdited;
    }

    bool askTagGroup(int proposedNumber, QWidget* parent, int& number, bool& useColor, ColorRGB& color) override
    {
        TGroupDialog dialog(proposedNumber, parent);
        // On cancel the three output arguments are left untouched, so the caller must test the
        // result before reading them.
        if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
            return false;
        number = dialog.groupNumber;
        useColor = dialog.useColor;
        color = toColorRGB(dialog.groupColor);
        return true;
    }

    void runConnectorOptionsMenu(TLineConnect& connector, QContextMenuEvent* event) override
    {
        QMenu menu;
        connector.fillOptionsMenu(menu);
        // exec blocks until the menu closes and returns null if it is dismissed, so
        // applyOptionsChoice must be ready for a null choice. Without an event the menu opens at
        // the global point (0, 0).
        connector.applyOptionsChoice(menu.exec(event ? event->globalPos() : QPoint()));
    }

    void showLineTraceProfile(TLineTrace& trace) override
    {
        // A trace that already has a graph window has it pointed at the trace again. Only a new
        // window needs showing and entering in the Windows menus, so it is listed there once.
        if (trace.graphWindow) {
            trace.graphWindow->setLineTrace(&trace);
        } else {
            trace.graphWindow = new TGraphWindow(&trace, nullptr);
            trace.graphWindow->show();
            addToWindowsMenus(trace.graphWindow);
        }
        trace.graphWindow->update();
    }

    void releaseLineTraceGraph(TLineTrace& trace) override
    {
        // The window may have been given another trace in the meantime, and then its link belongs
        // to that trace and must stay. The window itself is not closed here.
        if (trace.graphWindow && trace.graphWindow->lineTrace == &trace)
            trace.graphWindow->lineTrace = nullptr;
    }

    void drawCrystalGL(TCrystal& crystal) override { crystal.drawGL(nullptr); }
    void drawCrystalBondsGL(TCrystal& crystal) override { crystal.drawBallAndStickBondsGL(); }
};

} // namespace

void installCrystalViews()
{
    // A function-local static is built on the first call and lives until the program exits, so the
    // pointer handed to setCrystalViews stays valid after this function returns.
    static WindowedCrystalViews views;
    setCrystalViews(&views);
}
