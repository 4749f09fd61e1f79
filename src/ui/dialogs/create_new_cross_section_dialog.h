#pragma once

// TCreateNewCrossSectionDialog: the geometry of a cross-section (zone axis
// as a direction or a plane normal, width, height and depth) edited on the
// caller's CrossSectionParameters. While the user types it shows the repeat
// distance L along the zone axis and n x L. The caller calls saveParameters
// after exec() returned 1.

#include <QDialog>
#include <cstdint>

#include "model/crosssection/cross_section_parameters.h"

namespace Ui {
class TCreateNewCrossSectionDialog;
}

class TCreateNewCrossSectionDialog : public QDialog
{
    Q_OBJECT

public:
    TCreateNewCrossSectionDialog(CrossSectionParameters* parameters, QWidget* parent);
    ~TCreateNewCrossSectionDialog() override;

    // Copies the form into the record.
    void saveParameters();

    CrossSectionParameters* parameters = nullptr;

public slots:
    void setZoneAxisLength();
    void setIntegralLength();
    // Refuses, with a message and the dialog left open, a zero zone axis,
    // a width or height (and, for a fixed depth, a depth) outside 1 to
    // 10000 A, an n outside 1 to 1000, and a slab whose atoms do not fit in
    // memory (the memory message; nothing is built).
    void accept() override;

private:
    // The form into a record, as saveParameters stores it.
    void readForm(CrossSectionParameters& p) const;
    // The repeat distance of the typed zone axis; false (nothing shown) while
    // all three indices are 0.
    bool typedRepeatDistance(double* length) const;
    // Both labels for a repeat distance and n; the n-times depth is kept
    // unrounded for the record.
    void showLengths(double length, int n);
    // The index row and the n-times choice named for a zone axis or a plane
    // normal, and the note that a plane normal along no lattice vector gives
    // the slab no repeat (the dialog grows to show it).
    void showDirectionKind();

    Ui::TCreateNewCrossSectionDialog* form;
    class QLabel* noRepeatNote = nullptr;
    // n x the repeat distance last shown, as computed: the label rounds it
    // to two decimals, which would move the far face of the slab.
    double integralLength = 0.0;
};
