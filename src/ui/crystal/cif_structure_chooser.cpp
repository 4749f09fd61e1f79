/*
 * Shows the structures of a CIF file one at a time, with lattice, atomic basis, symmetry operators
 * and a drawing, and opens a copy of the chosen one in a crystal window. The constructor builds
 * the widgets first and then shows structure 0; the arrow buttons go through showStructure, which
 * keeps the current index, the shown crystal and the button states in step. The second half is a
 * layout that places items along the four edges and gives the rest to a centre item, with a small
 * window that uses it.
 */
#include "ui/crystal/cif_structure_chooser.h"

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_display_widget.h"
#include "ui/crystalview/crystal_window.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidgetItem>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDialogWidth = 797;
constexpr int kDialogHeight = 568;
constexpr int kRowHeight = 18;

QFont pointFont(int points)
{
    QFont font;
    font.setPointSize(points);
    return font;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter could press one of
    // them by surprise.
    button->setAutoDefault(false);
    button->setGeometry(geometry);
    return button;
}

// The default QRect is invalid and leaves the label unplaced, which suits labels that a row's
// layout positions; the others pass a fixed rectangle.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry = QRect())
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(pointFont(8));
    if (geometry.isValid())
        label->setGeometry(geometry);
    return label;
}

// The chooser shows the block as the file gives it: Choose opens the file's
// crystal, so the fields and tables take no typing that would be lost.
QLineEdit* makeField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setFont(pointFont(8));
    field->setReadOnly(true);
    return field;
}

// One row of the lattice box: a label, a length, a label, an angle.
QWidget* latticeRow(QWidget* parent, const char* rowName, const char* layoutName, const QRect& geometry,
                    QLabel*& lengthLabel, const char* lengthLabelName, QLineEdit*& length,
                    const char* lengthName, QLabel*& angleLabel, const char* angleLabelName,
                    QLineEdit*& angle, const char* angleName)
{
    // The created widgets go back through the reference parameters into the dialog's members,
    // while the row owns them as their parent. Only the row has a fixed position; the layout
    // divides its width among the four.
    auto* row = new QWidget(parent);
    row->setObjectName(rowName);
    row->setGeometry(geometry);
    auto* layout = new QHBoxLayout(row);
    layout->setObjectName(layoutName);
    layout->setContentsMargins(0, 0, 0, 0);
    lengthLabel = makeLabel(row, lengthLabelName);
    length = makeField(row, lengthName);
    angleLabel = makeLabel(row, angleLabelName);
    angle = makeField(row, angleName);
    layout->addWidget(lengthLabel);
    layout->addWidget(length);
    layout->addWidget(angleLabel);
    layout->addWidget(angle);
    return row;
}

// The caller passes the item to setItem, after which the table owns and deletes it.
QTableWidgetItem* textItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFont(pointFont(8));
    return item;
}

QString angleText(double radians)
{
    // The conversion works in place, hence the local copy: 1.5708 radians becomes about 90.0002
    // and is shown as "90.00".
    double degrees = radians;
    radiansToDegrees(degrees);
    return QString::number(static_cast<float>(degrees), 'f', 2);
}

// Choose opens a copy, so the chooser keeps its own crystal.
TCrystal* copyOfCrystal(const TCrystal& crystal)
{
    return new TCrystal(crystal);
}

} // namespace

// --- the chooser -----------------------------------------------------------------------

TChooseFromMultipleCIFStructuresDialog::TChooseFromMultipleCIFStructuresDialog(TCrystal** array, int count)
    : TChooseFromMultipleCIFStructuresDialog(
          CifStructures(array && count > 0 ? std::vector<TCrystal*>(array, array + count) : std::vector<TCrystal*>()))
{
}

// Takes over the structures and shows the first one. The dialog deletes itself when closed, so it
// must be created with new and callers must not use its pointer after that.
TChooseFromMultipleCIFStructuresDialog::TChooseFromMultipleCIFStructuresDialog(CifStructures fileStructures)
    : QDialog(nullptr), structures(std::move(fileStructures))
{
    setupUi();
    // Must be set before showStructure, which rejects an index at or above this count.
    crystalCount = structures.count();
    currentIndex = 0;
    // These widths replace the default section size from setupUi: a narrow column for the symbol
    // and three equal ones for the coordinates. The last column still stretches to the table's
    // edge.
    basisList->setColumnWidth(0, 22);
    basisList->setColumnWidth(1, 54);
    basisList->setColumnWidth(2, 54);
    basisList->setColumnWidth(3, 54);
    if (crystalCount > 0)
        showStructure(0);
    move(140, 200);
    setAttribute(Qt::WA_DeleteOnClose, true);
}

TChooseFromMultipleCIFStructuresDialog::~TChooseFromMultipleCIFStructuresDialog()
{
    // The members, structures among them, are destroyed before QDialog deletes its child widgets.
    // Detaching here keeps the display from holding a crystal pointer through that stretch.
    if (crystalDisplay)
        crystalDisplay->setCrystal(nullptr);
    shownCrystal = nullptr;
}

// Creates the widgets with fixed positions, fills in their texts and then connects the buttons.
// Parents own the widgets, so nothing here is deleted by hand.
void TChooseFromMultipleCIFStructuresDialog::setupUi()
{
    setObjectName("TChooseFromMultipleCIFStructuresDialog");
    resize(kDialogWidth, kDialogHeight);
    // Equal minimum and maximum sizes fix the dialog's size, which the absolute positions below
    // rely on.
    setMinimumSize(kDialogWidth, kDialogHeight);
    setMaximumSize(kDialogWidth, kDialogHeight);

    crystalDisplay = new TCrystalDisplayWidget(this);
    crystalDisplay->setObjectName("crystalDisplay");
    crystalDisplay->setGeometry(250, 20, 531, 501);

    previousStructure = makeButton(this, "previousStructure", QRect(270, 530, 51, 24));
    nextStructure = makeButton(this, "nextStructure", QRect(330, 530, 51, 24));
    chooseStructure = makeButton(this, "chooseStructure", QRect(670, 530, 114, 24));
    closeWindow = makeButton(this, "closeWindow", QRect(550, 530, 114, 24));

    dataBlock = new QGroupBox(this);
    dataBlock->setObjectName("dataBlock");
    dataBlock->setGeometry(0, 0, 241, 521);
    dataBlock->setFont(pointFont(8));

    spacegroupSymbol = makeLabel(dataBlock, "spacegroupSymbol", QRect(150, 320, 62, 16));
    label_9 = makeLabel(dataBlock, "label_9", QRect(10, 320, 131, 16));
    label_8 = makeLabel(dataBlock, "label_8", QRect(10, 340, 141, 16));

    groupBox = new QGroupBox(dataBlock);
    groupBox->setObjectName("groupBox");
    groupBox->setGeometry(10, 20, 221, 121);
    groupBox->setFont(pointFont(8));
    latticeRow(groupBox, "layoutWidget2", "horizontalLayout", QRect(10, 30, 202, 24), label, "label",
               latticeParameterA, "latticeParameterA", label_4, "label_4", alpha, "alpha");
    latticeRow(groupBox, "layoutWidget", "horizontalLayout_2", QRect(10, 60, 206, 24), label_2, "label_2",
               latticeParameterB, "latticeParameterB", label_5, "label_5", beta, "beta");
    latticeRow(groupBox, "layoutWidget3", "horizontalLayout_3", QRect(10, 90, 200, 24), label_3, "label_3",
               latticeParameterC, "latticeParameterC", label_6, "label_6", gamma, "gamma");

    label_7 = makeLabel(dataBlock, "label_7", QRect(10, 150, 91, 16));

    basisList = new QTableWidget(0, 4, dataBlock);
    basisList->setObjectName("basisList");
    basisList->setGeometry(10, 170, 221, 128);
    basisList->setFont(pointFont(8));
    basisList->horizontalHeader()->setFont(pointFont(9));
    basisList->horizontalHeader()->setDefaultSectionSize(50);
    basisList->horizontalHeader()->setStretchLastSection(true);
    basisList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    symmetryList = new QTableWidget(0, 1, dataBlock);
    symmetryList->setObjectName("symmetryList");
    symmetryList->setGeometry(10, 360, 221, 148);
    symmetryList->setFont(pointFont(8));
    symmetryList->horizontalHeader()->setFont(pointFont(9));
    symmetryList->horizontalHeader()->setDefaultSectionSize(32);
    symmetryList->horizontalHeader()->setStretchLastSection(true);
    symmetryList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Comes after all widgets exist, because it dereferences each of them without a check.
    retranslateUi();

    connect(previousStructure, &QPushButton::clicked, this,
            &TChooseFromMultipleCIFStructuresDialog::previousCrystal);
    connect(nextStructure, &QPushButton::clicked, this, &TChooseFromMultipleCIFStructuresDialog::nextCrystal);
    connect(chooseStructure, &QPushButton::clicked, this, &TChooseFromMultipleCIFStructuresDialog::selectCrystal);
    // Rejecting closes the dialog, and with the delete-on-close attribute set in the constructor
    // it also destroys it.
    connect(closeWindow, &QPushButton::clicked, this, &QDialog::reject);
}

// Besides the captions this writes placeholder values into the lattice fields, the block title and
// the space group label. showStructure overwrites them, so a call made later would cover the shown
// structure's data until the next showStructure.
void TChooseFromMultipleCIFStructuresDialog::retranslateUi()
{
    setWindowTitle(tr("CIF File Structures"));
    previousStructure->setText(tr("<"));
    nextStructure->setText(tr(">"));
    chooseStructure->setText(tr("Choose"));
    closeWindow->setText(tr("Close"));
    dataBlock->setTitle(tr("GroupBox"));
    spacegroupSymbol->setText(tr("P2mm"));
    label_9->setText(tr("Spacegroup Symbol"));
    label_8->setText(tr("Symmetry Operators"));
    groupBox->setTitle(tr("Lattice parameters"));
    label->setText(tr("A [Å]"));
    latticeParameterA->setText(QStringLiteral("3.6147"));
    label_4->setText(tr("alpha   "));
    alpha->setText(QStringLiteral("90.00"));
    label_2->setText(tr("B [Å]"));
    latticeParameterB->setText(QStringLiteral("3.6147"));
    label_5->setText(tr("beta     "));
    beta->setText(QStringLiteral("90.00"));
    label_3->setText(tr("C [Å]"));
    latticeParameterC->setText(QStringLiteral("3.6147"));
    label_6->setText(tr("gamma"));
    gamma->setText(QStringLiteral("90.00"));
    label_7->setText(tr("Atomic Basis"));
    basisList->setHorizontalHeaderLabels({QString(), tr("x"), tr("y"), tr("z")});
    symmetryList->setHorizontalHeaderLabels({tr("Operator")});
}

// Makes the structure at index the current one and refills the fields, both tables and the
// drawing. An index outside 0 to crystalCount - 1 changes nothing.
void TChooseFromMultipleCIFStructuresDialog::showStructure(int index)
{
    if (index < 0 || index >= crystalCount)
        return;
    // Building the structure may replace the crystal shown so far: the
    // display lets go of it first.
    crystalDisplay->setCrystal(nullptr);
    TCrystal* crystal = structures.at(index);
    if (!crystal) {
        // When no crystal comes back, the previous one returns to the display; the index, fields
        // and buttons have not been touched yet, so they still belong to it.
        crystalDisplay->setCrystal(shownCrystal);
        return;
    }
    // Set only after the null check, so Choose and the arrow buttons work from a structure that
    // was really obtained.
    shownCrystal = crystal;
    currentIndex = index;

    dataBlock->setTitle(crystal->nameText());
    latticeParameterA->setText(QString::number(crystal->a, 'f', 4));
    latticeParameterB->setText(QString::number(crystal->b, 'f', 4));
    latticeParameterC->setText(QString::number(crystal->c, 'f', 4));
    alpha->setText(angleText(crystal->alpha));
    beta->setText(angleText(crystal->beta));
    gamma->setText(angleText(crystal->gamma));

    // The form's placeholder symbol is replaced by the structure's own.
    if (crystal->spaceGroupNumber >= 1 && crystal->spaceGroupNumber <= kSpaceGroupCount)
        spacegroupSymbol->setText(QString::fromLatin1(gSpaceGroupSymbols[crystal->spaceGroupNumber - 1]));

    // Going through zero rows deletes the previous structure's items, so none of them can linger
    // in the new rows.
    basisList->setRowCount(0);
    // A missing atom array counts as empty whatever the stored count says, which keeps the loop
    // from reading through null.
    const int atomCount = crystal->basisAtoms ? crystal->basisAtomCount : 0;
    basisList->setRowCount(atomCount);
    for (int i = 0; i < atomCount; ++i) {
        const AtomSite& atom = crystal->basisAtoms[i];
        basisList->setRowHeight(i, kRowHeight);
        // An atom without a symbol gets an empty cell, since the pointer may be null.
        basisList->setItem(i, 0, textItem(QString::fromLatin1(atom.symbol ? atom.symbol : "")));
        const double coordinates[3] = {atom.x, atom.y, atom.z};
        for (int k = 0; k < 3; ++k) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", coordinates[k]);
            // Column 0 holds the symbol, so coordinate k goes to column k + 1: x to 1, y to 2 and
            // z to 3.
            basisList->setItem(i, k + 1, textItem(QString::fromLatin1(text)));
        }
    }

    symmetryList->setRowCount(0);
    // Limits the count to the range from 0 to kMaxSymmetryOperators: a negative count gives an
    // empty table, and a larger one cannot drive the loop past the limit.
    const int operatorCount = std::max<int>(0, std::min<int>(crystal->symmetryOperatorCount, kMaxSymmetryOperators));
    symmetryList->setRowCount(operatorCount);
    for (int i = 0; i < operatorCount; ++i) {
        symmetryList->setRowHeight(i, kRowHeight);
        symmetryList->setItem(i, 0, textItem(QString::fromLatin1(crystal->symmetryOperatorText[i])));
    }

    // With three structures, index 0 disables only the back button and index 2 only the forward
    // one, as 2 + 1 < 3 is false; a single structure disables both.
    nextStructure->setEnabled(index + 1 < crystalCount);
    previousStructure->setEnabled(index > 0);
    crystalDisplay->setCrystal(crystal);
}

// Repeats the limit that disables the button, so a call from elsewhere at the last structure does
// nothing.
void TChooseFromMultipleCIFStructuresDialog::nextCrystal()
{
    if (currentIndex < crystalCount - 1)
        showStructure(currentIndex + 1);
}

void TChooseFromMultipleCIFStructuresDialog::previousCrystal()
{
    if (currentIndex > 0)
        showStructure(currentIndex - 1);
}

// The chooser stays open afterwards, so several structures can be opened in turn; lastOpenedWindow
// keeps only the newest window.
void TChooseFromMultipleCIFStructuresDialog::selectCrystal()
{
    if (!shownCrystal)
        return;
    lastOpenedWindow = openCrystalWindow(copyOfCrystal(*shownCrystal));
}

// --- BorderLayout ----------------------------------------------------------------------------

BorderLayout::BorderLayout(int spacing) : QLayout()
{
    setSpacing(spacing);
}

// The layout owns its items but not the widgets in them: deleting a widget item leaves the widget
// to its parent.
BorderLayout::~BorderLayout()
{
    while (!entries.isEmpty())
        delete entries.takeFirst().item;
}

void BorderLayout::add(QLayoutItem* item, int position)
{
    entries.append(Entry{item, position});
}

void BorderLayout::addWidget(QWidget* widget, int position)
{
    // Registers the widget with the layout, as Qt expects of a custom layout, before it is wrapped
    // in an item. While the layout has no parent widget yet, the widget gets its parent when the
    // layout is installed.
    addChildWidget(widget);
    add(new QWidgetItem(widget), position);
}

// Qt's generic interface passes no position, so items added that way land on the west side.
void BorderLayout::addItem(QLayoutItem* item)
{
    add(item, West);
}

int BorderLayout::count() const
{
    return static_cast<int>(entries.size());
}

// Qt walks a layout by raising the index until it gets null, so an index past the end must return
// null and not fail.
QLayoutItem* BorderLayout::itemAt(int index) const
{
    return index >= 0 && index < entries.size() ? entries[index].item : nullptr;
}

// Removes the entry without deleting its item; the caller owns the item from then on.
QLayoutItem* BorderLayout::takeAt(int index)
{
    return index >= 0 && index < entries.size() ? entries.takeAt(index).item : nullptr;
}

Qt::Orientations BorderLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

QSize BorderLayout::sizeHint() const
{
    return computeSize(SizeHint);
}

QSize BorderLayout::minimumSize() const
{
    return computeSize(MinimumSize);
}

// Adds heights over north, south and centre, and widths over west, east and centre. A centre of
// 100 x 50, a north item of 200 x 20 and a west item of 30 x 80 give 130 x 70: the north width and
// the west height do not count.
QSize BorderLayout::computeSize(SizeKind kind) const
{
    QSize total(0, 0);
    for (const Entry& entry : entries) {
        const QSize size = kind == MinimumSize ? entry.item->minimumSize() : entry.item->sizeHint();
        if (entry.position == North || entry.position == South || entry.position == Center)
            total.rheight() += size.height();
        if (entry.position == West || entry.position == East || entry.position == Center)
            total.rwidth() += size.width();
    }
    return total;
}

// Works in two passes: north and south items first, because the height they leave over sets the
// height of the west and east items. The centre is placed last, once all four edges are known.
// Several items on one side stack inwards in the order they were added.
void BorderLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int s = spacing();
    Entry* centre = nullptr;
    int north = 0, south = 0;
    for (Entry& entry : entries) {
        QLayoutItem* item = entry.item;
        if (entry.position == North) {
            item->setGeometry(QRect(rect.x(), north, rect.width(), item->sizeHint().height()));
            // The running offset uses the height the item really took, which can differ from its
            // hint, plus one spacing.
            north += item->geometry().height() + s;
        } else if (entry.position == South) {
            // The item is sized at its old position first, since its final height is needed to
            // work out where its top belongs.
            item->setGeometry(QRect(item->geometry().x(), item->geometry().y(), rect.width(),
                                    item->sizeHint().height()));
            south += item->geometry().height() + s;
            QRect moved = item->geometry();
            // Adding s back leaves the spacing on the inner side only. With rect.y() 0, height
            // 300, spacing 6 and items 20 high, the first gives south = 26 and top 280, flush with
            // the bottom; a second gives 52 and top 254, which leaves a gap of 6.
            moved.moveTo(rect.x(), rect.y() + rect.height() - south + s);
            item->setGeometry(moved);
        } else if (entry.position == Center) {
            // Only remembered here, as its size depends on both passes; if several centre items
            // exist, the last one is placed.
            centre = &entry;
        }
    }
    // Both sums already include a spacing per item, so the middle band keeps its gaps: 300 - 0 -
    // 26 gives 274, which ends 6 above a south item at 280.
    const int centreHeight = rect.height() - north - south;
    int west = 0, east = 0;
    for (Entry& entry : entries) {
        QLayoutItem* item = entry.item;
        if (entry.position == West) {
            item->setGeometry(QRect(rect.x() + west, north, item->sizeHint().width(), centreHeight));
            west += item->geometry().width() + s;
        } else if (entry.position == East) {
            item->setGeometry(QRect(item->geometry().x(), item->geometry().y(), item->sizeHint().width(),
                                    centreHeight));
            east += item->geometry().width() + s;
            QRect moved = item->geometry();
            // Mirrors the south case horizontally: with rect.x() 0, width 400, spacing 6 and an
            // item 50 wide, east becomes 56 and the left edge 350, so the item ends at the right
            // border.
            moved.moveTo(rect.x() + rect.width() - east + s, north);
            item->setGeometry(moved);
        }
    }
    if (centre)
        centre->item->setGeometry(QRect(west, north, rect.width() - east - west, centreHeight));
}

// --- TMultipleCIFCrystalWindow ----------------------------------------------------------------------

TMultipleCIFCrystalWindow::TMultipleCIFCrystalWindow(TCommander* commander) : TWindow(commander)
{
    // A main window keeps its own layout; the border layout goes on a new
    // central widget.
    auto* container = new QWidget;
    auto* centre = new QWidget;
    // A spacing of -1 counts as unset in Qt, so spacing() falls back to the value of the widget
    // style.
    auto* layout = new BorderLayout(-1);
    layout->addWidget(centre, BorderLayout::Center);
    auto* west = new QLabel(tr("West"));
    west->setFrameStyle(QFrame::Box | QFrame::Raised);
    layout->addWidget(west, BorderLayout::West);
    auto* south = new QLabel(tr("South"));
    south->setFrameStyle(QFrame::Box | QFrame::Raised);
    layout->addWidget(south, BorderLayout::South);
    // Installing the layout makes the container the parent of the widgets added above, which were
    // created without one; the main window then takes over the container.
    container->setLayout(layout);
    setCentralWidget(container);
    setWindowTitle(tr("Border Layout"));
    connectActions();
}
