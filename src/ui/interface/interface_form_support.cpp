/*
 * Creates the named widgets of the interface dialogs at fixed rectangles and turns the text in
 * them into the orientation and size values of an interface record. The object names given on
 * creation serve later as keys: setFocusChain finds the widgets by them. readInterfaceForm takes a
 * filled form through three stages: the boxes are judged first, then the record is written, and
 * then the crystals decide whether the orientation can be used. Four-index input is converted on
 * the way into the record when the caller flags it, and some angles change sign there, so showing
 * a stored value needs the reverse step.
 */
#include "ui/interface/interface_form_support.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/log.h"
#include "core/geometry.h"
#include "model/crystal/crystal.h"
#include "model/interface/interface.h"

QLineEdit* makeLineEdit(const char* objectName, const QString& text)
{
    auto* box = new QLineEdit(text);
    box->setObjectName(QString::fromLatin1(objectName));
    return box;
}

QLabel* makeLabel(const QString& text, const char* objectName)
{
    auto* label = new QLabel(text);
    // Without a name the label cannot be reached by a name search, which suits captions that no
    // code changes later.
    if (objectName)
        label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

QRadioButton* makeRadioButton(const char* objectName, const QString& text)
{
    auto* button = new QRadioButton(text);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

QCheckBox* makeCheckBox(const char* objectName, const QString& text)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(objectName));
    return box;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const QString& title, const QRect& at)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(at);
    return box;
}

// Qt makes radio buttons exclusive by themselves only among children of one parent. The explicit
// group keeps a pair exclusive when its buttons are placed in different containers, and it is
// destroyed with owner.
QButtonGroup* pairRadioButtons(QWidget* owner, QRadioButton* first, QRadioButton* second)
{
    auto* group = new QButtonGroup(owner);
    group->addButton(first);
    group->addButton(second);
    return group;
}

namespace {

QWidget* placeBox(QWidget* parent, const QRect& at, QBoxLayout* layout, std::initializer_list<QWidget*> widgets,
                  int spacing)
{
    auto* container = new QWidget(parent);
    container->setGeometry(at);
    // Layouts start with margins taken from the style. They would eat into the small rectangles
    // the dialogs hand in, so the widgets get the whole area.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets) {
        if (w)
            layout->addWidget(w);
        else
            layout->addStretch(1);
    }
    // Until this call the layout has no widget of its own. Setting it gives the container
    // ownership of the layout and makes the listed widgets its children, so they live and die with
    // it.
    container->setLayout(layout);
    return container;
}

} // namespace

QWidget* placeRow(QWidget* parent, const QRect& at, std::initializer_list<QWidget*> widgets, int spacing)
{
    return placeBox(parent, at, new QHBoxLayout, widgets, spacing);
}

QWidget* placeColumn(QWidget* parent, const QRect& at, std::initializer_list<QWidget*> widgets, int spacing)
{
    return placeBox(parent, at, new QVBoxLayout, widgets, spacing);
}

// setParent moves the widget to the origin of its new parent, so the rectangle has to be set
// afterwards.
void placeAt(QWidget* parent, QWidget* widget, const QRect& at)
{
    widget->setParent(parent);
    widget->setGeometry(at);
}

void setPointSize(QWidget* widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
}

void setFocusChain(QWidget* dialog, std::initializer_list<const char*> names)
{
    // A name that is not found is skipped without breaking the chain, because previous stays at
    // the last widget that was found: for a, missing, c the tab order goes from a to c. Widgets
    // must already be descendants of the dialog when this runs.
    QWidget* previous = nullptr;
    for (const char* name : names) {
        auto* next = dialog->findChild<QWidget*>(QString::fromLatin1(name));
        if (previous && next)
            QWidget::setTabOrder(previous, next);
        if (next)
            previous = next;
    }
}

QString indexText(double value)
{
    // Converting a NaN or an out-of-range double to an integer is undefined, so such values are
    // turned into "0" before the cast. Ordinary values lose their fraction: -2.7 gives "-2".
    if (!std::isfinite(value) || std::fabs(value) > 2.0e9)
        return QStringLiteral("0");
    return QString::number(static_cast<long long>(value));
}

QString numberText(double value, int digits)
{
    // The digits are significant ones, not decimals: 12.3456 with 3 digits gives "12.3". Large
    // values switch to exponent form, 1234 giving "1.23e+03", which boxNumber can read back.
    return QString::number(value, 'g', digits);
}

float boxNumber(const QLineEdit* box)
{
    bool ok = false;
    // toFloat expects a decimal point whatever the system's locale is, and clears ok for text
    // beyond the range of a float as well, so that also reads as 0.
    const float value = box->text().toFloat(&ok);
    return ok ? value : 0.0f;
}

void readIndices(Vector4& v, const QLineEdit* x, const QLineEdit* y, const QLineEdit* z)
{
    v.x = boxNumber(x);
    v.y = boxNumber(y);
    v.z = boxNumber(z);
}

float negated(float value)
{
    // The comparison is true for -0.0f as well, so a negative zero coming in also leaves as +0.
    return value == 0.0f ? 0.0f : -value;
}

namespace {

double snappedToWhole(double value)
{
    const double whole = std::round(value);
    return std::fabs(value - whole) < 1e-3 ? whole : value;
}

} // namespace

Vector4 fromFourIndex(const Vector4& uvw)
{
    // The three-index direction [100] is shown as 0.666667, -0.333333, 0. Read back, 2U + V is
    // 1.000001 and 2V + U is 0.000001, which snap to 1 and 0. Without the snapping the small
    // remainders would stay in the indices.
    return Vector4(snappedToWhole(2.0 * uvw.x + uvw.y), snappedToWhole(2.0 * uvw.y + uvw.x), uvw.z, 0.0);
}

Vector4 toFourIndex(const Vector4& uvw)
{
    // The result is not scaled to whole numbers, so it keeps the length of the direction: [100]
    // becomes U = 2/3, V = -1/3, W = 0 with -1/3 as the fourth component.
    const double u = (2.0 * uvw.x - uvw.y) / 3.0, v = (2.0 * uvw.y - uvw.x) / 3.0;
    return Vector4(u, v, uvw.z, -(u + v));
}

Vector4 zoneFromFourIndex(const Vector4& typed, bool isDirection)
{
    if (isDirection)
        return fromFourIndex(typed);
    Vector4 hkl;
    millerBravaisPlaneToMiller(typed, hkl);
    return hkl;
}

Vector4 zoneToFourIndex(const Vector4& zone, bool isDirection)
{
    if (isDirection)
        return toFourIndex(zone);
    Vector4 hkil;
    millerPlaneToMillerBravais(zone, hkil);
    return hkil;
}

QString derivedThirdIndex(const QString& u, const QString& v)
{
    bool okU = false, okV = false;
    // The sum is formed in 64 bits, as two extreme int values would overflow an int. "1" and "-2"
    // give "1"; "1.5" and "2" give "-2", since "1.5" does not parse.
    const long long nu = u.toInt(&okU, 10), nv = v.toInt(&okV, 10);
    return QString::number(-((okU ? nu : 0) + (okV ? nv : 0)));
}

QString nameOf(const TCrystal* crystal)
{
    return crystal ? crystal->nameText() : QString();
}

bool isShown(const QWidget* widget)
{
    // isVisible would not do here: it is false for each child of a dialog that has not been opened
    // yet.
    return !widget->isHidden();
}

void InterfaceFormBoxes::makeSpecifyButtons(QWidget* dialog)
{
    specifyAsPlaneDirection = makeRadioButton("specifyAsPlaneDirection", QStringLiteral("Specify as Planes/Directions"));
    specifyAsAxisAngle = makeRadioButton("specifyAsAxisAngle", QStringLiteral("Specify as Axis/Angle Pair"));
    specifyAsPlaneDirection->setChecked(true);
    pairRadioButtons(dialog, specifyAsPlaneDirection, specifyAsAxisAngle);
}

void InterfaceFormBoxes::makeOkCancel(QDialog* dialog, const QRect& at)
{
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(at);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

namespace {

// Indices are whole: a fractional one names no lattice plane or direction.
constexpr int kLargestIndex = 10000;
// Degrees, and angstroms between atoms across the interface.
constexpr double kLargestTurn = 360.0;
constexpr double kLargestMinDistance = 10.0;

// Every number box but the display size, judged in the order of the form;
// a refusal names the box and focuses it.
bool interfaceBoxesHold(const InterfaceFormBoxes& f)
{
    const NumberRange index = wholeFromTo(-kLargestIndex, kLargestIndex);
    const NumberRange turn = numberFromTo(-kLargestTurn, kLargestTurn);
    const QString planeA = QStringLiteral("Crystal A: Planes %1"), planeB = QStringLiteral("Crystal B: Planes %1");
    const QString directionA = QStringLiteral("Crystal A: Directions %1");
    const QString directionB = QStringLiteral("Crystal B: Directions %1");
    const QString axis = QStringLiteral("Axis Angle Pair: Rotation Axis %1");
    const QString plane = QStringLiteral("Interface Plane [HKL]: %1"), zone = QStringLiteral("Zone Axis: %1");
    // The rows are judged from top to bottom and the first refusal ends the check, so their order
    // decides which box the user is sent to. The t boxes are judged whether or not the caller has
    // them read. A new number box needs a row here besides its reading in readInterfaceForm.
    const struct {
        QLineEdit* box;
        QString name;
        NumberRange range;
    } boxes[] = {
        {f.crystalA_PlaneH, planeA.arg('h'), index},
        {f.crystalA_PlaneK, planeA.arg('k'), index},
        {f.crystalA_PlaneL, planeA.arg('l'), index},
        {f.crystalA_DirectionU, directionA.arg('u'), index},
        {f.crystalA_DirectionV, directionA.arg('v'), index},
        {f.crystalA_DirectionW, directionA.arg('w'), index},
        {f.crystalA_DirectionT, directionA.arg('t'), index},
        {f.crystalB_PlaneH, planeB.arg('h'), index},
        {f.crystalB_PlaneK, planeB.arg('k'), index},
        {f.crystalB_PlaneL, planeB.arg('l'), index},
        {f.crystalB_DirectionU, directionB.arg('u'), index},
        {f.crystalB_DirectionV, directionB.arg('v'), index},
        {f.crystalB_DirectionW, directionB.arg('w'), index},
        {f.crystalB_DirectionT, directionB.arg('t'), index},
        {f.rotationAxisH, axis.arg('u'), index},
        {f.rotationAxisK, axis.arg('v'), index},
        {f.rotationAxisL, axis.arg('w'), index},
        {f.rotationAngle, QStringLiteral("Axis Angle Pair: Rotation Angle"), turn},
        {f.interfaceH, plane.arg('h'), index},
        {f.interfaceK, plane.arg('k'), index},
        {f.interfaceL, plane.arg('l'), index},
        {f.minDistance, QStringLiteral("Min. Allowed Atom Dist. of Top to Bottom [Å]"),
         numberFromTo(0.0, kLargestMinDistance)},
        {f.zoneAxisUH, zone.arg('u'), index},
        {f.zoneAxisVK, zone.arg('v'), index},
        {f.zoneAxisWL, zone.arg('w'), index},
        {f.zoneAxisT, zone.arg('t'), index},
        {f.rotationCrystalA, QStringLiteral("Rotation Top [CCW]"), turn},
        {f.rotationCrystalB, QStringLiteral("Rotation Bottom [CW]"), turn},
    };
    for (const auto& b : boxes)
        if (!f.openingTexts.check(b.box, b.name, b.range))
            return false;
    return true;
}

} // namespace

bool readInterfaceForm(const InterfaceFormBoxes& f, InterfaceParameters& p, const FourIndexEntry& fourIndex)
{
    // A display narrower than an atom shows nothing, and one wider than a
    // micrometre no atom one could tell apart.
    const NumberRange sides = numberFromTo(kShortestInterfaceSide, kLongestInterfaceSide);
    // These checks and interfaceBoxesHold come before the first write to p, so a refused box
    // leaves the record as it was.
    if (!f.openingTexts.check(f.interfaceWidth, QStringLiteral("Width [Å]"), sides)
        || !f.openingTexts.check(f.interfaceHeight, QStringLiteral("Height [Å]"), sides))
        return false;
    if (!interfaceBoxesHold(f))
        return false;
    InterfaceOrientation& o = p.orientation;
    o.specifyAsPlaneDirection = f.specifyAsPlaneDirection->isChecked();
    o.interfaceIsRelativeToA = f.interfaceIsRelativeToA->isChecked();
    o.zoneAxisIsRelativeToA = f.zoneAxisIsRelativeToA->isChecked();
    o.zoneAxisIsUVW = f.zoneAxisIsUVW->isChecked();

    // The outcome is kept instead of returned at once, so that the rest of the form still reaches
    // the record.
    bool relationshipHolds = true;
    // Only the boxes of the chosen way are read; the record's values for the other way stay
    // unchanged.
    if (o.specifyAsPlaneDirection) {
        readIndices(o.planeA, f.crystalA_PlaneH, f.crystalA_PlaneK, f.crystalA_PlaneL);
        readIndices(o.planeB, f.crystalB_PlaneH, f.crystalB_PlaneK, f.crystalB_PlaneL);
        readIndices(o.directionA, f.crystalA_DirectionU, f.crystalA_DirectionV, f.crystalA_DirectionW);
        if (fourIndex.readDirectionT)
            o.directionA.w = boxNumber(f.crystalA_DirectionT);
        readIndices(o.directionB, f.crystalB_DirectionU, f.crystalB_DirectionV, f.crystalB_DirectionW);
        if (fourIndex.readDirectionT)
            o.directionB.w = boxNumber(f.crystalB_DirectionT);
        // The conversion uses only U, V and W and sets the fourth component to 0, so a t read just
        // before does not survive it.
        if (fourIndex.directionA)
            o.directionA = fromFourIndex(o.directionA);
        if (fourIndex.directionB)
            o.directionB = fromFourIndex(o.directionB);
        // Each crystal's own plane and direction first: a fault there is
        // named by its crystal, where the comparison of the two angles could
        // only say that they differ.
        QString problem;
        if (p.crystalA && p.crystalB) {
            // The angles are compared only once each crystal's own plane and direction agree. The
            // directions are first expressed in reciprocal components, the form in which
            // planeAngleMatches is given them beside the planes.
            problem = planeDirectionProblem(*p.crystalA, *p.crystalB, o);
            if (problem.isEmpty()) {
                Vector4 reciprocalA, reciprocalB;
                p.crystalA->directToReciprocal(o.directionA, reciprocalA);
                p.crystalB->directToReciprocal(o.directionB, reciprocalB);
                if (!p.crystalA->planeAngleMatches(o.planeA, reciprocalA, *p.crystalB, o.planeB, reciprocalB))
                    problem = QStringLiteral("The angle between plane and direction of %1 differs from that of %2: "
                                             "see \"Planes\" and \"Directions\".")
                                  .arg(crystalInMessage(p.crystalA, "A"), crystalInMessage(p.crystalB, "B"));
            }
        } else {
            problem = QStringLiteral("Choose crystal A and crystal B");
        }
        relationshipHolds = problem.isEmpty();
        if (!relationshipHolds)
            showMessage(problem);
    } else {
        readIndices(o.rotationAxis, f.rotationAxisH, f.rotationAxisK, f.rotationAxisL);
        // The record holds the opposite sign of the box: 30 typed is stored as -30. The rotation
        // of crystal B below is treated the same way, its box counting clockwise.
        o.rotationAngle = negated(boxNumber(f.rotationAngle));
    }

    readIndices(o.interfacePlane, f.interfaceH, f.interfaceK, f.interfaceL);
    readIndices(o.zoneAxis, f.zoneAxisUH, f.zoneAxisVK, f.zoneAxisWL);
    o.zoneAxis.w = boxNumber(f.zoneAxisT);
    // The flag for direction or plane normal must already be in the record, as it selects the
    // conversion.
    if (fourIndex.zoneAxis)
        o.zoneAxis = zoneFromFourIndex(o.zoneAxis, o.zoneAxisIsUVW);
    o.rotationCrystalA = boxNumber(f.rotationCrystalA);
    o.rotationCrystalB = negated(boxNumber(f.rotationCrystalB));
    o.drawPenetratingLattices = f.drawPenetratingLattices->isChecked();
    p.interfaceWidth = boxNumber(f.interfaceWidth);
    p.interfaceHeight = boxNumber(f.interfaceHeight);
    p.minDistance = boxNumber(f.minDistance);

    // The message has been shown above; returning here keeps a second one from following for the
    // same input.
    if (!relationshipHolds)
        return false;
    // Zero indices or an interface normal along the zone would leave the
    // interface without a frame: refuse it while the user can still correct it.
    QString problem;
    // With a crystal absent this test is skipped. That happens only for an axis/angle pair, as
    // planes and directions without both crystals have failed already.
    if (p.crystalA && p.crystalB && !interfaceOrientationIsUsable(*p.crystalA, *p.crystalB, o, &problem)) {
        showMessage(problem);
        return false;
    }
    return true;
}
