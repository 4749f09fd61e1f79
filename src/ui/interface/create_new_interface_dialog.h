#pragma once

// TCreateNewInterfaceDialog: the crystals, the orientation relationship, the
// interface plane, the zone axis and the display size of a new interface,
// written into the caller's InterfaceParameters. Both lists offer the crystal
// windows open when the dialog was made, oldest first, and propose the
// crystal of the window it was opened from (its parent). Directions and the
// zone axis of a crystal with hexagonal axes may be typed in four indices
// (u, v, w with t = -(u + v) derived); OK stores them in three.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>

#include "model/interface/interface_records.h"

class TCrystal;
class TCrystalWindow;
class TInterface;

class TCreateNewInterfaceDialog : public QDialog
{
    Q_OBJECT

public:
    TCreateNewInterfaceDialog(InterfaceParameters* parameters, QWidget* parent);
    ~TCreateNewInterfaceDialog() override;

    InterfaceParameters* parameters = nullptr; // the caller's
    TCrystal* crystalA = nullptr;              // of the chosen windows, not owned
    TCrystal* crystalB = nullptr;
    // The interface OK built (of copies of the two crystals); null until then.
    std::unique_ptr<TInterface> built;

public slots:
    void crystalASelected(int index);
    void crystalBSelected(int index);
    void crystalADirectionUEdited(const QString& text);
    void crystalADirectionVEdited(const QString& text);
    void crystalBDirectionUEdited(const QString& text);
    void crystalBDirectionVEdited(const QString& text);
    void zoneAxisUEdited(const QString& text);
    void zoneAxisVEdited(const QString& text);
    void use4IndexNotationForA(bool checked);
    void use4IndexNotationForB(bool checked);
    void use4IndexNotationForZone(bool checked);
    void zoneAxisIsRelativeToAClicked(bool checked);
    void zoneAxisIsRelativeToBClicked(bool checked);
    // Reads the whole form into the record and builds the interface; stays
    // open, after a message, for a display width or height outside 1 to
    // 10000 A, when the two crystals disagree on the angle between plane and
    // direction, when the orientation gives no bicrystal (indices all zero,
    // an interface normal along the zone axis), or when the build is
    // refused (its atoms do not fit in memory).
    void accept() override;

private:
    struct Form;
    TCrystal* crystalOfEntry(int index) const;
    void showCrystalNames(bool forA);
    // A row's 4 Index box for its crystal (hexagonal axes only), its t box
    // and the t heading as the ticks say.
    void showFourIndexFields(bool forA);

    QList<QPointer<TCrystalWindow>> windows; // entry i of either list is window i
    Form* form;
};

// The New Interface command with at least one crystal window open: the
// dialog on a fresh record, proposing the crystal of the parent's window
// when that is a crystal window, and, on OK, the interface it built of
// copies of the chosen crystals; null after Cancel.
std::unique_ptr<TInterface> createInterfaceFromDialog(QWidget* parent);
