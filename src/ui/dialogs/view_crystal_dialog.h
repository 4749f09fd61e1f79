#pragma once

// TViewCrystalDialog, "View Crystal Unit Cell": how a crystal window shows
// its crystal. It edits the window's ViewCrystalSettings (never the crystal):
// the cells shown along a, b and c, the viewing direction given as a
// direction [uvw] or as the normal of a plane (hkl), in three-index or, for
// crystals on hexagonal axes, four-index notation, and an optional view
// plane with the atoms inside or outside it hidden.
//
// The notation and kind buttons write into the record while the dialog
// runs, so a cancelled dialog still leaves the record in the notation
// chosen; the caller calls saveSettings after OK for everything else.

#include <QDialog>

#include "core/geometry.h"

struct ViewCrystalSettings;

namespace Ui {
class TViewCrystalDialog;
}

// Three-index to four-index (x, y, z, w) as whole numbers, by the rule of
// the kind of indices the view is given in: a direction [uvw] by the
// direction rule (U, V, W, T), plane indices (hkl) by the plane rule (hkil),
// i = -(h + k). Reading (1 0 -1 0) by the direction rule would turn the plane
// into (210) and the view by 19 degrees on a wurtzite cell. A result that
// does not reduce to integers (e.g. 4/3, -2/3, -2/3, 1 for [201]) is scaled
// to the smallest whole numbers (4, -2, -2, 3), since the fields hold whole
// indices.
void toWholeFourIndices(const Vector4& three, bool planeIndices, Vector4& out);
void toThreeIndices(const Vector4& four, bool planeIndices, Vector4& out);

class TViewCrystalDialog : public QDialog
{
    Q_OBJECT

public:
    // settings: not owned; the caller's record.
    TViewCrystalDialog(ViewCrystalSettings* settings, QWidget* parent);
    ~TViewCrystalDialog() override;

    // Copies the form into the record (after exec() returned Accepted). The
    // plane fields are written only when the plane is shown.
    void saveSettings();

public slots:
    // Every count and index shown must be a whole number in its validator's
    // range (a box can still be emptied); a refusal names the box.
    void accept() override;
    void on_viewDirectionHKL_toggled(bool on);
    void on_viewDirectionUVW_toggled(bool on);
    // Four-index notation: T = -(U + V) follows every change of U or V.
    void zoneAxisChanged(const QString& text);
    void hexagonalIndiciesToggle(bool on);
    void threeIndexIndiciesToggle(bool on);
    // Typing a plane index turns the plane on.
    void planeIndiciesEdited(const QString& text);

private:
    void setLabels();
    void showFourIndexFields();
    void showThreeIndexFields();

    ViewCrystalSettings* settings = nullptr;
    bool loaded = false;
    Ui::TViewCrystalDialog* form;
};
