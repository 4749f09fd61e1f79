/*
 * Builds shapes into one list whose order is the stepping order, and keeps index, currentShape,
 * the preview and the button states in step with it. Each slot that adds or changes the shown
 * shape goes through addShape and showShape, then sets index and the buttons itself, since neither
 * helper does. Duals come in two kinds: those from createDual are listed and can be shown, those
 * from ensureDual hang only on their shape's dual pointer. Membership in the list therefore
 * decides who deletes a dual.
 */
#include "ui/nano/spherical_symmetry_shape_dialog.h"

#include "ui_spherical_symmetry_shape_dialog.h"

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "core/user_interaction.h"
#include "ui/frame/number_fields.h"
#include "ui/frame/small_widgets.h"
#include "ui/frame/window.h"
#include "core/object_list.h"
#include "core/wait_cursor.h"
#include "core/log.h"
#include "model/crystal/atom_memory.h"
#include "ui/nano/dialog_numbers.h"
#include "model/nano/icosahedral_particles.h"
#include "model/nano/octahedral_particles.h"
#include "model/nano/shape.h"
#include "ui/nano/single_object_display_widget.h"

namespace {

// Every shown shape is zoomed so that its vertex sphere has this radius in pixels.
constexpr double kVertexSphereRadius = 250.0;
// Shells of the icosidodecahedral sums: each more adds a shell of faces to
// build; beyond this the preview would show only black.
constexpr int kMostShells = 20;
// The test particle's grid stops at this size.
constexpr double kLargestTestParticle = 500.0;
// The size is the octahedron's width from tip to tip, counted in the steps of
// the 3 Å grid its atoms sit on.
constexpr char kTestParticleSizePrompt[] = "Test particle size, tip to tip, in 3 Å grid steps:";

// A first vertex of length 2 gives the scale 250 / 2 = 125. A zero or non-finite length leaves the
// scale alone, as the division would give no usable number.
void scaleToVertexSphere(TShape* shape)
{
    const double length = shape->firstVertexLength();
    if (length > 0.0 && std::isfinite(length))
        shape->setScale(kVertexSphereRadius / length);
}

} // namespace

TSphericalSymmetryShapeDialog::TSphericalSymmetryShapeDialog(QWidget* parent)
    : QDialog(parent), form(new Ui::TSphericalSymmetryShapeDialog)
{
    form->setupUi(this);
    setFixedSize(884, 644);
    // The widgets belong to the dialog as its children; these pointers are shortcuts into the
    // form.
    objectWidget = form->objectWidget;
    shape = form->shape;
    cardinality = form->cardinality;
    next = form->next;
    previous = form->previous;
    createDualButton = form->createDual;
    showDualButton = form->showDual;
    createSeparateWindowButton = form->createSeparateWindow;

    connect(form->create, &QPushButton::clicked, this, &TSphericalSymmetryShapeDialog::createShape);
    connect(next, &QPushButton::clicked, this, &TSphericalSymmetryShapeDialog::nextShape);
    connect(previous, &QPushButton::clicked, this, &TSphericalSymmetryShapeDialog::previousShape);
    connect(createDualButton, &QPushButton::clicked, this, &TSphericalSymmetryShapeDialog::createDual);
    connect(showDualButton, &QPushButton::clicked, this, &TSphericalSymmetryShapeDialog::showDual);
    connect(createSeparateWindowButton, &QPushButton::clicked, this,
            &TSphericalSymmetryShapeDialog::createSeparateWindow);
    connect(form->createOctahedralparticle, &QPushButton::clicked, this,
            &TSphericalSymmetryShapeDialog::createOctahedralparticle);

    // These slots work on a listed shape, so their buttons wait until createShape has added one.
    next->setEnabled(false);
    previous->setEnabled(false);
    createDualButton->setEnabled(false);
    showDualButton->setEnabled(false);
    createSeparateWindowButton->setEnabled(false);
}

TSphericalSymmetryShapeDialog::~TSphericalSymmetryShapeDialog()
{
    // The preview is a child and outlives this body, so it must drop its pointer before the shapes
    // go.
    objectWidget->setShape(nullptr);
    if (shapeList) {
        // Duals made for stepping are linked from their shape only.
        std::vector<TShape*> unlisted;
        // Gathered before the list is deleted, because the dual pointers are read from the listed
        // shapes themselves.
        for (int i = 0; i < shapeList->count; ++i)
            if (TShape* listed = shapeAt(i); listed && listed->dual && !shapeList->contains(listed->dual))
                unlisted.push_back(listed->dual);
        delete shapeList;
        shapeList = nullptr;
        for (TShape* dual : unlisted)
            delete dual;
    }
    // Frees only the form's structure of pointers; the widgets go with the dialog.
    delete form;
}

// The cast holds because addShape is what fills the list, and it takes only TShape. Before the
// first shape there is no list, so the starting index of -1 gives null.
TShape* TSphericalSymmetryShapeDialog::shapeAt(int position) const
{
    return shapeList ? static_cast<TShape*>(shapeList->objectAtIndex(position)) : nullptr;
}

int TSphericalSymmetryShapeDialog::shapeCount() const
{
    return shapeList ? shapeList->count : 0;
}

// Hands the shape over to the list, which deletes it in the end. The preview and index stay as
// they were: the caller must show a shape and set index afterwards.
void TSphericalSymmetryShapeDialog::addShape(TShape* newShape)
{
    if (!shapeList)
        shapeList = new TDisplayObjectList;
    shapeList->add(newShape);
    newShape->setWindow(objectWidget);
    currentShape = newShape;
}

void TSphericalSymmetryShapeDialog::showShape(TShape* newShape)
{
    currentShape = newShape;
    objectWidget->setShape(newShape);
    // Needed because setShape does not repaint.
    objectWidget->update();
}

// Leaves an existing dual alone. The new one is neither scaled nor listed, so the destructor and
// createDual have to look for it separately. When no dual can be made the pointer stays null and
// the next step tries again.
void TSphericalSymmetryShapeDialog::ensureDual(TShape* of)
{
    if (of && !of->dual)
        of->dual = of->createDual();
}

void TSphericalSymmetryShapeDialog::createShape()
{
    // The field is checked for either kind of shape, although only the shells use the number.
    const std::optional<double> typed =
        checkedField(cardinality, QStringLiteral("Cardinality N"), wholeFromTo(1, kMostShells));
    if (!typed)
        return;
    const int n = static_cast<int>(*typed);
    if (shape->currentIndex() == 0) {
        TShape* icosahedron = createIcosahedronShape();
        if (!icosahedron)
            return;
        scaleToVertexSphere(icosahedron);
        addShape(icosahedron);
        showShape(icosahedron);
        // The new shape is the last in the list, so there is nothing to step forward to.
        index = shapeCount() - 1;
        next->setEnabled(false);
        previous->setEnabled(index > 0);
    } else {
        int count = 0;
        TShape** shells = nullptr;
        // A cardinality past what the sums can hold is refused by the
        // builder; then no shape comes back, and the user hears why.
        if (const QString refusal =
                buildRefusalUnderWaitCursor([&] { shells = createIcosidodecahedralShapes(n, &count); },
                                            QStringLiteral("the shapes of cardinality %1").arg(n));
            !refusal.isEmpty()) {
            showMessage(refusal);
            return;
        }
        // Null or an empty array adds nothing and leaves the list, index and buttons as they were.
        if (!shells)
            return;
        if (count < 1) {
            delete[] shells;
            return;
        }
        // The new shells start where the list ended: with 3 shapes listed and 4 shells built they
        // take 3 to 6, and 3 is shown with both step buttons enabled.
        const int first = shapeCount();
        for (int i = 0; i < count; ++i) {
            scaleToVertexSphere(shells[i]);
            addShape(shells[i]);
        }
        // Frees the array alone; the shapes in it now belong to the list.
        delete[] shells;
        index = first;
        showShape(shapeAt(index));
        previous->setEnabled(index > 0);
        next->setEnabled(count > 1);
    }
    createDualButton->setEnabled(true);
    createSeparateWindowButton->setEnabled(true);
    showDualButton->setEnabled(false);
    update();
}

// With four shapes, a step from index 2 reaches 3, the last, and turns Next off. Previous can be
// enabled without a test, since a shape then lies before the shown one.
void TSphericalSymmetryShapeDialog::nextShape()
{
    if (!shapeList)
        return;
    const int last = shapeCount() - 1;
    if (index < last) {
        ++index;
        showShape(shapeAt(index));
    }
    if (index == last)
        next->setEnabled(false);
    previous->setEnabled(true);
    // Must follow showShape, which sets currentShape to the shape stepped to.
    ensureDual(currentShape);
    showDualButton->setEnabled(currentShape && currentShape->dual);
}

// The mirror of nextShape: reaching index 0 turns Previous off.
void TSphericalSymmetryShapeDialog::previousShape()
{
    if (!shapeList)
        return;
    if (index > 0) {
        --index;
        showShape(shapeAt(index));
    }
    if (index == 0)
        previous->setEnabled(false);
    next->setEnabled(true);
    ensureDual(currentShape);
    showDualButton->setEnabled(currentShape && currentShape->dual);
}

void TSphericalSymmetryShapeDialog::createDual()
{
    TShape* source = shapeAt(index);
    if (!source)
        return;
    // Made before the old dual is touched, so a failure leaves the source and its link unchanged.
    TShape* dual = source->createDual();
    if (!dual)
        return;
    // A dual made only for stepping belongs to nobody else.
    if (source->dual && !shapeList->contains(source->dual))
        delete source->dual;
    scaleToVertexSphere(dual);
    addShape(dual);
    showShape(dual);
    // Linked both ways, so that showDual leads from either one to the other.
    source->dual = dual;
    dual->dual = source;
    // The dual goes to the end of the list, not beside its source: made from shape 1 of a list of
    // five, it gets index 5.
    index = shapeCount() - 1;
    showDualButton->setEnabled(true);
    next->setEnabled(false);
    previous->setEnabled(index > 0);
    update();
}

void TSphericalSymmetryShapeDialog::showDual()
{
    TShape* source = shapeAt(index);
    if (!source)
        return;
    ensureDual(source);
    const int dualIndex = shapeList->indexOf(source->dual);
    // Only a listed dual has a position to step from; one made by ensureDual is not shown.
    if (dualIndex < 0)
        return;
    index = dualIndex;
    showShape(source->dual);
    next->setEnabled(index < shapeCount() - 1);
    previous->setEnabled(index > 0);
    update();
}

void TSphericalSymmetryShapeDialog::createSeparateWindow()
{
    TShape* source = shapeAt(index);
    if (!source)
        return;
    // Without a parent the window does not go when the dialog does.
    auto* window = new TWindow(nullptr);
    // Its File > Close and Ctrl+W close it, as in every window.
    window->connectActions();
    // A copy, because the list keeps and later deletes the original.
    auto* copy = new TShape(*source);
    window->addObject(copy);
    window->setWindowTitle(QStringLiteral("Icosahedral"));
    scaleToVertexSphere(copy);
    copy->setCenter(static_cast<float>(window->width() / 2), static_cast<float>(window->height() / 2), 0.0f);
    window->show();
}

void TSphericalSymmetryShapeDialog::createOctahedralparticle()
{
    // Asked again, with what was typed, until a size the particle can have
    // or Cancel.
    const NumberRange sizes = positiveUpTo(kLargestTestParticle);
    // The first prompt offers 10; later ones offer the refused text again for correction.
    QString typed = realNumberPromptText(10.0f);
    for (;;) {
        const std::optional<QString> text =
            userInteraction().getText(QStringLiteral("Input"), QString::fromUtf8(kTestParticleSizePrompt), typed);
        if (!text)
            return;
        if (const std::optional<double> size = numberInRange(*text, sizes)) {
            createOctahedralTestParticle(static_cast<float>(*size));
            return;
        }
        // The size comes from a prompt, so there is no line edit to pass.
        refuseField(nullptr, QStringLiteral("Test particle size"), rangeRequirement(sizes));
        typed = *text;
    }
}

// Each call makes another dialog. Having no parent, it is not deleted by any Qt object, and the
// caller gets the pointer.
TSphericalSymmetryShapeDialog* runSymmetryShapesCommand()
{
    auto* dialog = new TSphericalSymmetryShapeDialog(nullptr);
    dialog->show();
    return dialog;
}
