/*
 * Runs the particle commands from dialog to build. Each command opens a modal dialog on a record
 * that outlives it, and builds the particle from that record only if the dialog was accepted. The
 * shared base dialog fills its form from the record, and its accept() checks the fields one after
 * another before writing anything back. The limit on shells and the memory check both go through
 * the dialog's atomCount function, which has to match the particle that will be built.
 */
#include "ui/nano/particle_dialogs.h"

#include "ui_particle_dialogs.h"

#include <QByteArray>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "ui/frame/log_window.h"
#include "core/user_interaction.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/element_table.h"
#include "ui/nano/dialog_numbers.h"
#include "model/nano/icosahedral_particles.h"
#include "ui/frame/number_fields.h"

namespace {

// Angstroms: a nearest-neighbour distance shorter than the smallest atom,
// or longer than any bond.
constexpr double kShortestBond = 0.5;
constexpr double kLongestBond = 10.0;

// The most shells whose atoms stay within what a particle may have.
int mostShells(ParticleAtomCount atomCount)
{
    // One shell is the floor and is not itself tested. The loop ends only because counts grow with
    // the shells: with counts of 13, 55 and 147 and a limit of 100, it would stop at 2. Counts are
    // compared as doubles, so a huge one cannot overflow an int.
    int shells = 1;
    while (atomCount(shells + 1) <= static_cast<double>(kMaxParticleAtoms))
        ++shells;
    return shells;
}

} // namespace

TParticleParametersDialog::TParticleParametersDialog(ParticleParameters* record, QWidget* parent,
                                                     const QString& title, int height)
    : QDialog(parent), form(new Ui::TParticleDialog), parameters(record), atomCount(shellParticleAtomCount)
{
    form->setupUi(this);
    setWindowTitle(title);
    // Wide enough for the longest check box text in the font in use.
    setFixedSize(std::max(297, sizeHint().width()), height);
    connect(form->buttonBox, &QDialogButtonBox::accepted, this, &TParticleParametersDialog::accept);
    connect(form->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    form->cardinality->setText(QString::number(parameters->cardinality));
    form->bondLength->setText(numberText(parameters->bondLength));
    form->symbol->setText(QString::fromLatin1(elementSymbolOf(parameters->atomicNumber)));
    form->test->setChecked(false);
    form->logOutput->setChecked(false);
    // Cleared in the record as well as in the boxes, so a cancelled dialog leaves both flags off,
    // while the other three values survive a Cancel.
    parameters->test = false;
    parameters->logOutput = false;
}

TParticleParametersDialog::~TParticleParametersDialog()
{
    // The form is a plain object, not a child widget, so Qt does not free it; the widgets it
    // points to belong to the dialog.
    delete form;
}

void TParticleParametersDialog::accept()
{
    // The limit is worked out here and not in the constructor, because atomCount may be replaced
    // after construction.
    const std::optional<double> shells =
        checkedField(form->cardinality, QStringLiteral("Number of shells"), wholeFromTo(1, mostShells(atomCount)));
    if (!shells)
        return;
    const NumberRange bonds = numberFromTo(kShortestBond, kLongestBond);
    if (!checkedField(form->bondLength, QString::fromUtf8("Bond Distance [Å]"), bonds))
        return;
    const std::optional<int> element = checkedElementField(form->symbol, QStringLiteral("Chemical Element [Symbol]"));
    if (!element)
        return;
    const int atomicNumber = *element;
    // Refused before anything is grown, with the dialog left open.
    if (const double atoms = atomCount(static_cast<int>(*shells)); !atomsFitInMemory(atoms, kCrystalBytesPerAtom)) {
        showMessage(atomsMemoryRefusal(atoms, kCrystalBytesPerAtom, "atoms of a particle"));
        form->cardinality->setFocus(Qt::OtherFocusReason);
        form->cardinality->selectAll();
        return;
    }
    // Nothing is stored until the last check has passed, so a refusal never leaves the record half
    // updated.
    parameters->cardinality = intOfText(form->cardinality->text());
    parameters->bondLength = floatOfText(form->bondLength->text());
    parameters->atomicNumber = atomicNumber;
    parameters->test = form->test->isChecked();
    parameters->logOutput = form->logOutput->isChecked();
    QDialog::accept();
}

TCreateCubeOctahedralParticleDialog::TCreateCubeOctahedralParticleDialog(ParticleParameters* record,
                                                                         QWidget* parent)
    : TParticleParametersDialog(record, parent, QStringLiteral("Create Cube-Octahedral Particle"), 218)
{
}

TCreateIcosahedralParticleDialog::TCreateIcosahedralParticleDialog(ParticleParameters* record, QWidget* parent)
    : TParticleParametersDialog(record, parent, QStringLiteral("Create Icosahedral Particle"), 217)
{
}

namespace {

template <typename Dialog>
bool runParticleDialog(ParticleParameters& record, ParticleAtomCount atomCount = shellParticleAtomCount,
                       const QString& title = QString())
{
    // Without a parent, nothing else deletes the dialog. Its atomCount must be set before it runs,
    // since accept() reads it; an empty title keeps the constructor's.
    auto* dialog = new Dialog(&record, nullptr);
    dialog->atomCount = atomCount;
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    const int result = userInteraction().runDialog(dialog);
    delete dialog;
    return result == QDialog::Accepted;
}

} // namespace

void runCubeOctahedralParticleCommand()
{
    if (runParticleDialog<TCreateCubeOctahedralParticleDialog>(cubeOctahedralParticleParameters))
        createCubeOctahedralParticle(cubeOctahedralParticleParameters);
}

void runIcosahedralParticleCommand()
{
    if (runParticleDialog<TCreateIcosahedralParticleDialog>(icosahedralParticleParameters))
        createIcosahedralParticle(icosahedralParticleParameters);
}

// Because the record is shared, values accepted here show up the next time the icosahedral command
// opens, and the other way round. Passing this particle's own count keeps the shell limit and the
// memory check right for it.
void runIcosidodecahedralParticleCommand()
{
    // The icosahedral dialog and record, under the command's own name.
    if (runParticleDialog<TCreateIcosahedralParticleDialog>(icosahedralParticleParameters,
                                                            icosidodecahedralAtomCount,
                                                            QStringLiteral("Create Icosidodecahedral Particle")))
        createIcosidodecahedralParticle(icosahedralParticleParameters);
}
