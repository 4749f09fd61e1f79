/*
 * Edits the settings for displacing atoms at random: the largest shift, the number of attempts and
 * the minimum distances, either one for all atoms or one for each listed pair of elements. The
 * constructor fills the form from parameters and accept writes them back, so cancelling changes
 * nothing. In between, the text lines of bondList are the working copy of the pairs: Add and
 * Modify write them, a click loads one for editing, and parsePairLine turns them into values
 * again. parameters must not be null and must outlive the dialog; object may be null.
 */
#include "ui/dialogs/randomize_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <cstdio>

#include "model/crystal/crystal_object.h"
#include "model/crystal/element_table.h"
#include "ui/frame/number_fields.h"
#include "ui_randomize_dialog.h"

namespace {

// Angstroms: an atom moved farther than this leaves its neighbours behind,
// and no two atoms of a solid keep more than this apart.
constexpr double kLargestAmplitude = 100.0;
constexpr double kLargestDistance = 10.0;
// Each attempt looks at the atoms near the candidate; with this many tries
// for every atom, a distance no position can keep ends within seconds even
// in a slab of a hundred thousand atoms.
constexpr int kMostAttempts = 1000;

NumberRange amplitudeRange()
{
    return numberFromTo(0.0, kLargestAmplitude);
}

NumberRange distanceRange()
{
    return numberFromTo(0.0, kLargestDistance);
}

} // namespace

// Each symbol is cut or padded to two characters: C and Si at 1.5 give "C  - Si : 1.500".
// parsePairLine skips the padding, so the symbols come back without it.
QString formatPairLine(const QString& first, const QString& second, double distance)
{
    const QByteArray a = first.toLatin1();
    const QByteArray b = second.toLatin1();
    return QString::asprintf("%-2.2s - %-2.2s : %.3f", a.constData(), b.constData(), distance);
}

QString formatRecordPairLine(const AtomPairDistance& pair)
{
    return QString::asprintf("%s - %s : %f", pair.firstSymbol, pair.secondSymbol, pair.distance);
}

// On failure the symbols in pair may already be overwritten, while its distance is stored only
// when all three parts were read.
bool parsePairLine(const QString& line, AtomPairDistance& pair)
{
    const QByteArray text = line.toLatin1();
    float distance = 0.0f;
    // The symbol fields hold seven characters and the terminating zero.
    if (std::sscanf(text.constData(), "%7s - %7s : %f", pair.firstSymbol, pair.secondSymbol, &distance) != 3)
        return false;
    pair.distance = distance;
    return true;
}

TRandomizeDialog::TRandomizeDialog(TCrystalObject* object, RandomizeParameters* parameters, QWidget* parent)
    : QDialog(parent), object(object), parameters(parameters), form(new Ui::TRandomizeDialog)
{
    form->setupUi(this);
    form->maxDisplacementAmplitude->setText(QString::number(parameters->maxDisplacementAmplitude, 'g', 6));
    form->commonDistance->setText(QString::number(parameters->commonDistance, 'g', 6));
    form->distance->setText(QString::number(parameters->commonDistance, 'g', 6));
    // accept compares the field with this text to tell an edited distance from an untouched one.
    distanceOnOpening = form->distance->text();
    // Add and Modify take an empty distance as 2 Å: the field says so.
    form->distance->setPlaceholderText(QStringLiteral("2.000"));
    form->maxAttempts->setText(QString::number(parameters->maxAttempts));
    (parameters->useCommonDistance ? form->useCommonDistance : form->useSpecifiedDistances)->setChecked(true);
    (parameters->randomizeInsideSelection ? form->randomizeInsideSelection : form->randomizeOutsideSelection)
        ->setChecked(true);
    // Without a selection both choices are greyed, but the stored one stays checked and accept
    // reads it back unchanged.
    form->randomizeInsideSelection->setEnabled(parameters->selectionAvailable);
    form->randomizeOutsideSelection->setEnabled(parameters->selectionAvailable);

    connect(form->firstAtom, &QListWidget::itemClicked, this, &TRandomizeDialog::selectFirstAtom);
    connect(form->secondAtom, &QListWidget::itemClicked, this, &TRandomizeDialog::selectSecondAtom);
    connect(form->bondList, &QListWidget::itemClicked, this, &TRandomizeDialog::selectBond);
    connect(form->addBond, &QPushButton::clicked, this, &TRandomizeDialog::doAddBond);
    connect(form->deleteBond, &QPushButton::clicked, this, &TRandomizeDialog::doDeleteBond);
    connect(form->modifyBond, &QPushButton::clicked, this, &TRandomizeDialog::doModifyBond);
    form->addBond->setEnabled(false);
    form->deleteBond->setEnabled(false);
    form->modifyBond->setEnabled(false);

    QStringList symbols;
    // A null object or a missing array counts as no elements and leaves both lists empty.
    const int types = object && object->elementAtomicNumbers ? object->elementTypeCount : 0;
    for (int i = 0; i < types; ++i) {
        const QString symbol = QString::fromLatin1(elementSymbolOf(object->elementAtomicNumbers[i]));
        if (!symbol.isEmpty() && !symbols.contains(symbol))
            symbols << symbol;
    }
    // Both lists must hold the same symbols in the same order, because selectBond applies a row
    // found in firstAtom to secondAtom.
    form->firstAtom->addItems(symbols);
    form->secondAtom->addItems(symbols);
    for (auto* node = parameters->pairDistances.first; node; node = node->next)
        form->bondList->addItem(formatRecordPairLine(*node->item));
}

TRandomizeDialog::~TRandomizeDialog()
{
    delete form;
}

// Serves both lists: row and clicked point to the members of the clicked list, and otherClicked is
// the flag of the other one. The first click in one list therefore leaves Add disabled, and the
// first in the other enables it.
void TRandomizeDialog::noteElementClick(QListWidget* list, QListWidgetItem* item, int* row, bool* clicked,
                                        bool otherClicked)
{
    list->setCurrentItem(item);
    if (list->currentRow() < 0)
        return;
    *row = list->currentRow();
    *clicked = true;
    // "Add" needs an element from each list, clicked in either order.
    if (otherClicked)
        form->addBond->setEnabled(true);
}

void TRandomizeDialog::selectFirstAtom(QListWidgetItem* item)
{
    noteElementClick(form->firstAtom, item, &firstRow, &firstClicked, secondClicked);
}

void TRandomizeDialog::selectSecondAtom(QListWidgetItem* item)
{
    noteElementClick(form->secondAtom, item, &secondRow, &secondClicked, firstClicked);
}

// An empty field counts as 2; no value means that checkedField refused the text, and the callers
// then leave the list of pairs alone.
std::optional<double> TRandomizeDialog::typedDistance() const
{
    const QString text = form->distance->text();
    if (text.trimmed().isEmpty())
        return 2.0;
    return checkedField(form->distance, QStringLiteral("Distance[Å]"), distanceRange());
}

void TRandomizeDialog::doAddBond()
{
    // item gives null for a row outside the list, which ends the call before any text is read.
    const QListWidgetItem* first = form->firstAtom->item(firstRow);
    const QListWidgetItem* second = form->secondAtom->item(secondRow);
    if (!first || !second)
        return;
    if (const std::optional<double> distance = typedDistance())
        form->bondList->addItem(formatPairLine(first->text(), second->text(), *distance));
}

// Loads the clicked line into the distance field and selects its two elements, so that Modify can
// start from them. A line that does not parse changes nothing.
void TRandomizeDialog::selectBond(QListWidgetItem* item)
{
    AtomPairDistance pair;
    if (!item || !parsePairLine(item->text(), pair))
        return;
    form->distance->setText(QString::asprintf("%.3f", pair.distance));
    const QString first = QString::fromLatin1(pair.firstSymbol);
    const QString second = QString::fromLatin1(pair.secondSymbol);
    // setCurrentRow emits no itemClicked, so firstRow and secondRow keep the rows last clicked,
    // which Add uses, while Modify reads the selection made here.
    for (int i = 0; i < form->firstAtom->count(); ++i) {
        const QString symbol = form->firstAtom->item(i)->text();
        if (symbol == first)
            form->firstAtom->setCurrentRow(i);
        if (symbol == second)
            form->secondAtom->setCurrentRow(i);
    }
    form->modifyBond->setEnabled(true);
    form->deleteBond->setEnabled(true);
}

void TRandomizeDialog::doDeleteBond()
{
    // Deleting a QListWidgetItem also takes it out of its list; with nothing selected this does
    // nothing.
    qDeleteAll(form->bondList->selectedItems());
}

// Needs a selected row in all three lists and rewrites the line in place, so the order of the
// pairs is kept.
void TRandomizeDialog::doModifyBond()
{
    const QList<QListWidgetItem*> firsts = form->firstAtom->selectedItems();
    const QList<QListWidgetItem*> seconds = form->secondAtom->selectedItems();
    const QList<QListWidgetItem*> lines = form->bondList->selectedItems();
    if (firsts.isEmpty() || seconds.isEmpty() || lines.isEmpty())
        return;
    if (const std::optional<double> distance = typedDistance())
        lines.first()->setText(formatPairLine(firsts.first()->text(), seconds.first()->text(), *distance));
}

void TRandomizeDialog::accept()
{
    // Judged before anything is written: a refused value leaves the record,
    // and so the values later commands use, as they were.
    const std::optional<double> amplitude = checkedField(
        form->maxDisplacementAmplitude, QStringLiteral("Maximum Random Displacement Amplitude [Å]"), amplitudeRange());
    if (!amplitude)
        return;
    const std::optional<double> attempts = checkedField(
        form->maxAttempts, QStringLiteral("Maximum Attempts to find appropriate displacement"),
        wholeFromTo(0, kMostAttempts));
    if (!attempts)
        return;
    const std::optional<double> common = checkedField(
        form->commonDistance, QStringLiteral("Use Common Minimum Distance between atoms [Å]"), distanceRange());
    if (!common)
        return;
    // The pair distance is checked only if it was edited and is not empty. Its value is not stored
    // from here: it reaches the pairs through Add or Modify alone.
    if (form->distance->text() != distanceOnOpening && !form->distance->text().trimmed().isEmpty()
        && !typedDistance())
        return;
    RandomizeParameters& p = *parameters;
    p.maxDisplacementAmplitude = *amplitude;
    p.maxAttempts = static_cast<int32_t>(*attempts);
    p.commonDistance = *common;
    p.useCommonDistance = form->useCommonDistance->isChecked();
    p.randomizeInsideSelection = form->randomizeInsideSelection->isChecked();
    // With the common distance chosen, the stored pairs are left as they were, ready for a later
    // opening.
    if (!p.useCommonDistance) {
        if (form->bondList->count() > 0) {
            // The pairs are rebuilt from the text of the lines, so a distance keeps only its
            // printed decimals: 1.23456 typed for Add is listed and stored as 1.235. The old pairs
            // go first, or each OK would append the whole list again.
            p.pairDistances.clear();
            for (int i = 0; i < form->bondList->count(); ++i) {
                // A line that does not parse yields no entry, and its new pair is deleted at once.
                auto* pair = new AtomPairDistance;
                if (parsePairLine(form->bondList->item(i)->text(), *pair))
                    p.pairDistances.append(pair);
                else
                    delete pair;
            }
        } else {
            // Specified distances with an empty list fall back to the common distance, and the
            // stored pairs are not cleared.
            p.useCommonDistance = true;
        }
    }
    QDialog::accept();
}
