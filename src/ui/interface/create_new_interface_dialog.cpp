/*
 * Gathers two crystals and their relative orientation in one fixed-width form and builds an
 * interface from them before the dialog closes. The constructor lays out the widgets through
 * Form::build, lists the crystal windows, fills the boxes from the caller's record and only then
 * connects the slots that react to the lists and to typing. While it is open, the selection and 4
 * Index slots keep the derived t boxes, their visibility and the record's four-index flags in
 * step. accept looks the crystals up again, reads the form and builds; createInterfaceFromDialog
 * takes the result before deleting the dialog.
 */
#include "ui/interface/create_new_interface_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "ui/frame/window_list.h"
#include "core/task_progress.h"
#include "core/user_interaction.h"
#include "core/wait_cursor.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "model/interface/interface.h"
#include "ui/interface/interface_form_support.h"

// The base carries the boxes that readInterfaceForm reads in accept; the fields added here serve
// only this dialog. They are plain pointers with no value until build has run.
struct TCreateNewInterfaceDialog::Form : InterfaceFormBoxes {
    QComboBox *chooseCrystalA, *chooseCrystalB;
    QLabel *nameA, *nameB, *labelT;
    // One tick for each crystal's direction row and one for the zone axis. The zone tick follows
    // the tick of the crystal that the zone axis is relative to, but can also be clicked by
    // itself.
    QCheckBox *fourIndexA, *fourIndexB, *fourIndexAB;

    void build(QDialog* dialog);
};

namespace {

QLabel* heading(const char* text)
{
    QLabel* label = makeLabel(QString::fromLatin1(text));
    setPointSize(label, 11);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString relativeTo(const TCrystal* crystal)
{
    return QStringLiteral("Relative to: %1").arg(crystal->nameText());
}

} // namespace

// Creates every widget and fixes the layout, knowing nothing of the crystals or the record. The
// relative-to buttons and name labels stay blank here until showCrystalNames writes them.
void TCreateNewInterfaceDialog::Form::build(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("TCreateNewInterfaceDialog"));
    dialog->setWindowTitle(QStringLiteral("Create New Interface"));
    setPointSize(dialog, 8);
    dialog->resize(758, 441);
    // Minimum and maximum width are equal, so only the height can change, between 400 and 495. The
    // groups below sit at absolute positions that count on this width: the zone group, for
    // example, ends at 391 + 352 = 743, inside 758.
    dialog->setMinimumSize(758, 400);
    dialog->setMaximumSize(758, 495);

    chooseCrystalA = new QComboBox;
    chooseCrystalA->setObjectName(QStringLiteral("chooseCrystalA"));
    chooseCrystalA->setMinimumWidth(240);
    chooseCrystalB = new QComboBox;
    chooseCrystalB->setObjectName(QStringLiteral("chooseCrystalB"));
    chooseCrystalB->setMinimumWidth(240);
    placeRow(dialog, QRect(18, 20, 727, 34),
             {makeLabel(QStringLiteral("Top Crystal (A)")), chooseCrystalA, nullptr,
              makeLabel(QStringLiteral("Bottom Crystal (B)")), chooseCrystalB});

    // Has to come before the next row, which places the two specify buttons this call creates.
    makeSpecifyButtons(dialog);
    placeRow(dialog, QRect(18, 60, 692, 26), {specifyAsPlaneDirection, nullptr, specifyAsAxisAngle});

    // Parallel planes and directions: a grid of the headings and both crystals' rows.
    auto* planes = new QGroupBox(QStringLiteral("Parallel Planes , Parallel Directions"), dialog);
    planes->setGeometry(12, 90, 534, 121);
    auto* grid = new QGridLayout(planes);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(1);
    nameA = makeLabel(QString(), "nameA");
    nameB = makeLabel(QString(), "nameB");
    crystalA_PlaneH = makeLineEdit("crystalA_PlaneH");
    crystalA_PlaneK = makeLineEdit("crystalA_PlaneK");
    crystalA_PlaneL = makeLineEdit("crystalA_PlaneL");
    crystalA_DirectionU = makeLineEdit("crystalA_DirectionU");
    crystalA_DirectionV = makeLineEdit("crystalA_DirectionV");
    crystalA_DirectionW = makeLineEdit("crystalA_DirectionW");
    crystalA_DirectionT = makeLineEdit("crystalA_DirectionT");
    crystalB_PlaneH = makeLineEdit("crystalB_PlaneH");
    crystalB_PlaneK = makeLineEdit("crystalB_PlaneK");
    crystalB_PlaneL = makeLineEdit("crystalB_PlaneL");
    crystalB_DirectionU = makeLineEdit("crystalB_DirectionU");
    crystalB_DirectionV = makeLineEdit("crystalB_DirectionV");
    crystalB_DirectionW = makeLineEdit("crystalB_DirectionW");
    crystalB_DirectionT = makeLineEdit("crystalB_DirectionT");
    // The t boxes are for display only. Their text comes from the slots, which derive it from u
    // and v, so typing into them could only contradict the other two indices.
    crystalA_DirectionT->setEnabled(false);
    crystalB_DirectionT->setEnabled(false);
    fourIndexA = makeCheckBox("fourIndexA", QStringLiteral("4 Index"));
    fourIndexB = makeCheckBox("fourIndexB", QStringLiteral("4 Index"));
    labelT = heading("t");
    labelT->setObjectName(QStringLiteral("labelT"));
    grid->addWidget(makeLabel(QStringLiteral("Planes")), 0, 2, 1, 3, Qt::AlignCenter);
    grid->addWidget(makeLabel(QStringLiteral("Directions")), 0, 5, 1, 4, Qt::AlignCenter);
    const char* headings[] = {"h", "k", "l", "u", "v", "w"};
    for (int i = 0; i < 6; ++i)
        grid->addWidget(heading(headings[i]), 1, 2 + i);
    grid->addWidget(labelT, 1, 8);
    // One entry for each crystal, holding copies of the widget pointers, so it has to follow their
    // creation. The order of the boxes is the column order and must match the headings h k l u v w
    // t.
    const struct {
        const char* title;
        QLabel* name;
        QLineEdit* boxes[7];
        QCheckBox* fourIndex;
    } rows[2] = {{"Crystal A: ",
                  nameA,
                  {crystalA_PlaneH, crystalA_PlaneK, crystalA_PlaneL, crystalA_DirectionU, crystalA_DirectionV,
                   crystalA_DirectionW, crystalA_DirectionT},
                  fourIndexA},
                 {"Crystal B: ",
                  nameB,
                  {crystalB_PlaneH, crystalB_PlaneK, crystalB_PlaneL, crystalB_DirectionU, crystalB_DirectionV,
                   crystalB_DirectionW, crystalB_DirectionT},
                  fourIndexB}};
    // Rows 0 and 1 hold the headings, so crystal A lands in row 2 and crystal B in row 3. Box i
    // goes to column 2 + i: crystalA_DirectionU is i = 3 and lands in column 5, under the fourth
    // heading, u. The 4 Index box follows t in column 9.
    for (int r = 0; r < 2; ++r) {
        grid->addWidget(makeLabel(QString::fromLatin1(rows[r].title)), 2 + r, 0);
        grid->addWidget(rows[r].name, 2 + r, 1);
        for (int i = 0; i < 7; ++i)
            grid->addWidget(rows[r].boxes[i], 2 + r, 2 + i);
        grid->addWidget(rows[r].fourIndex, 2 + r, 9);
    }

    auto* axisAngle = new QGroupBox(QStringLiteral("Axis Angle Pair"), dialog);
    axisAngle->setGeometry(550, 89, 192, 121);
    auto* axisGrid = new QGridLayout(axisAngle);
    axisGrid->setContentsMargins(6, 4, 6, 4);
    axisGrid->setHorizontalSpacing(3);
    // The axis and angle keep the texts given here, axis 0 0 1 with angle 0. The constructor fills
    // the other number boxes from the record but leaves these four alone.
    rotationAxisH = makeLineEdit("rotationAxisH", QStringLiteral("0"));
    rotationAxisK = makeLineEdit("rotationAxisK", QStringLiteral("0"));
    rotationAxisL = makeLineEdit("rotationAxisL", QStringLiteral("1"));
    rotationAngle = makeLineEdit("rotationAngle", QStringLiteral("0"));
    rotationAngle->setMinimumWidth(50);
    axisGrid->addWidget(makeLabel(QStringLiteral("Rotation Axis")), 0, 0, 1, 3, Qt::AlignCenter);
    axisGrid->addWidget(makeLabel(QStringLiteral("Rot. Angle")), 0, 3, Qt::AlignCenter);
    axisGrid->addWidget(heading("u"), 1, 0);
    axisGrid->addWidget(heading("v"), 1, 1);
    axisGrid->addWidget(heading("w"), 1, 2);
    axisGrid->addWidget(rotationAxisH, 2, 0);
    axisGrid->addWidget(rotationAxisK, 2, 1);
    axisGrid->addWidget(rotationAxisL, 2, 2);
    axisGrid->addWidget(rotationAngle, 2, 3);

    auto* planeGroup = new QGroupBox(QStringLiteral("Interface Plane [hkl]"), dialog);
    planeGroup->setGeometry(12, 215, 374, 146);
    auto* planeGrid = new QGridLayout(planeGroup);
    planeGrid->setContentsMargins(6, 4, 6, 4);
    interfaceIsRelativeToA = makeRadioButton("interfaceIsRelativeToA", QString());
    interfaceIsRelativeToB = makeRadioButton("interfaceIsRelativeToB", QString());
    // A is the reference crystal at the start, both here and for the zone axis below. The
    // constructor relies on the latter when it decides whether the zone's 4 Index box shows at
    // opening.
    interfaceIsRelativeToA->setChecked(true);
    pairRadioButtons(dialog, interfaceIsRelativeToA, interfaceIsRelativeToB);
    interfaceH = makeLineEdit("interfaceH");
    interfaceK = makeLineEdit("interfaceK");
    interfaceL = makeLineEdit("interfaceL");
    minDistance = makeLineEdit("minDistance");
    minDistance->setMaximumWidth(60);
    planeGrid->addWidget(heading("A:"), 0, 0);
    planeGrid->addWidget(interfaceIsRelativeToA, 0, 1, 1, 4);
    planeGrid->addWidget(heading("B:"), 1, 0);
    planeGrid->addWidget(interfaceIsRelativeToB, 1, 1, 1, 4);
    planeGrid->addWidget(makeLabel(QStringLiteral("Interface Plane [HKL]")), 2, 0, 1, 2);
    planeGrid->addWidget(interfaceH, 2, 2);
    planeGrid->addWidget(interfaceK, 2, 3);
    planeGrid->addWidget(interfaceL, 2, 4);
    planeGrid->addWidget(makeLabel(QStringLiteral("Min. Allowed Atom Dist. of Top to Bottom [\u00c5]")), 3, 0, 1, 4);
    planeGrid->addWidget(minDistance, 3, 4);

    auto* zoneGroup =
        new QGroupBox(QStringLiteral("Zone Axis (Direction uvw, Plane Normal hkl)"), dialog);
    zoneGroup->setGeometry(391, 216, 352, 145);
    auto* zoneGrid = new QGridLayout(zoneGroup);
    zoneGrid->setContentsMargins(6, 4, 6, 4);
    zoneGrid->setVerticalSpacing(2);
    zoneAxisIsRelativeToA = makeRadioButton("zoneAxisIsRelativeToA", QString());
    zoneAxisIsRelativeToB = makeRadioButton("zoneAxisIsRelativeToB", QString());
    zoneAxisIsRelativeToA->setChecked(true);
    pairRadioButtons(dialog, zoneAxisIsRelativeToA, zoneAxisIsRelativeToB);
    // The [uvw] and [hkl] buttons get a group box of their own inside the zone group. Qt makes
    // sibling radio buttons exclusive by parent, so this choice stays independent of the choice
    // between A and B.
    auto* zoneKind = new QGroupBox;
    zoneKind->setObjectName(QStringLiteral("zoneaxis"));
    zoneAxisIsUVW = makeRadioButton("zoneAxisIsUVW", QStringLiteral("[uvw]"));
    zoneAxisIsHKL = makeRadioButton("zoneAxisIsHKL", QStringLiteral("[hkl]"));
    zoneAxisIsUVW->setChecked(true);
    pairRadioButtons(dialog, zoneAxisIsUVW, zoneAxisIsHKL);
    auto* kindRow = new QHBoxLayout(zoneKind);
    kindRow->setContentsMargins(4, 0, 4, 0);
    kindRow->addWidget(zoneAxisIsUVW);
    kindRow->addWidget(zoneAxisIsHKL);
    fourIndexAB = makeCheckBox("fourIndexAB", QStringLiteral("4 Index"));
    zoneAxisUH = makeLineEdit("zoneAxisUH");
    zoneAxisVK = makeLineEdit("zoneAxisVK");
    zoneAxisWL = makeLineEdit("zoneAxisWL");
    zoneAxisT = makeLineEdit("zoneAxisT");
    zoneAxisT->setEnabled(false);
    rotationCrystalA = makeLineEdit("rotationCrystalA");
    rotationCrystalB = makeLineEdit("rotationCrystalB");
    rotationCrystalA->setMaximumWidth(60);
    rotationCrystalB->setMaximumWidth(60);
    zoneGrid->addWidget(heading("A:"), 0, 0);
    zoneGrid->addWidget(zoneAxisIsRelativeToA, 0, 1, 1, 4);
    zoneGrid->addWidget(heading("B:"), 1, 0);
    zoneGrid->addWidget(zoneAxisIsRelativeToB, 1, 1, 1, 4);
    zoneGrid->addWidget(zoneKind, 2, 0, 1, 3);
    zoneGrid->addWidget(fourIndexAB, 2, 3, 1, 2);
    zoneGrid->addWidget(zoneAxisUH, 3, 1);
    zoneGrid->addWidget(zoneAxisVK, 3, 2);
    zoneGrid->addWidget(zoneAxisWL, 3, 3);
    zoneGrid->addWidget(zoneAxisT, 3, 4);
    auto* rotations = new QHBoxLayout;
    rotations->addWidget(makeLabel(QStringLiteral("Rotation Top [CCW]")));
    rotations->addWidget(rotationCrystalA);
    rotations->addStretch(1);
    rotations->addWidget(makeLabel(QStringLiteral("Rotation Bottom [CW]")));
    rotations->addWidget(rotationCrystalB);
    zoneGrid->addLayout(rotations, 4, 0, 1, 5);

    auto* dimensions = new QGroupBox(QStringLiteral("Initial Display Dimensions"), dialog);
    dimensions->setGeometry(12, 368, 375, 61);
    interfaceWidth = makeLineEdit("interfaceWidth");
    interfaceHeight = makeLineEdit("interfaceHeight");
    auto* dimensionRow = new QHBoxLayout(dimensions);
    dimensionRow->setContentsMargins(6, 2, 6, 4);
    dimensionRow->addWidget(makeLabel(QStringLiteral("Width [Å]")));
    dimensionRow->addWidget(interfaceWidth);
    dimensionRow->addWidget(makeLabel(QStringLiteral("Height [Å]")));
    dimensionRow->addWidget(interfaceHeight);

    drawPenetratingLattices = makeCheckBox("drawPenetratingLattices", QStringLiteral("Draw Interpenetrating Lattices"));
    placeAt(dialog, drawPenetratingLattices, QRect(396, 368, 231, 20));

    makeOkCancel(dialog, QRect(490, 398, 250, 32));

    // Comes last because the chain refers to widgets by object name, and they all have to exist by
    // now. Renaming a widget above means renaming it here too. The order runs through both planes
    // before both directions, and Qt passes over the t boxes while they are disabled.
    setFocusChain(dialog,
                  {"crystalA_PlaneH", "crystalA_PlaneK", "crystalA_PlaneL", "crystalB_PlaneH", "crystalB_PlaneK",
                   "crystalB_PlaneL", "crystalA_DirectionU", "crystalA_DirectionV", "crystalA_DirectionW",
                   "crystalA_DirectionT", "crystalB_DirectionU", "crystalB_DirectionV", "crystalB_DirectionW",
                   "crystalB_DirectionT", "interfaceH", "interfaceK", "interfaceL", "zoneAxisUH", "zoneAxisVK",
                   "zoneAxisWL", "zoneAxisT", "rotationCrystalA", "rotationCrystalB", "interfaceWidth",
                   "interfaceHeight", "rotationAxisH", "rotationAxisK", "rotationAxisL", "rotationAngle",
                   "chooseCrystalA", "chooseCrystalB", "specifyAsPlaneDirection", "specifyAsAxisAngle",
                   "drawPenetratingLattices", "interfaceIsRelativeToA", "interfaceIsRelativeToB",
                   "zoneAxisIsRelativeToA", "zoneAxisIsRelativeToB", "zoneAxisIsUVW", "zoneAxisIsHKL", "buttonBox"});
}

TCreateNewInterfaceDialog::TCreateNewInterfaceDialog(InterfaceParameters* parameters, QWidget* parent)
    : QDialog(parent), parameters(parameters), form(new Form)
{
    Form& f = *form;
    // Nothing may touch a pointer in the form before this call, since it is what sets them.
    f.build(this);

    for (int i = 0; i < gWindowList.count; ++i) {
        // The cast gives null for windows of other types, and a crystal window without a crystal
        // is passed over as well. Whatever gets past this test has a crystal to offer at this
        // moment.
        auto* window = qobject_cast<TCrystalWindow*>(gWindowList.at(i));
        if (!window || window->kind != kCrystalWindowKind || !window->crystal)
            continue;
        // The window and its two list entries are added in the same pass, so one index serves all
        // three. crystalOfEntry depends on that: sorting or filtering one of the lists alone would
        // pick the wrong crystal.
        windows.append(window);
        f.chooseCrystalA->addItem(window->windowTitle());
        f.chooseCrystalB->addItem(window->windowTitle());
    }
    InterfaceParameters& p = *parameters;
    // With no crystal window, both crystals stay null, the names stay blank and the 4 Index boxes
    // stay hidden; OK then returns without closing the dialog.
    if (!windows.isEmpty()) {
        // The crystal of the window the dialog was opened from, else the first.
        QWidget* from = parent ? parent->window() : nullptr;
        // With three windows listed and the parent in the second, proposed becomes 1 and both
        // lists start there. A parent that is null or not listed leaves it at 0.
        int proposed = 0;
        for (int i = 0; i < windows.size(); ++i)
            if (windows[i] == from)
                proposed = i;
        f.chooseCrystalA->setCurrentIndex(proposed);
        f.chooseCrystalB->setCurrentIndex(proposed);
        crystalA = crystalB = windows[proposed]->crystal;
        p.crystalA = p.crystalB = crystalA;
    }

    // The fields start in their three-index state, with every t box, the t heading and the 4 Index
    // boxes hidden. The code after this brings back only the boxes that a hexagonal crystal
    // allows.
    for (QWidget* w : {static_cast<QWidget*>(f.labelT), static_cast<QWidget*>(f.crystalA_DirectionT),
                       static_cast<QWidget*>(f.crystalB_DirectionT), static_cast<QWidget*>(f.zoneAxisT)})
        w->hide();
    for (QCheckBox* box : {f.fourIndexA, f.fourIndexB, f.fourIndexAB}) {
        box->setChecked(false);
        box->hide();
    }
    if (crystalA) {
        showCrystalNames(true);
        // A hexagonal crystal A also brings up the zone axis box, because the zone axis starts out
        // relative to A. Crystal B further down brings up only its own.
        if (crystalA->hexagonalAxes) {
            f.fourIndexA->show();
            f.fourIndexAB->show();
        }
    }
    if (crystalB) {
        showCrystalNames(false);
        if (crystalB->hexagonalAxes)
            f.fourIndexB->show();
    }
    // Connected whatever the first crystals: a hexagonal crystal chosen
    // later offers its 4 Index box too.
    connect(f.fourIndexA, &QCheckBox::clicked, this, &TCreateNewInterfaceDialog::use4IndexNotationForA);
    // The clicked signal comes from the user alone, not from setChecked. A slot that ticks another
    // box from code therefore has to call that box's handler itself, as use4IndexNotationForA does
    // for the zone axis.
    connect(f.zoneAxisIsRelativeToA, &QRadioButton::clicked, this,
            &TCreateNewInterfaceDialog::zoneAxisIsRelativeToAClicked);
    connect(f.fourIndexB, &QCheckBox::clicked, this, &TCreateNewInterfaceDialog::use4IndexNotationForB);
    connect(f.zoneAxisIsRelativeToB, &QRadioButton::clicked, this,
            &TCreateNewInterfaceDialog::zoneAxisIsRelativeToBClicked);
    connect(f.fourIndexAB, &QCheckBox::clicked, this, &TCreateNewInterfaceDialog::use4IndexNotationForZone);

    const InterfaceOrientation& o = p.orientation;
    // Pairs each row of boxes with the record's vector, component i going to box i. Planes have no
    // fourth box, so their null entry is skipped; directions and the zone axis put component 3
    // into t.
    const struct {
        QLineEdit* boxes[4];
        const Vector4& value;
    } indices[] = {
        {{f.crystalA_PlaneH, f.crystalA_PlaneK, f.crystalA_PlaneL, nullptr}, o.planeA},
        {{f.crystalB_PlaneH, f.crystalB_PlaneK, f.crystalB_PlaneL, nullptr}, o.planeB},
        {{f.crystalA_DirectionU, f.crystalA_DirectionV, f.crystalA_DirectionW, f.crystalA_DirectionT}, o.directionA},
        {{f.crystalB_DirectionU, f.crystalB_DirectionV, f.crystalB_DirectionW, f.crystalB_DirectionT}, o.directionB},
        {{f.interfaceH, f.interfaceK, f.interfaceL, nullptr}, o.interfacePlane},
        {{f.zoneAxisUH, f.zoneAxisVK, f.zoneAxisWL, f.zoneAxisT}, o.zoneAxis},
    };
    for (const auto& row : indices)
        for (int i = 0; i < 4; ++i)
            if (row.boxes[i])
                row.boxes[i]->setText(indexText(row.value[i]));
    f.rotationCrystalA->setText(numberText(o.rotationCrystalA, 6));
    // The bottom crystal's angle is shown with its sign turned, as its label counts clockwise
    // while the top one counts counterclockwise. A stored 30 appears as -30.
    f.rotationCrystalB->setText(numberText(negated(o.rotationCrystalB), 6));
    f.interfaceWidth->setText(numberText(p.interfaceWidth, 6));
    f.interfaceHeight->setText(numberText(p.interfaceHeight, 6));
    f.minDistance->setText(numberText(p.minDistance, 6));
    // Has to follow the setText calls above, so that what is remembered is the text the user first
    // sees, after rounding and formatting.
    f.openingTexts.rememberFieldsOf(this);
    f.drawPenetratingLattices->setChecked(o.drawPenetratingLattices);

    // The lists are connected only now because filling an empty combo box selects its first entry
    // and emits currentIndexChanged. Connected earlier, the slots would have run on a
    // half-prepared form.
    connect(f.chooseCrystalA, &QComboBox::currentIndexChanged, this, &TCreateNewInterfaceDialog::crystalASelected);
    connect(f.chooseCrystalB, &QComboBox::currentIndexChanged, this, &TCreateNewInterfaceDialog::crystalBSelected);
    // textEdited reports typing only, so text set from code does not come back through these
    // slots.
    connect(f.crystalA_DirectionU, &QLineEdit::textEdited, this, &TCreateNewInterfaceDialog::crystalADirectionUEdited);
    connect(f.crystalA_DirectionV, &QLineEdit::textEdited, this, &TCreateNewInterfaceDialog::crystalADirectionVEdited);
    connect(f.crystalB_DirectionU, &QLineEdit::textEdited, this, &TCreateNewInterfaceDialog::crystalBDirectionUEdited);
    connect(f.crystalB_DirectionV, &QLineEdit::textEdited, this, &TCreateNewInterfaceDialog::crystalBDirectionVEdited);
    connect(f.zoneAxisUH, &QLineEdit::textEdited, this, &TCreateNewInterfaceDialog::zoneAxisUEdited);
    connect(f.zoneAxisVK, &QLineEdit::textEdited, this, &TCreateNewInterfaceDialog::zoneAxisVEdited);
}

TCreateNewInterfaceDialog::~TCreateNewInterfaceDialog()
{
    // Form only points at the widgets created in build. Those belong to the dialog through their
    // Qt parents and are destroyed with it.
    delete form;
}

// Turns a list index into a crystal, or null when there is none: index -1 from an empty list, an
// index past the end, or a window closed since the dialog was made, whose QPointer has become
// null. The crystal is read from the window at each call, not remembered.
TCrystal* TCreateNewInterfaceDialog::crystalOfEntry(int index) const
{
    if (index < 0 || index >= windows.size() || !windows[index])
        return nullptr;
    return windows[index]->crystal;
}

// Writes the crystal's name in the three places that show it. The crystal of the chosen side must
// not be null; the callers check or set it first.
void TCreateNewInterfaceDialog::showCrystalNames(bool forA)
{
    const TCrystal* crystal = forA ? crystalA : crystalB;
    (forA ? form->nameA : form->nameB)->setText(crystal->nameText());
    (forA ? form->interfaceIsRelativeToA : form->interfaceIsRelativeToB)->setText(relativeTo(crystal));
    (forA ? form->zoneAxisIsRelativeToA : form->zoneAxisIsRelativeToB)->setText(relativeTo(crystal));
}

// --- choosing the crystals -----------------------------------------------------------------

void TCreateNewInterfaceDialog::crystalASelected(int index)
{
    // A null result leaves the earlier crystal and its labels in place. A valid one changes only
    // the dialog's own pointer; the record's crystal waits for OK.
    TCrystal* chosen = crystalOfEntry(index);
    if (!chosen)
        return;
    crystalA = chosen;
    showCrystalNames(true);
    showFourIndexFields(true);
}

void TCreateNewInterfaceDialog::crystalBSelected(int index)
{
    TCrystal* chosen = crystalOfEntry(index);
    if (!chosen)
        return;
    // Set before the two calls below, since both read the crystal from the member and not from an
    // argument.
    crystalB = chosen;
    showCrystalNames(false);
    showFourIndexFields(false);
}

// Adapts one row to a newly chosen crystal. If A was hexagonal with its box ticked and a crystal
// without hexagonal axes is chosen, the tick is cleared, the box and its t disappear, and the
// record's flag becomes false. If the zone axis is relative to A, its tick goes too and its t
// returns to 0.
void TCreateNewInterfaceDialog::showFourIndexFields(bool forA)
{
    Form& f = *form;
    const TCrystal* crystal = forA ? crystalA : crystalB;
    QCheckBox* fourIndex = forA ? f.fourIndexA : f.fourIndexB;
    QLineEdit* t = forA ? f.crystalA_DirectionT : f.crystalB_DirectionT;
    QRadioButton* zoneRelative = forA ? f.zoneAxisIsRelativeToA : f.zoneAxisIsRelativeToB;
    const bool hexagonal = crystal && crystal->hexagonalAxes;
    // The tick is cleared before anything reads it, because the t box, the record's flag and the
    // heading all depend on it below. A hexagonal crystal keeps the tick it finds.
    if (!hexagonal)
        fourIndex->setChecked(false);
    fourIndex->setVisible(hexagonal);
    // A row's t box shows with its 4 Index box ticked, as ticking it shows
    // it; the heading shows over either row's box.
    t->setVisible(hexagonal && fourIndex->isChecked());
    f.labelT->setVisible(isShown(f.crystalA_DirectionT) || isShown(f.crystalB_DirectionT));
    (forA ? parameters->fourIndexA : parameters->fourIndexB) = fourIndex->isChecked();
    // The zone axis has one 4 Index box for both crystals, so a change to the crystal it is not
    // relative to must leave it alone.
    if (zoneRelative->isChecked()) {
        f.fourIndexAB->setVisible(hexagonal);
        if (!hexagonal)
            f.fourIndexAB->setChecked(false);
        use4IndexNotationForZone(hexagonal && f.fourIndexAB->isChecked());
    }
}

// --- four-index entry -------------------------------------------------------------------------

void TCreateNewInterfaceDialog::crystalADirectionUEdited(const QString& text)
{
    if (form->fourIndexA->isChecked())
        form->crystalA_DirectionT->setText(derivedThirdIndex(text, form->crystalA_DirectionV->text()));
}

void TCreateNewInterfaceDialog::crystalADirectionVEdited(const QString& text)
{
    if (form->fourIndexA->isChecked())
        form->crystalA_DirectionT->setText(derivedThirdIndex(form->crystalA_DirectionU->text(), text));
}

void TCreateNewInterfaceDialog::crystalBDirectionUEdited(const QString& text)
{
    if (form->fourIndexB->isChecked())
        form->crystalB_DirectionT->setText(derivedThirdIndex(text, form->crystalB_DirectionV->text()));
}

void TCreateNewInterfaceDialog::crystalBDirectionVEdited(const QString& text)
{
    if (form->fourIndexB->isChecked())
        form->crystalB_DirectionT->setText(derivedThirdIndex(form->crystalB_DirectionU->text(), text));
}

// The same derivation for the zone axis, governed by its own tick and not by that of either
// crystal's row.
void TCreateNewInterfaceDialog::zoneAxisUEdited(const QString& text)
{
    if (form->fourIndexAB->isChecked())
        form->zoneAxisT->setText(derivedThirdIndex(text, form->zoneAxisVK->text()));
}

void TCreateNewInterfaceDialog::zoneAxisVEdited(const QString& text)
{
    if (form->fourIndexAB->isChecked())
        form->zoneAxisT->setText(derivedThirdIndex(form->zoneAxisUH->text(), text));
}

// Switches crystal A's direction row between three and four indices. The t heading is shared, so
// it stays while row B still shows its t.
void TCreateNewInterfaceDialog::use4IndexNotationForA(bool checked)
{
    Form& f = *form;
    parameters->fourIndexA = checked;
    f.labelT->setVisible(checked || isShown(f.crystalB_DirectionT));
    f.crystalA_DirectionT->setVisible(checked);
    if (f.zoneAxisIsRelativeToA->isChecked()) {
        f.fourIndexAB->setVisible(isShown(f.fourIndexA));
        // A zone axis relative to A takes over A's tick, replacing one set separately. As
        // setChecked emits no clicked signal, the handler is called directly to update the zone's
        // t.
        f.fourIndexAB->setChecked(parameters->fourIndexA);
        use4IndexNotationForZone(checked);
    }
    // Ticking derives t from what is already typed, so u = 1 and v = 1 give -2 at once. Unticking
    // puts back 0, so no old value is left in the hidden box.
    f.crystalA_DirectionT->setText(f.fourIndexA->isChecked()
                                       ? derivedThirdIndex(f.crystalA_DirectionU->text(), f.crystalA_DirectionV->text())
                                       : QStringLiteral("0"));
}

void TCreateNewInterfaceDialog::use4IndexNotationForB(bool checked)
{
    Form& f = *form;
    parameters->fourIndexB = checked;
    f.labelT->setVisible(checked || isShown(f.crystalA_DirectionT));
    f.crystalB_DirectionT->setVisible(checked);
    // Mirrors the handling for A: the zone axis follows B's tick only while it is relative to B.
    if (f.zoneAxisIsRelativeToB->isChecked()) {
        f.fourIndexAB->setVisible(isShown(f.fourIndexB));
        f.fourIndexAB->setChecked(parameters->fourIndexB);
        use4IndexNotationForZone(checked);
    }
    f.crystalB_DirectionT->setText(f.fourIndexB->isChecked()
                                       ? derivedThirdIndex(f.crystalB_DirectionU->text(), f.crystalB_DirectionV->text())
                                       : QStringLiteral("0"));
}

// Updates the zone's t text and visibility but not the tick itself, so callers from code set
// fourIndexAB first. It runs for a click on that box, for a tick in the row of the reference
// crystal, and when that crystal is changed.
void TCreateNewInterfaceDialog::use4IndexNotationForZone(bool checked)
{
    Form& f = *form;
    f.zoneAxisT->setText(checked ? derivedThirdIndex(f.zoneAxisUH->text(), f.zoneAxisVK->text()) : QStringLiteral("0"));
    f.zoneAxisT->setVisible(checked);
}

void TCreateNewInterfaceDialog::zoneAxisIsRelativeToAClicked(bool checked)
{
    Form& f = *form;
    f.fourIndexAB->setVisible(isShown(f.fourIndexA));
    // The record's flag holds the current state of A's tick, as both the tick's handler and a
    // change of crystal write it. The zone box has to be updated before its state is read for the
    // t text below.
    f.fourIndexAB->setChecked(parameters->fourIndexA);
    f.zoneAxisT->setVisible(checked);
    f.zoneAxisT->setText(f.fourIndexAB->isChecked() && isShown(f.fourIndexAB)
                             ? derivedThirdIndex(f.zoneAxisUH->text(), f.zoneAxisVK->text())
                             : QStringLiteral("0"));
}

void TCreateNewInterfaceDialog::zoneAxisIsRelativeToBClicked(bool)
{
    Form& f = *form;
    f.fourIndexAB->setVisible(isShown(f.fourIndexB));
    // Making B the reference replaces the zone's tick with B's, so a tick made while the axis was
    // relative to A does not carry over.
    f.fourIndexAB->setChecked(parameters->fourIndexB);
    f.zoneAxisT->setVisible(parameters->fourIndexB);
    f.zoneAxisT->setText(f.fourIndexAB->isChecked() && isShown(f.fourIndexAB)
                             ? derivedThirdIndex(f.zoneAxisUH->text(), f.zoneAxisVK->text())
                             : QStringLiteral("0"));
}

// --- OK -----------------------------------------------------------------------------------------

void TCreateNewInterfaceDialog::accept()
{
    Form& f = *form;
    // The crystals are looked up again from the lists because a chosen window may have closed
    // since it was selected, leaving crystalA or crystalB out of date.
    TCrystal* chosenA = crystalOfEntry(f.chooseCrystalA->currentIndex());
    TCrystal* chosenB = crystalOfEntry(f.chooseCrystalB->currentIndex());
    if (!chosenA || !chosenB)
        return; // no crystal window to build from
    crystalA = chosenA;
    crystalB = chosenB;
    InterfaceParameters& p = *parameters;
    p.crystalA = crystalA;
    p.crystalB = crystalB;
    // The flags are written afresh and count a tick only if its box is on show. With A hexagonal
    // and ticked and B not hexagonal, the entry below starts with true and false, while the zone
    // axis goes by its own tick.
    p.fourIndexA = f.fourIndexA->isChecked() && isShown(f.fourIndexA);
    p.fourIndexB = f.fourIndexB->isChecked() && isShown(f.fourIndexB);
    // Every t box is read; a direction is in four indices when its crystal
    // has hexagonal axes and the row's box is ticked.
    const FourIndexEntry fourIndex{crystalA->hexagonalAxes && f.fourIndexA->isChecked(),
                                   crystalB->hexagonalAxes && f.fourIndexB->isChecked(),
                                   (crystalA->hexagonalAxes || crystalB->hexagonalAxes) && f.fourIndexAB->isChecked(),
                                   true};
    // A form that cannot be read ends here, with nothing built and the dialog still open for
    // correction.
    if (!readInterfaceForm(f, p, fourIndex))
        return;
    // Built while the dialog is open: a build that is refused (and says
    // why) or cancelled in its progress window leaves it open for another
    // size, and opens no empty window. Its steps share one progress window.
    std::unique_ptr<TInterface> made;
    {
        // The inner block limits the wait cursor and the progress steps to the build itself. made
        // is declared outside it so that the interface outlives both.
        WaitCursor wait;
        TaskProgressSteps steps;
        made = std::make_unique<TInterface>(crystalA, crystalB, p);
    }
    // Returning here destroys the unusable interface with made, and built stays null for the next
    // attempt.
    if (!made->cellAtoms || made->buildCancelled)
        return;
    // Handed over before the dialog closes, so that the interface is in place when runDialog
    // returns Accepted.
    built = std::move(made);
    QDialog::accept();
}

// --- the command ---------------------------------------------------------------------------------

std::unique_ptr<TInterface> createInterfaceFromDialog(QWidget* parent)
{
    // The dialog keeps a pointer to this record, so the record must outlive it; the delete below
    // comes before the end of this scope.
    InterfaceParameters parameters;
    auto* dialog = new TCreateNewInterfaceDialog(&parameters, parent);
    const int result = userInteraction().runDialog(dialog);
    // The interface is moved out before the dialog is deleted, since the dialog owns it until then
    // and would destroy it. A result other than Accepted gives null.
    std::unique_ptr<TInterface> interface = result == QDialog::Accepted ? std::move(dialog->built) : nullptr;
    delete dialog;
    return interface;
}
