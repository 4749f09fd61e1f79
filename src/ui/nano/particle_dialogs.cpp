#include "ui/nano/particle_dialogs.h"

#include "ui_particle_dialogs.h"

#include <QByteArray>
#include <QPushButton>
#include <algorithm>

#include "ui/frame/log_window.h"
#include "core/user_interaction.h"
#include "model/crystal/element_table.h"
#include "ui/nano/dialog_numbers.h"
#include "model/nano/icosahedral_particles.h"

namespace {

// The symbol lookup takes texts of fewer than 32 characters.
constexpr int kLongestSymbolText = 31;

// The element of the typed symbol, or -1.
int atomicNumberOfText(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    if (latin.size() > kLongestSymbolText)
        return -1;
    return atomicNumberOfSymbol(latin.constData());
}

} // namespace

TParticleParametersDialog::TParticleParametersDialog(ParticleParameters* record, QWidget* parent,
                                                     const QString& title, int height)
    : QDialog(parent), form(new Ui::TParticleDialog), parameters(record)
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
    parameters->test = false;
    parameters->logOutput = false;
}

TParticleParametersDialog::~TParticleParametersDialog()
{
    delete form;
}

void TParticleParametersDialog::accept()
{
    const int atomicNumber = atomicNumberOfText(form->symbol->text());
    if (!isValidAtomicNumber(atomicNumber)) {
        showMessage("Please enter the symbol of a chemical element from H to U.");
        return;
    }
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
bool runParticleDialog(ParticleParameters& record, const QString& title = QString())
{
    auto* dialog = new Dialog(&record, nullptr);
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

void runIcosidodecahedralParticleCommand()
{
    // The icosahedral dialog and record, under the command's own name.
    if (runParticleDialog<TCreateIcosahedralParticleDialog>(icosahedralParticleParameters,
                                                            QStringLiteral("Create Icosidodecahedral Particle")))
        createIcosidodecahedralParticle(icosahedralParticleParameters);
}
