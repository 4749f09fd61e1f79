// The diffraction windows' side of what patterns ask of the screen: which
// window shows a pattern, its information line, rectangle and title, the
// progress of a short structure-factor computation, the open crystal windows'
// crystals and the options dialogs.

#include <QPointer>

#include "ui/app/view_hooks.h"
#include "ui/frame/window.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "model/diffraction/diffraction_views.h"
#include "ui/diffraction/kcbed_pattern_options_dialog.h"
#include "ui/diffraction/matrix_precipitate_dialog.h"
#include "model/diffraction/matrix_precipitate_diffraction_pattern.h"
#include "ui/diffraction/pattern_dialog_support.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/diffraction/reciprocal_pattern_options_dialog.h"
#include "ui/diffraction/ring_pattern_options_dialog.h"
#include "ui/diffraction/sad_pattern_options_dialog.h"

namespace {

// A null owner gives a null parent, and a dialog made with it is then a top-level window.
QWidget* parentOf(TObjectOwner* owner)
{
    return owner ? owner->ownerWidget() : nullptr;
}

// Percentages on the window's information line, only while the window lives.
class WindowPatternProgress : public PatternProgress
{
public:
    explicit WindowPatternProgress(TWindow* window) : window_(window) {}

    void showInfo(const char* text) override
    {
        // The QPointer turns null by itself when the window is destroyed, so a computation that
        // outlives its window reports to nobody instead of using a dead pointer.
        if (window_)
            window_->showInfo(text);
    }

private:
    QPointer<TWindow> window_;
};

// Patterns know their owner only as a TObjectOwner. The methods here find out with a dynamic_cast
// or ownerWidget() whether a window stands behind it, and return an empty result when none does.
class WindowDiffractionViews : public DiffractionViews
{
public:
    PatternHost hostOf(TObjectOwner* owner) override
    {
        // The cast gives null both for a null owner and for an owner that is no window, so one
        // test covers the two cases.
        auto* window = dynamic_cast<TWindow*>(owner);
        if (!window)
            return PatternHost::None;
        if (window->kind == kCrystalWindowKind)
            return PatternHost::CrystalWindow;
        if (window->kind == kInterfaceWindowKind)
            return PatternHost::InterfaceWindow;
        if (window->kind == kDiffractionWindowKind)
            return PatternHost::DiffractionWindow;
        return PatternHost::OtherWindow;
    }

    void showInfo(TObjectOwner* owner, const char* text) override
    {
        if (auto* window = dynamic_cast<TWindow*>(owner))
            window->showInfo(text);
    }

    QRect viewRect(TObjectOwner* owner) override
    {
        QWidget* widget = parentOf(owner);
        // Without a widget the rectangle is null, which the caller has to expect before it divides
        // by a width or height.
        return widget ? widget->rect() : QRect();
    }

    QString viewTitle(TObjectOwner* owner) override
    {
        QWidget* widget = parentOf(owner);
        return widget ? widget->windowTitle() : QString();
    }

    std::unique_ptr<PatternProgress> beginProgress(TObjectOwner* owner) override
    {
        auto* window = dynamic_cast<TWindow*>(owner);
        // No window means no progress object, so callers must be ready for null.
        if (!window)
            return nullptr;
        return std::make_unique<WindowPatternProgress>(window);
    }

    TCrystal* copyOfWindowCrystal(const QString& title) override
    {
        // The first open window whose title matches exactly and which holds a crystal is taken;
        // with equal titles the order of the list decides. The result is a new crystal that the
        // caller must delete, independent of later changes in the window.
        for (TCrystalWindow* w : gCrystalWindowList)
            if (w && w->crystal && w->windowTitle() == title)
                return new TCrystal(*w->crystal);
        return nullptr;
    }

    void editPatternOptions(TRecipLattice& lattice, TObjectOwner* owner) override
    {
        QWidget* parent = parentOf(owner);
        // Stays null for a kind without an options dialog, and nothing is run then.
        QDialog* dialog = nullptr;
        switch (lattice.kind) {
        case kSADPattern: dialog = new TSADPatternOptionsDialog(&lattice, parent); break;
        case kRingPattern: dialog = new TRingPatternOptionsDialog(&lattice, parent); break;
        case kKinematicalCBEDPattern: dialog = new TKCBEDPatternOptionsDialog(&lattice, parent); break;
        }
        if (dialog)
            runOwnedDialog(dialog);
    }

    void editReciprocalLatticeSettings(TRecipLattice& lattice, TObjectOwner* owner, bool titled) override
    {
        auto* dialog = new TReciprocalPatternOptionsDialog(&lattice, parentOf(owner));
        if (titled) {
            QString title = QStringLiteral("Settings for Reciprocal Lattice");
            // The crystal's name is added only when there is a crystal and its name is not empty,
            // so the title does not end in a bare "of".
            if (lattice.crystal && lattice.crystal->name[0])
                title += QStringLiteral(" of ") + lattice.crystal->nameText();
            dialog->setWindowTitle(title);
        }
        runOwnedDialog(dialog);
    }

    bool editMatrixPrecipitateParameters(TMatrixPrecipitateDiffractionPattern& pattern) override
    {
        auto* dialog = new TMatrixPrecipitateDialog(&pattern, parentOf(pattern.window));
        // The dialog can be destroyed while it runs, for example together with its parent window.
        // The guard is then null, changed counts as false, and deleting the null pointer does
        // nothing.
        QPointer<TMatrixPrecipitateDialog> guard(dialog);
        const int result = userInteraction().runDialog(dialog);
        const bool changed = guard && guard->changed;
        delete guard.data();
        // True needs both OK and a real change, so confirming an untouched dialog does not count
        // as an edit.
        return result == QDialog::Accepted && changed;
    }
};

} // namespace

void installDiffractionViews()
{
    // Static because only its address is handed over: the object has to live as long as patterns
    // may ask for it.
    static WindowDiffractionViews views;
    setDiffractionViews(&views);
}
