#include "ui/dialogs/create_new_cross_section_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/geometry.h"
#include "core/log.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/lattice_translations.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/frame/number_fields.h"
#include "ui_create_new_cross_section_dialog.h"

namespace {

// A slab of more atoms than this is asked about before it is built.
constexpr double kAskedSlabAtoms = 2.0e6;

} // namespace

namespace {

// Angstroms: a slab thinner or narrower than an atom shows nothing, and one
// wider than a micrometre no atom one could tell apart.
constexpr double kShortestSide = 1.0;
constexpr double kLongestSide = 10000.0;
constexpr int kMostRepeats = 1000;
// Zone indices are whole: a fractional one names no lattice direction, and
// the slab's depth would be no repeat of the lattice.
constexpr int kLargestIndex = 999;

} // namespace

TCreateNewCrossSectionDialog::TCreateNewCrossSectionDialog(CrossSectionParameters* parameters, QWidget* parent)
    : QDialog(parent), parameters(parameters), form(new Ui::TCreateNewCrossSectionDialog)
{
    form->setupUi(this);
    const CrossSectionParameters& p = *parameters;
    form->zoneAxisH->setText(QString::number(static_cast<int>(p.zoneAxisH)));
    form->zoneAxisK->setText(QString::number(static_cast<int>(p.zoneAxisK)));
    form->zoneAxisL->setText(QString::number(static_cast<int>(p.zoneAxisL)));
    (p.viewDirectionHKL ? form->viewDirectionHKL : form->viewDirectionUVW)->setChecked(true);
    form->useFixedDepth->setChecked(p.useFixedDepth);
    (p.integralDepthButton ? form->integralDepthButton : form->specifiedDepthButton)->setChecked(true);
    form->width->setText(QString::number(p.width, 'g', 6));
    form->height->setText(QString::number(p.height, 'g', 6));
    form->specifiedDepth->setText(QString::number(p.integralDepthButton ? p.specifiedDepth : p.depth, 'g', 6));
    form->timesRepeatDistance->setText(QString::number(p.timesRepeatDistance));
    // Below the size group: whether the slab repeats in depth at all.
    noRepeatNote = new QLabel(this);
    noRepeatNote->setObjectName(QStringLiteral("noRepeatNote"));
    noRepeatNote->setWordWrap(true);
    noRepeatNote->setGeometry(QRect(12, 280, 466, 44));
    noRepeatNote->hide();
    const double length =
        p.crystal ? crossSectionRepeat(*p.crystal, Vector4(p.zoneAxisH, p.zoneAxisK, p.zoneAxisL, 0.0),
                                       p.viewDirectionHKL)
                  : 0.0;
    showLengths(length, p.timesRepeatDistance);
    showDirectionKind();

    for (QLineEdit* index : {form->zoneAxisH, form->zoneAxisK, form->zoneAxisL})
        connect(index, &QLineEdit::textChanged, this, &TCreateNewCrossSectionDialog::setZoneAxisLength);
    // The repeat of a plane normal is that of the lattice vector along it.
    connect(form->viewDirectionHKL, &QRadioButton::toggled, this, &TCreateNewCrossSectionDialog::setZoneAxisLength);
    connect(form->timesRepeatDistance, &QLineEdit::textChanged, this,
            &TCreateNewCrossSectionDialog::setIntegralLength);
}

TCreateNewCrossSectionDialog::~TCreateNewCrossSectionDialog()
{
    delete form;
}

bool TCreateNewCrossSectionDialog::typedRepeatDistance(double* length) const
{
    const float h = form->zoneAxisH->text().toFloat();
    const float k = form->zoneAxisK->text().toFloat();
    const float l = form->zoneAxisL->text().toFloat();
    if (h == 0.0f && k == 0.0f && l == 0.0f)
        return false;
    *length = parameters->crystal ? crossSectionRepeat(*parameters->crystal, Vector4(h, k, l, 0.0),
                                                       form->viewDirectionHKL->isChecked())
                                  : 0.0;
    return true;
}

void TCreateNewCrossSectionDialog::showLengths(double length, int n)
{
    integralLength = n * length;
    form->zoneAxisDepth->setText(QString::asprintf("%.2f", length));
    form->integralDepth->setText(QString::asprintf("%.2f", integralLength));
}

void TCreateNewCrossSectionDialog::showDirectionKind()
{
    const bool normal = form->viewDirectionHKL->isChecked();
    form->label->setText(normal ? QStringLiteral("Plane (hkl)") : QStringLiteral("Zone Axis"));
    // The length shown is the lattice's repeat along the direction, which
    // in a centred lattice may be a fraction of the typed [u v w].
    form->integralDepthButton->setText(normal ? QStringLiteral("Use n times repeat along the normal")
                                              : QStringLiteral("Use n times repeat along the zone axis"));
    // A plane normal along no lattice vector gives the slab no repeat: the
    // length shown is that of [h k l], and no cell can be defined in it.
    const int h = form->zoneAxisH->text().toInt(), k = form->zoneAxisK->text().toInt(),
              l = form->zoneAxisL->text().toInt();
    const bool typed = h != 0 || k != 0 || l != 0;
    bool lattice = true;
    Vector4 direction(h, k, l, 0.0);
    if (parameters->crystal && typed)
        direction = crossSectionViewDirection(*parameters->crystal, Vector4(h, k, l, 0.0), normal, &lattice);
    QString note;
    if (!lattice) {
        note = QStringLiteral("No repeat: the normal of (%1 %2 %3) is along no lattice vector of the "
                              "crystal, so the slab does not repeat in depth (%4 \u00c5 is the length "
                              "of [%1 %2 %3]) and no Unit Cell can be defined in it. Choose uvw to "
                              "cut along a zone axis.")
                   .arg(h)
                   .arg(k)
                   .arg(l)
                   .arg(form->zoneAxisDepth->text());
    } else if (parameters->crystal && typed) {
        const Vector3 whole(direction.x, direction.y, direction.z);
        const Vector3 shortest = shortestLatticeVectorAlong(*parameters->crystal, whole);
        const double full = parameters->crystal->directVectorLength(direction);
        const double repeat = parameters->crystal->directVectorLength(Vector4(shortest.x, shortest.y, shortest.z, 0.0));
        if (repeat < full * (1.0 - 1e-9))
            note = QStringLiteral("The lattice repeats along %1 every %2, %3 \u00c5, the repeat shown; %1 itself "
                                  "is %4 \u00c5 long.")
                       .arg(latticeVectorText(whole), latticeVectorText(shortest))
                       .arg(repeat, 0, 'f', 2)
                       .arg(full, 0, 'f', 2);
    }
    if (note.isEmpty()) {
        noRepeatNote->hide();
        form->buttonBox->move(form->buttonBox->x(), 282);
        resize(width(), 320);
        return;
    }
    noRepeatNote->setText(note);
    noRepeatNote->show();
    form->buttonBox->move(form->buttonBox->x(), 328);
    resize(width(), 366);
}

void TCreateNewCrossSectionDialog::setZoneAxisLength()
{
    double length = 0.0;
    if (typedRepeatDistance(&length))
        showLengths(length, form->timesRepeatDistance->text().toInt());
    showDirectionKind();
}

void TCreateNewCrossSectionDialog::setIntegralLength()
{
    const int n = form->timesRepeatDistance->text().toInt();
    if (n <= 0)
        return;
    double length = 0.0;
    if (!typedRepeatDistance(&length))
        return;
    showLengths(length, n);
}

void TCreateNewCrossSectionDialog::accept()
{
    // Such a slab has no extent, or no direction to be cut along; the
    // cross-section builder must never see it.
    for (QLineEdit* index : {form->zoneAxisH, form->zoneAxisK, form->zoneAxisL})
        if (!checkedField(index, form->label->text(), wholeFromTo(-kLargestIndex, kLargestIndex)))
            return;
    double length = 0.0;
    if (!typedRepeatDistance(&length)) {
        showDialogMessage(QStringLiteral("The zone axis [0 0 0] gives no viewing direction."));
        return;
    }
    const NumberRange sides = numberFromTo(kShortestSide, kLongestSide);
    if (!checkedField(form->width, QStringLiteral("Width [Å]"), sides)
        || !checkedField(form->height, QStringLiteral("Height [Å]"), sides))
        return;
    if (form->useFixedDepth->isChecked()) {
        if (form->integralDepthButton->isChecked()) {
            if (!checkedField(form->timesRepeatDistance, form->integralDepthButton->text(),
                              wholeFromTo(1, kMostRepeats)))
                return;
        } else if (!checkedField(form->specifiedDepth, QStringLiteral("Specified depth [Å]"), sides)) {
            return;
        }
    }
    // The slab the builder would make, sized before anything is allocated:
    // a refusal leaves the dialog open and opens no empty window.
    CrossSectionParameters typed = *parameters;
    readForm(typed);
    if (typed.crystal) {
        const int64_t atoms = crossSectionAtomsNeeded(*typed.crystal, typed);
        if (atoms < 0) {
            showDialogMessage(QStringLiteral("Failed to find the shortest g-vector for the zone"));
            return;
        }
        // Millions of atoms are told, naming the size and the count, before
        // the memory is judged: declined, the dialog stays for another size.
        if (double(atoms) > kAskedSlabAtoms) {
            const QString question =
                QStringLiteral("The cross-section of %1 x %2 \u00c5 (Width x Height) places up to %3 atoms and may "
                               "take long and much memory. Build it, or cancel and choose a smaller width, height "
                               "or depth?")
                    .arg(double(typed.width))
                    .arg(double(typed.height))
                    .arg(atoms);
            if (!askTwoButtonQuestion(question.toUtf8().constData(), "Build", "Cancel"))
                return;
        }
        if (!atomsFitInMemory(double(atoms), kSlabBytesPerAtom)) {
            showDialogMessage(atomsMemoryRefusal(double(atoms), kSlabBytesPerAtom, "atoms of a cross-section"));
            form->width->setFocus(Qt::OtherFocusReason);
            form->width->selectAll();
            return;
        }
    }
    QDialog::accept();
}

void TCreateNewCrossSectionDialog::readForm(CrossSectionParameters& p) const
{
    p.zoneAxisH = form->zoneAxisH->text().toFloat();
    p.zoneAxisK = form->zoneAxisK->text().toFloat();
    p.zoneAxisL = form->zoneAxisL->text().toFloat();
    p.viewDirectionHKL = form->viewDirectionHKL->isChecked();
    p.width = form->width->text().toFloat();
    p.height = form->height->text().toFloat();
    p.useFixedDepth = form->useFixedDepth->isChecked();
    p.integralDepthButton = form->integralDepthButton->isChecked();
    p.specifiedDepth = form->specifiedDepth->text().toFloat();
    p.timesRepeatDistance = form->timesRepeatDistance->text().toInt();
    // n whole repeats: the far face holds the same atoms as the near one.
    p.integralDepth = integralLength;
    p.depth = p.integralDepthButton ? p.integralDepth : p.specifiedDepth;
}

void TCreateNewCrossSectionDialog::saveParameters()
{
    readForm(*parameters);
}
