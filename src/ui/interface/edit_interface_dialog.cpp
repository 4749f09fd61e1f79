/*
 * Lays out the form for an interface's orientation, planes, zone axis and display size, fills it
 * from the caller's InterfaceParameters and has it read back on OK. The constructor builds the
 * widgets first and loads the record second, because loading writes straight into those widgets.
 * Form is the shared state: build sets its pointers, loadParameters sets texts, check marks and
 * the visibility of the t boxes, and accept passes all of it to readInterfaceForm. The record is
 * held by pointer, not copied.
 */
#include "ui/interface/edit_interface_dialog.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QCheckBox>
#include <cmath>

#include "ui/interface/interface_form_support.h"

// Extends the boxes of InterfaceFormBoxes with two name labels, so accept can pass this same
// object to readInterfaceForm. The label pointers are unset until build has run, so nothing may
// read them before that.
struct TEditInterfaceDialog::Form : InterfaceFormBoxes {
    QLabel *nameOfA, *nameOfB;

    void build(QDialog* dialog);
};

namespace {

// A four-index component: whole numbers as such, others with six digits.
QString fourIndexText(double value)
{
    // The comparison is exact: 2.0 goes to indexText, while one third gets six digits, and so does
    // a value that rounding has left slightly off a whole number. NaN compares unequal to itself
    // and therefore takes the numberText path.
    return value == std::trunc(value) ? indexText(value) : numberText(value, 6);
}

// u, v, w (and t) of the vector into the boxes; in four indices when asked,
// by the plane rule when the vector holds plane indices.
void showDirection(const Vector4& v, bool fourIndices, QLineEdit* u, QLineEdit* vBox, QLineEdit* w, QLineEdit* t,
                   bool isDirection = true)
{
    if (fourIndices) {
        // isDirection picks the conversion rule, because plane indices and direction indices do
        // not convert alike. It has no effect in the three-index branch below.
        const Vector4 f = zoneToFourIndex(v, isDirection);
        u->setText(fourIndexText(f.x));
        vBox->setText(fourIndexText(f.y));
        w->setText(fourIndexText(f.z));
        t->setText(fourIndexText(f.w));
    } else {
        // The fourth component is written in this branch too, so the t box does not keep an older
        // text, although loadParameters hides that box for three-index crystals.
        u->setText(indexText(v.x));
        vBox->setText(indexText(v.y));
        w->setText(indexText(v.z));
        t->setText(indexText(v.w));
    }
}

} // namespace

// Creates the widgets group by group at fixed rectangles and keeps them in the form. The font loop
// and the focus chain stand at the end because they work on widgets that already belong to the
// dialog; a control added after them would miss the small font.
void TEditInterfaceDialog::Form::build(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("TEditInterfaceDialog"));
    dialog->setWindowTitle(QStringLiteral("Edit Interface"));
    dialog->resize(815, 385);
    // Equal minimum and maximum widths pin the dialog at 815 pixels, so only the height can
    // change, from 300 to 439. The groups sit at fixed rectangles and do not rearrange themselves
    // when it does.
    dialog->setMinimumSize(815, 300);
    dialog->setMaximumSize(815, 439);

    // Must run before the two placements below, which use the buttons it makes.
    makeSpecifyButtons(dialog);
    placeAt(dialog, specifyAsPlaneDirection, QRect(20, 20, 211, 20));
    placeAt(dialog, specifyAsAxisAngle, QRect(546, 20, 201, 20));

    QGroupBox* planes = groupBox(dialog, "groupBox", QStringLiteral("Parallel Planes , Parallel Directions"),
                                 QRect(20, 40, 517, 121));
    nameOfA = makeLabel(QStringLiteral("Crystal A"), "nameOfA");
    nameOfB = makeLabel(QStringLiteral("Crystal B"), "nameOfB");
    nameOfA->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nameOfB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeColumn(planes, QRect(20, 50, 181, 49), {nameOfA, nameOfB});
    placeAt(planes, makeLabel(QStringLiteral("Planes")), QRect(248, 29, 71, 16));
    placeAt(planes, makeLabel(QStringLiteral("Directions")), QRect(399, 28, 84, 16));
    // These defaults, planes (1 0 0) with directions [0 0 1] on both sides, remain in the boxes
    // when the record is specified by axis and angle, because loadParameters then fills just the
    // axis-angle half.
    crystalA_PlaneH = makeLineEdit("crystalA_PlaneH", QStringLiteral("1"));
    crystalA_PlaneK = makeLineEdit("crystalA_PlaneK", QStringLiteral("0"));
    crystalA_PlaneL = makeLineEdit("crystalA_PlaneL", QStringLiteral("0"));
    crystalB_PlaneH = makeLineEdit("crystalB_PlaneH", QStringLiteral("1"));
    crystalB_PlaneK = makeLineEdit("crystalB_PlaneK", QStringLiteral("0"));
    crystalB_PlaneL = makeLineEdit("crystalB_PlaneL", QStringLiteral("0"));
    QWidget* planeColumn = placeColumn(planes, QRect(210, 46, 139, 59), {}, 0);
    // A row made with no parent and an empty rectangle gets both its parent and its geometry from
    // the column's layout, which is why the rows are added here instead of being placed by
    // coordinates.
    planeColumn->layout()->addWidget(placeRow(nullptr, QRect(), {crystalA_PlaneH, crystalA_PlaneK, crystalA_PlaneL}, 4));
    planeColumn->layout()->addWidget(placeRow(nullptr, QRect(), {crystalB_PlaneH, crystalB_PlaneK, crystalB_PlaneL}, 4));
    auto* line = new QFrame(planes);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(352, 48, 3, 61);
    crystalA_DirectionU = makeLineEdit("crystalA_DirectionU", QStringLiteral("0"));
    crystalA_DirectionV = makeLineEdit("crystalA_DirectionV", QStringLiteral("0"));
    crystalA_DirectionW = makeLineEdit("crystalA_DirectionW", QStringLiteral("1"));
    // The object name ends in TI although the member ends in T. The focus chain below uses the
    // object name, so the two strings must change together.
    crystalA_DirectionT = makeLineEdit("crystalA_DirectionTI", QStringLiteral("0"));
    crystalB_DirectionU = makeLineEdit("crystalB_DirectionU", QStringLiteral("0"));
    crystalB_DirectionV = makeLineEdit("crystalB_DirectionV", QStringLiteral("0"));
    crystalB_DirectionW = makeLineEdit("crystalB_DirectionW", QStringLiteral("1"));
    crystalB_DirectionT = makeLineEdit("crystalB_DirectionTI", QStringLiteral("0"));
    QWidget* directionColumn = placeColumn(planes, QRect(357, 47, 151, 58), {}, 0);
    directionColumn->layout()->addWidget(placeRow(
        nullptr, QRect(), {crystalA_DirectionU, crystalA_DirectionV, crystalA_DirectionW, crystalA_DirectionT}, 4));
    directionColumn->layout()->addWidget(placeRow(
        nullptr, QRect(), {crystalB_DirectionU, crystalB_DirectionV, crystalB_DirectionW, crystalB_DirectionT}, 4));

    QGroupBox* axisAngle = groupBox(dialog, "groupBox_2", QStringLiteral("Axis Angle Pair"), QRect(547, 40, 244, 121));
    placeAt(axisAngle, makeLabel(QStringLiteral("Rotation Axis")), QRect(43, 42, 87, 16));
    // The axis [0 0 1] and the angle 0.00 stay as they are when the record is specified by planes
    // and directions, since loadParameters skips these boxes in that case.
    rotationAxisH = makeLineEdit("rotationAxisH", QStringLiteral("0"));
    rotationAxisK = makeLineEdit("rotationAxisK", QStringLiteral("0"));
    rotationAxisL = makeLineEdit("rotationAxisL", QStringLiteral("1"));
    placeRow(axisAngle, QRect(18, 61, 125, 26), {rotationAxisH, rotationAxisK, rotationAxisL}, 4);
    placeAt(axisAngle, makeLabel(QStringLiteral("Rotation Angle")), QRect(148, 40, 82, 20));
    rotationAngle = makeLineEdit("rotationAngle", QStringLiteral("0.00"));
    placeAt(axisAngle, rotationAngle, QRect(148, 62, 75, 22));

    QGroupBox* planeGroup = groupBox(dialog, "groupBox_3", QStringLiteral("Interface Plane [hkl]"), QRect(20, 160, 311, 141));
    // The captions here are temporary: loadParameters replaces them with the names of the actual
    // crystals. The check mark set below is likewise overridden by the record.
    interfaceIsRelativeToA = makeRadioButton("interfaceIsRelativeToA", QStringLiteral("Rel. to Crystal A"));
    interfaceIsRelativeToB = makeRadioButton("interfaceIsRelativeToB", QStringLiteral("Rel. to Crystal B"));
    interfaceIsRelativeToA->setChecked(true);
    pairRadioButtons(dialog, interfaceIsRelativeToA, interfaceIsRelativeToB);
    placeColumn(planeGroup, QRect(12, 18, 286, 54), {interfaceIsRelativeToA, interfaceIsRelativeToB});
    placeAt(planeGroup, makeLabel(QStringLiteral("Interface Plane [HKL]")), QRect(12, 82, 132, 16));
    interfaceH = makeLineEdit("interfaceH");
    interfaceK = makeLineEdit("interfaceK");
    interfaceL = makeLineEdit("interfaceL");
    placeRow(planeGroup, QRect(148, 78, 154, 26), {interfaceH, interfaceK, interfaceL}, 4);
    minDistance = makeLineEdit("minDistance");
    placeRow(planeGroup, QRect(10, 108, 291, 26),
             {makeLabel(QStringLiteral("Min. Allowed Atom Dist. of Top to Bottom [\u00c5]")), nullptr, minDistance});

    QGroupBox* zoneGroup = groupBox(dialog, "groupBox_4", QStringLiteral("Zone Axis ( Direction - uvw,  Plane Normal - hkl )"),
                                    QRect(345, 161, 441, 140));
    zoneAxisIsRelativeToA = makeRadioButton("zoneAxisIsRelativeToA", QStringLiteral("Relative to: Crystal A"));
    zoneAxisIsRelativeToB = makeRadioButton("zoneAxisIsRelativeToB", QStringLiteral("Rel. to Crystal B"));
    zoneAxisIsRelativeToA->setChecked(true);
    pairRadioButtons(dialog, zoneAxisIsRelativeToA, zoneAxisIsRelativeToB);
    placeColumn(zoneGroup, QRect(14, 32, 221, 57), {zoneAxisIsRelativeToA, zoneAxisIsRelativeToB});
    // The frame's buttons are placed by coordinates, so they give the surrounding layout no size
    // to work from. The minimum height of 32 keeps room for them, as they end at 6 + 20 = 26.
    auto* zoneKind = new QGroupBox;
    zoneKind->setObjectName(QStringLiteral("zoneaxis"));
    zoneKind->setMinimumHeight(32);
    zoneAxisIsUVW = makeRadioButton("zoneAxisIsUVW", QStringLiteral("[uvw]"));
    zoneAxisIsHKL = makeRadioButton("zoneAxisIsHKL", QStringLiteral("[hkl]"));
    zoneAxisIsUVW->setIconSize(QSize(12, 12));
    zoneAxisIsUVW->setChecked(true);
    // Paired apart from the crystal buttons above: which crystal the axis refers to and whether it
    // is a direction or a plane normal are two independent choices.
    pairRadioButtons(dialog, zoneAxisIsUVW, zoneAxisIsHKL);
    placeAt(zoneKind, zoneAxisIsUVW, QRect(20, 6, 61, 20));
    placeAt(zoneKind, zoneAxisIsHKL, QRect(100, 6, 61, 20));
    zoneAxisUH = makeLineEdit("zoneAxisUH");
    zoneAxisVK = makeLineEdit("zoneAxisVK");
    zoneAxisWL = makeLineEdit("zoneAxisWL");
    zoneAxisT = makeLineEdit("zoneAxisTI");
    QWidget* zoneColumn = placeColumn(zoneGroup, QRect(246, 34, 183, 61), {zoneKind}, 0);
    zoneColumn->layout()->addWidget(placeRow(nullptr, QRect(), {zoneAxisUH, zoneAxisVK, zoneAxisWL, zoneAxisT}, 4));
    rotationCrystalA = makeLineEdit("rotationCrystalA");
    rotationCrystalB = makeLineEdit("rotationCrystalB");
    placeRow(zoneGroup, QRect(12, 106, 418, 26),
             {makeLabel(QStringLiteral("Rotation Top [CCW]")), rotationCrystalA, nullptr,
              makeLabel(QStringLiteral("Rotation Bottom [CW]")), rotationCrystalB});

    QGroupBox* dimensions = groupBox(dialog, "groupBox_5", QStringLiteral("Initial Display Dimensions"), QRect(23, 306, 434, 61));
    QLabel* widthLabel = makeLabel(QStringLiteral("Width [Å]"));
    QLabel* heightLabel = makeLabel(QStringLiteral("Height [Å]"));
    // One minimum width and right alignment for both captions keep each text up against the box
    // that follows it.
    for (QLabel* label : {widthLabel, heightLabel}) {
        label->setMinimumWidth(120);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    interfaceWidth = makeLineEdit("interfaceWidth");
    interfaceHeight = makeLineEdit("interfaceHeight");
    placeRow(dimensions, QRect(35, 28, 372, 26), {widthLabel, interfaceWidth, heightLabel, interfaceHeight});

    drawPenetratingLattices = makeCheckBox("drawPenetratingLattices", QStringLiteral("Draw Interpenetrating Lattices"));
    placeAt(dialog, drawPenetratingLattices, QRect(586, 304, 212, 20));

    makeOkCancel(dialog, QRect(498, 342, 284, 32));

    // Every control but the group boxes, the separator and the buttons is small.
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QRadioButton*>(w) ||
            qobject_cast<QCheckBox*>(w))
            setPointSize(w, 8);

    // The chain names widgets by object name, so renaming a control above means changing its
    // string here as well. The text boxes listed come before the radio buttons and the check box,
    // which differs from the order on screen: the zone axis, for instance, comes before the
    // rotation axis.
    setFocusChain(dialog,
                  {"crystalA_PlaneH", "crystalA_PlaneK", "crystalA_PlaneL", "crystalB_PlaneH", "crystalB_PlaneK",
                   "crystalB_PlaneL", "crystalA_DirectionU", "crystalA_DirectionV", "crystalA_DirectionW",
                   "crystalA_DirectionTI", "crystalB_DirectionU", "crystalB_DirectionV", "crystalB_DirectionW",
                   "crystalB_DirectionTI", "zoneAxisUH", "zoneAxisVK", "zoneAxisWL", "zoneAxisTI", "rotationAxisH",
                   "rotationAxisK", "rotationAxisL", "rotationAngle", "minDistance", "rotationCrystalA",
                   "rotationCrystalB", "interfaceWidth", "interfaceHeight", "specifyAsPlaneDirection",
                   "specifyAsAxisAngle", "interfaceIsRelativeToA", "interfaceIsRelativeToB", "zoneAxisIsRelativeToA",
                   "zoneAxisIsRelativeToB", "zoneAxisIsUVW", "zoneAxisIsHKL", "drawPenetratingLattices"});
}

// Keeps the caller's pointer, so a successful OK changes the caller's record directly. The Form is
// allocated before the body runs, and build must precede loadParameters, which dereferences the
// widget pointers.
TEditInterfaceDialog::TEditInterfaceDialog(InterfaceParameters* parameters, QWidget* parent)
    : QDialog(parent), parameters(parameters), form(new Form)
{
    form->build(this);
    loadParameters();
}

TEditInterfaceDialog::~TEditInterfaceDialog()
{
    // Frees the structure that points at the widgets. The widgets themselves are children of the
    // dialog and are destroyed afterwards by the Qt base class.
    delete form;
}

// Copies the record into the widgets and changes nothing in the record. It can run again on a
// built form, but then replaces whatever the user has typed in the boxes it fills.
void TEditInterfaceDialog::loadParameters()
{
    Form& f = *form;
    const InterfaceParameters& p = *parameters;
    const InterfaceOrientation& o = p.orientation;
    const QString nameA = nameOf(p.crystalA), nameB = nameOf(p.crystalB);
    f.nameOfA->setText(nameA);
    f.nameOfB->setText(nameB);

    // Only the half of the form that matches the record's way of specifying the orientation is
    // filled; the other half keeps the texts it already had.
    if (o.specifyAsPlaneDirection) {
        f.specifyAsPlaneDirection->setChecked(true);
        f.crystalA_PlaneH->setText(indexText(o.planeA.x));
        f.crystalA_PlaneK->setText(indexText(o.planeA.y));
        f.crystalA_PlaneL->setText(indexText(o.planeA.z));
        f.crystalB_PlaneH->setText(indexText(o.planeB.x));
        f.crystalB_PlaneK->setText(indexText(o.planeB.y));
        f.crystalB_PlaneL->setText(indexText(o.planeB.z));
        // The record holds three indices; a four-index crystal's are shown
        // in its own notation, which OK converts back.
        showDirection(o.directionA, p.fourIndexA, f.crystalA_DirectionU, f.crystalA_DirectionV, f.crystalA_DirectionW,
                      f.crystalA_DirectionT);
        showDirection(o.directionB, p.fourIndexB, f.crystalB_DirectionU, f.crystalB_DirectionV, f.crystalB_DirectionW,
                      f.crystalB_DirectionT);
        // The fourth index is shown but not typed, so its box is disabled, and it is hidden
        // altogether for a crystal that uses three indices.
        f.crystalA_DirectionT->setEnabled(false);
        f.crystalB_DirectionT->setEnabled(false);
        f.crystalA_DirectionT->setVisible(p.fourIndexA);
        f.crystalB_DirectionT->setVisible(p.fourIndexB);
    } else {
        f.specifyAsAxisAngle->setChecked(true);
        f.rotationAxisH->setText(indexText(o.rotationAxis.x));
        f.rotationAxisK->setText(indexText(o.rotationAxis.y));
        f.rotationAxisL->setText(indexText(o.rotationAxis.z));
        // The angle is shown with the opposite sign to the stored one: a stored -30 appears as 30,
        // with six digits asked for. Reading and showing must agree on this sign, or each OK would
        // reverse the rotation.
        f.rotationAngle->setText(numberText(negated(o.rotationAngle), 6));
    }

    f.interfaceIsRelativeToA->setText(QStringLiteral("Relative to: ") + nameA);
    f.interfaceIsRelativeToB->setText(QStringLiteral("Relative to: ") + nameB);
    (o.interfaceIsRelativeToA ? f.interfaceIsRelativeToA : f.interfaceIsRelativeToB)->setChecked(true);
    f.zoneAxisIsRelativeToA->setText(QStringLiteral("Relative to: ") + nameA);
    f.zoneAxisIsRelativeToB->setText(QStringLiteral("Relative to: ") + nameB);
    (o.zoneAxisIsRelativeToA ? f.zoneAxisIsRelativeToA : f.zoneAxisIsRelativeToB)->setChecked(true);
    (o.zoneAxisIsUVW ? f.zoneAxisIsUVW : f.zoneAxisIsHKL)->setChecked(true);

    f.interfaceH->setText(indexText(o.interfacePlane.x));
    f.interfaceK->setText(indexText(o.interfacePlane.y));
    f.interfaceL->setText(indexText(o.interfacePlane.z));
    // The notation follows the crystal the axis refers to, not the pair. If A uses three indices
    // and B four, an axis relative to A shows three boxes and one relative to B shows four.
    const bool zoneInFourIndices = o.zoneAxisIsRelativeToA ? p.fourIndexA : p.fourIndexB;
    // zoneAxisIsUVW doubles as isDirection, so an axis given as [hkl] is converted by the plane
    // rule.
    showDirection(o.zoneAxis, zoneInFourIndices, f.zoneAxisUH, f.zoneAxisVK, f.zoneAxisWL, f.zoneAxisT,
                  o.zoneAxisIsUVW);
    f.zoneAxisT->setEnabled(false);
    f.zoneAxisT->setVisible(zoneInFourIndices);

    f.rotationCrystalA->setText(numberText(o.rotationCrystalA, 4));
    // The bottom rotation is labelled clockwise and the top one counterclockwise, hence the sign
    // change for B alone: a stored -5 for B is shown as 5, while a stored 5 for A stays 5.
    f.rotationCrystalB->setText(numberText(negated(o.rotationCrystalB), 4));
    f.drawPenetratingLattices->setChecked(o.drawPenetratingLattices);
    f.interfaceWidth->setText(numberText(p.interfaceWidth, 6));
    f.interfaceHeight->setText(numberText(p.interfaceHeight, 6));
    f.minDistance->setText(numberText(p.minDistance, 6));
    // Has to stay last, because it records the field texts as they stand now. A setText placed
    // after it would leave the remembered text different from the one on screen.
    f.openingTexts.rememberFieldsOf(this);
}

void TEditInterfaceDialog::accept()
{
    // The directions' t boxes only show t; the zone axis is in four indices
    // while its t box shows.
    const InterfaceParameters& p = *parameters;
    // The first two flags come from the record, the third from the form as it currently looks.
    // When the reading returns false, QDialog::accept is not reached and the dialog stays open
    // with the typed texts in place.
    if (readInterfaceForm(*form, *parameters, {p.fourIndexA, p.fourIndexB, isShown(form->zoneAxisT), false}))
        QDialog::accept();
}
