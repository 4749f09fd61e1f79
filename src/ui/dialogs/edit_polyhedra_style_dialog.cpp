/*
 * Edits the colour, visibility and opacity of a crystal's polyhedron styles in a tree, with a
 * preview of one entry and a slider for the current row. The rows hold the working values: a click
 * or slider move changes a row, then updatePolyhedra copies all leaf rows into their entries,
 * tells the crystal and repaints its window. Rows and preview point straight at the entries in the
 * crystal's list, so those must stay alive while the dialog is in use. Until loaded is set, the
 * handlers do nothing.
 */
#include "ui/dialogs/edit_polyhedra_style_dialog.h"

#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <optional>
#include <vector>

#include "ui/frame/window.h"
#include "core/color.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/tree_check_states.h"
#include "model/nano/coordination_shape.h"
#include "ui_edit_polyhedra_style_dialog.h"

namespace {

enum Column { kSite, kCoordination, kShow, kColor, kOpacity };
// One width per Column value, in the same order; the constructor indexes this array by column
// number.
constexpr int kColumnWidths[] = {100, 40, 40, 40, 40};

// The cast is unchecked, so the tree may hold only TPolyhedraStyleTreeWidgetItem rows. Null comes
// back for a null item and for an element row, which is how callers tell a heading from a leaf.
TCoordinationShape* entryOf(QTreeWidgetItem* item)
{
    auto* row = static_cast<TPolyhedraStyleTreeWidgetItem*>(item);
    return row ? row->entry : nullptr;
}

// Every leaf row of the tree: top-level leaves and the children of element rows.
std::vector<QTreeWidgetItem*> leafRows(QTreeWidget* tree)
{
    std::vector<QTreeWidgetItem*> leaves;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        // An element row is created only for two or more entries, so a top-level row without
        // children is itself a leaf.
        if (top->childCount() == 0)
            leaves.push_back(top);
        for (int j = 0; j < top->childCount(); ++j)
            leaves.push_back(top->child(j));
    }
    return leaves;
}

QString siteText(const TCoordinationShape& entry)
{
    return QString::fromLatin1(elementSymbolOf(entry.centralAtomicNumber)) + QLatin1Char('-')
           + QString::fromLatin1(elementSymbolOf(entry.ligandAtomicNumber));
}

} // namespace

// --- delegate and preview ------------------------------------------------------------------------

TPolyhedraTreeWidgetColumnDelegate::TPolyhedraTreeWidgetColumnDelegate(TEditPolyhedraStyleDialog* dialog)
    : QItemDelegate(dialog), dialog(dialog)
{
}

// Draws the colour cell entirely by itself, without the base delegate. The swatch comes from the
// row's background brush, so a new colour must be set on the row to become visible here.
void TPolyhedraTreeWidgetColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    QTreeWidgetItem* row = dialog->sites->itemFromIndex(index);
    if (!row)
        return;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    // An element row has no colour of its own and shows at most the selection highlight.
    if (!entryOf(row))
        return;
    QRect swatch = option.rect;
    insetQRect(swatch, 4, 4);
    painter->save();
    painter->fillRect(swatch, row->background(kColor).color());
    painter->setPen(QColor(Qt::black));
    painter->drawRect(swatch);
    painter->restore();
}

void TPolyhedraDisplayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), entry ? Qt::black : Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (entry)
        entry->drawPreview(&painter, rect());
}

// --- the dialog ---------------------------------------------------------------------------------

TEditPolyhedraStyleDialog::TEditPolyhedraStyleDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), crystal(crystal), form(new Ui::TEditPolyhedraStyleDialog)
{
    form->setupUi(this);
    loaded = false;
    sites = findChild<TPolyhedraStyleTreeWidget*>("sites");
    polyhedra = findChild<TPolyhedraDisplayWidget*>("polyhedra");
    opacitySlider = findChild<QSlider*>("opacitySlider");
    auto* dismiss = findChild<QPushButton*>("dismissButton");
    // The parent is connected by slot name, since only its meta-object tells whether it can
    // dismiss the editor. Any other parent, or none, makes the button just hide the dialog.
    if (parent && parent->metaObject()->indexOfSlot("dismissEditPolyhedra()") >= 0)
        connect(dismiss, SIGNAL(clicked()), parent, SLOT(dismissEditPolyhedra()));
    else
        connect(dismiss, &QPushButton::clicked, this, &QDialog::hide);

    setWindowTitle(QStringLiteral("Polyhedra Editor for ") + crystal->nameText());
    sites->setItemDelegateForColumn(kColor, new TPolyhedraTreeWidgetColumnDelegate(this));
    for (int column = 0; column < 5; ++column)
        sites->setColumnWidth(column, kColumnWidths[column]);

    // Central elements in order of first occurrence, each with its entries.
    TLinkedList<TCoordinationShape>& styles = crystal->polyhedronStyles;
    // A vector searched linearly keeps the order of first occurrence, which a map keyed by atomic
    // number would lose. Central elements 14, 13, 14 give two groups: 14 with two entries, then 13
    // with one.
    std::vector<std::pair<int, std::vector<TCoordinationShape*>>> groups;
    for (auto* node = styles.first; node; node = node->next) {
        TCoordinationShape* entry = node->item;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == entry->centralAtomicNumber; });
        if (group == groups.end())
            groups.push_back({entry->centralAtomicNumber, {entry}});
        else
            group->second.push_back(entry);
    }
    // Fills a leaf with everything updatePolyhedra later reads back: colour as background brush,
    // visibility as check state, opacity as text. Changing the format of one of these means
    // changing the reader too.
    auto makeLeaf = [](TPolyhedraStyleTreeWidgetItem* row, TCoordinationShape* entry) {
        row->entry = entry;
        row->setText(kSite, siteText(*entry));
        row->setText(kCoordination, QString::asprintf("%d", entry->vertexList().count));
        row->setTextAlignment(kCoordination, Qt::AlignCenter);
        row->setTextAlignment(kOpacity, Qt::AlignCenter);
        row->setBackground(kColor, QBrush(entry->color.toQColor(), Qt::SolidPattern));
        row->setCheckState(kShow, entry->shown ? Qt::Checked : Qt::Unchecked);
        row->setText(kOpacity, QString::asprintf("%0.2f", entry->opacity));
    };
    for (auto& [central, entries] : groups) {
        // A lone entry becomes a top-level leaf, with no element row above it.
        if (entries.size() == 1) {
            makeLeaf(new TPolyhedraStyleTreeWidgetItem(sites), entries.front());
            continue;
        }
        auto* element = new TPolyhedraStyleTreeWidgetItem(sites);
        element->setText(kSite, QString::fromLatin1(elementSymbolOf(central)));
        for (TCoordinationShape* entry : entries)
            makeLeaf(new TPolyhedraStyleTreeWidgetItem(element), entry);
        // Comes after the children exist, because the element's check state summarises theirs.
        updateCheckSummary(element, kShow);
        element->setExpanded(true);
    }

    loaded = true;
    // A crystal without style entries shows an empty tree and the white preview.
    const std::vector<QTreeWidgetItem*> leaves = leafRows(sites);
    if (!leaves.empty()) {
        QTreeWidgetItem* first = leaves.front();
        showInPreview(entryOf(first));
        // The row must be current before the slider moves, since opacityChanged writes to the
        // current row; in the other order the value would miss this row.
        sites->setCurrentItem(first);
        moveSliderTo(first);
        lastClicked = first;
    }
}

TEditPolyhedraStyleDialog::~TEditPolyhedraStyleDialog()
{
    delete form;
}

void TEditPolyhedraStyleDialog::showInPreview(TCoordinationShape* entry)
{
    // Showing the same entry again repaints nothing, so code that alters the entry on display has
    // to call polyhedra->update() itself.
    if (polyhedra->entry == entry)
        return;
    polyhedra->entry = entry;
    polyhedra->update();
}

void TEditPolyhedraStyleDialog::moveSliderTo(QTreeWidgetItem* row)
{
    // A move writes the slider's value back: the opacity lands on the n/99 grid.
    opacitySlider->setValue(roundToInt(row->text(kOpacity).toFloat() * 99.0f));
}

// A click on a leaf selects it for preview and slider, then acts by column. A click on an element
// row clears the preview, and in the show column passes its check state to the children.
void TEditPolyhedraStyleDialog::itemClicked(QTreeWidgetItem* item, int column)
{
    if (!loaded || !item)
        return;
    TCoordinationShape* entry = entryOf(item);
    showInPreview(entry);
    sites->setCurrentItem(item);
    if (entry) {
        moveSliderTo(item);
        if (column == kShow) {
            if (QTreeWidgetItem* parent = item->parent())
                updateCheckSummary(parent, kShow);
            updatePolyhedra();
        } else if (column == kColor && item == lastClicked) {
            // Reached only when the previous click was on this row too, so a first click on a
            // colour merely selects. The first leaf is the exception: the constructor already
            // recorded it as last clicked.
            const QColor current = item->background(kColor).color();
            if (const std::optional<QColor> chosen = userInteraction().getColor(current, QString())) {
                item->setBackground(kColor, QBrush(*chosen, Qt::SolidPattern));
                toColorRGB(*chosen, entry->color);
                polyhedra->update();
            }
            update();
            updatePolyhedra();
        }
    } else if (column == kShow) {
        setChildrenCheckState(item, kShow, item->checkState(kShow), 1);
        updatePolyhedra();
    }
    // Stored last, so that the colour test above still sees the previous click.
    lastClicked = item;
}

void TEditPolyhedraStyleDialog::opacityChanged(int value)
{
    if (!loaded)
        return;
    // The slider belongs to the current row; with no row, or an element row, its movement is
    // ignored.
    QTreeWidgetItem* row = sites->currentItem();
    TCoordinationShape* entry = entryOf(row);
    if (!entry)
        return;
    // This two-decimal text is what finally counts, as updatePolyhedra reads it back over the
    // value stored below. Slider 50 gives 50 / 99 = 0.505..., shown and kept as 0.51; moveSliderTo
    // turns that into 50.49, which rounds to 50 again.
    row->setText(kOpacity, QString::asprintf("%0.2f", value / 99.0));
    entry->opacity = value / 99.0f;
    polyhedra->update();
    updatePolyhedra();
}

// Rewrites all entries rather than just the changed one, which also covers an element row's click
// that switched several children at once.
void TEditPolyhedraStyleDialog::updatePolyhedra()
{
    if (!loaded)
        return;
    for (QTreeWidgetItem* row : leafRows(sites)) {
        // Not tested for null: the constructor gives each leaf its entry.
        TCoordinationShape* entry = entryOf(row);
        toColorRGB(row->background(kColor).color(), entry->color);
        entry->shown = row->checkState(kShow) == Qt::Checked;
        entry->opacity = row->text(kOpacity).toFloat();
    }
    // Must follow the loop, so that the crystal works from the new values.
    crystal->updatePolyhedraStyles();
    if (TWindow* window = documentWindowOf(crystal))
        window->update();
    // Brings the editor back to the front after the document window was asked to repaint.
    raise();
}
