// The screen's side of what the cross-section and interface models ask
// beyond their windows: view sizes, the add-atom tool's element, the
// number-of-slices dialog, the bonds dialog and unit-cell crystal windows.

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "ui/frame/tool_window.h"
#include "ui/app/view_hooks.h"
#include "ui/frame/window_list.h"
#include "core/object_owner.h"
#include "core/user_interaction.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/crystal_object.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/dialogs/atom_info_dialog.h"
#include "ui/dialogs/bonds_dialog.h"
#include "ui/dialogs/choose_unit_cell_content_dialog.h"
#include "ui/dialogs/site_browser.h"
#include "ui/dialogs/number_of_slices_dialog.h"

namespace {

// Answers the models' questions from the program-wide tool state and from dialogs. It holds no
// state of its own, so one instance serves all documents, and a dialog that must outlive a call is
// kept in the crystal object.
class WindowSlabViews : public SlabViews
{
public:
    QSize viewSize(TObjectOwner* owner) override
    {
        // A null owner, or one without a widget, gives 0 x 0, so callers must be ready for an
        // empty size.
        QWidget* widget = owner ? owner->ownerWidget() : nullptr;
        return widget ? QSize(widget->width(), widget->height()) : QSize(0, 0);
    }

    // The element picked for adding atoms counts only while the add-atom tool is current; under
    // another tool the answer is fixed at 29.
    int addedAtomElement() override { return currentTool() == kAddAtomTool ? gAddAtomElement : 29; }

    bool askNumberOfSlices(float thickness, int* numSlices, QWidget* parent) override
    {
        // The leading :: picks the free function; without it the call would find this method again
        // and recurse without end.
        return ::askNumberOfSlices(thickness, numSlices, parent);
    }

    bool editAtom(AtomSite& atom, QWidget* parent, const QString& title, const QString& coordinateTitle) override
    {
        TAtomInfoDialog dialog(&atom, parent);
        dialog.setWindowTitle(title);
        dialog.setCoordinateTitle(coordinateTitle);
        dialog.move(QCursor::pos());
        // True needs both a result of 1 and a recorded edit, so confirming an unchanged atom
        // reports false.
        return userInteraction().runDialog(&dialog) == 1 && dialog.wasEdited;
    }

    bool cellTakesAllLayers(QWidget* parent) override
    {
        TChooseUnitCellContentDialog dialog(parent);
        userInteraction().runDialog(&dialog);
        return dialog.includeAllLayers();
    }

    void updateSiteBrowser(TCrystalObject& object) override
    {
        if (object.siteBrowser)
            object.siteBrowser->update();
    }

    void setCurrentTool(int id) override { ::setCurrentTool(id); }

    void beep() override { QApplication::beep(); }

    void showBondsDialog(TCrystalObject& object, QWidget* parent) override
    {
        // The dialog is created on the first request and reused afterwards, so parent matters only
        // in that first call.
        if (!object.bondsDialog)
            object.bondsDialog = new TBondsDialog(&object, parent);
        object.bondsDialog->show();
        object.bondsDialog->activateWindow();
        object.bondsDialog->raise();
    }

    void openCrystalWindow(TCrystal* crystal, const QString& title, bool advanced) override
    {
        TCrystalWindow* window = advanced ? new TAdvancedCrystalWindow(crystal, QString())
                                          : new TCrystalWindow(crystal, QString());
        window->setWindowColor(2);
        window->setWindowTitle(title);
        window->show();
        addToWindowsMenus(window);
    }
};

} // namespace

void installSlabViews()
{
    // Being static, the object lasts until the program ends, so the pointer handed over stays
    // valid; a repeated call installs the same object.
    static WindowSlabViews views;
    setSlabViews(&views);
}
