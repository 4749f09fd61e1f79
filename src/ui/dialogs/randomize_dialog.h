#pragma once

// TRandomizeDialog: the options with which the atoms of a cross-section or
// an interface are displaced at random, edited on the caller's
// RandomizeParameters record (nothing is written before OK).
//
// RandomizeParameters is the dialog's record; the crystal model's
// RandomizeSettings (crystal/randomize_settings.h) is what the randomize
// operations read. The windows copy the accepted scalars from one into the
// other.

#include <QDialog>
#include <cstdint>
#include <optional>

#include "model/crystal/linked_list.h"

class QListWidget;
class QListWidgetItem;
class TCrystalObject;

namespace Ui {
class TRandomizeDialog;
}

// The smallest distance two elements keep after randomizing.
struct AtomPairDistance {
    char firstSymbol[8] = {};
    char secondSymbol[8] = {};
    double distance = 0.0; // angstroms
};

struct RandomizeParameters {
    RandomizeParameters() = default;
    RandomizeParameters(const RandomizeParameters&) = delete;
    RandomizeParameters& operator=(const RandomizeParameters&) = delete;

    double maxDisplacementAmplitude = 0.5; // angstroms
    int32_t maxAttempts = 10;
    double commonDistance = 1.25; // angstroms
    bool useCommonDistance = true;
    bool selectionAvailable = false; // set by the caller; enables inside/outside
    bool randomizeInsideSelection = true;
    TLinkedList<AtomPairDistance> pairDistances; // owned
};

// The three forms of a pair line: as the dialog writes new and changed lines
// ("%-2.2s - %-2.2s : %.3f"), as it lists the record's pairs ("%s - %s : %f"),
// and read back ("%s - %s : %f"; false when the line does not have that form).
QString formatPairLine(const QString& first, const QString& second, double distance);
QString formatRecordPairLine(const AtomPairDistance& pair);
bool parsePairLine(const QString& line, AtomPairDistance& pair);

class TRandomizeDialog : public QDialog
{
    Q_OBJECT

public:
    TRandomizeDialog(TCrystalObject* object, RandomizeParameters* parameters, QWidget* parent);
    ~TRandomizeDialog() override;

    TCrystalObject* object = nullptr;
    RandomizeParameters* parameters = nullptr;
    int firstRow = -1;
    int secondRow = -1;
    bool firstClicked = false;
    bool secondClicked = false;

public slots:
    void accept() override;
    void selectFirstAtom(QListWidgetItem* item);
    void selectSecondAtom(QListWidgetItem* item);
    void selectBond(QListWidgetItem* item);
    void doAddBond();
    void doDeleteBond();
    void doModifyBond();

private:
    void noteElementClick(QListWidget* list, QListWidgetItem* item, int* row, bool* clicked, bool otherClicked);
    // The distance field: 2.0 when empty; nothing, after a message naming
    // the field, when it holds no distance.
    std::optional<double> typedDistance() const;
    // What the distance field showed on opening (not judged again on OK).
    QString distanceOnOpening;

    Ui::TRandomizeDialog* form;
};
