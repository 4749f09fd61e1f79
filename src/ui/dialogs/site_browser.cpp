/*
 * Fills a tree with the basis atoms of one crystal, or of both crystals of an interface, and
 * writes the user's changes straight back into those atoms. For each crystal, listCrystal first
 * lets groupAtoms sort the atoms into elements and sites, then fillTree turns the groups into
 * rows. After that the rows work without the groups: each holds a plain pointer into the crystal's
 * basis array, so that array must stay in place while the browser is open. Clicks arrive in
 * itemClicked, and a radius edit starts in the double-click handler and ends in
 * onTreeWidgetItemTextChanged, with lastClicked carrying the row between them. The handlers finish
 * a change with refreshAtomProperties on the object.
 */
#include "ui/dialogs/site_browser.h"

#include <QHeaderView>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/color.h"
#include "core/drawing.h"
#include "core/user_interaction.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_object.h"
#include "model/crystal/element_table.h"
#include "ui/dialogs/tree_check_states.h"
#include "model/interface/interface.h"
#include "ui_site_browser.h"

namespace {

// Used both as tree columns and as indices into kColumnWidths; centreColumns also counts from
// kShow to kRadius, so the order matters.
enum Column { kSite, kShow, kColor, kRadius };
constexpr int kColumnWidths[] = {100, 40, 40, 60};
// The four columns take 240 of these 260 pixels.
constexpr int kBrowserWidth = 260;
constexpr int kBrowserHeight = 400;

// The unchecked cast holds because listCrystal and fillTree create every row as a
// TSitePropertyTreeWidgetItem. A null item stays null.
TSitePropertyTreeWidgetItem* rowOf(QTreeWidgetItem* item)
{
    return static_cast<TSitePropertyTreeWidgetItem*>(item);
}

// The suffix follows the symbol directly: "Si" with suffix "2" reads "Si2". A null symbol counts
// as empty.
QString atomText(const AtomSite& atom)
{
    return QString::fromLatin1(atom.symbol ? atom.symbol : "") + QString::fromLatin1(atom.labelSuffix);
}

// Rounds for display only: a radius of 1.256 reads "1.26" while the atom keeps its own value.
QString radiusText(double radius)
{
    return QString::asprintf("%0.2f", radius);
}

void centreColumns(QTreeWidgetItem* row)
{
    for (int column = kShow; column <= kRadius; ++column)
        row->setTextAlignment(column, Qt::AlignCenter);
}

// A null atom is skipped. Without withOpacity only the state changes and the atom's opacity stays
// as it was.
void setAtomShown(AtomSite* atom, bool shown, bool withOpacity)
{
    if (!atom)
        return;
    atom->state = shown ? kAtomNormal : kAtomHidden;
    if (withOpacity)
        atom->opacity = shown ? 1.0f : 0.0f;
}

} // namespace

// --- delegate ------------------------------------------------------------------------------------

TSiteBrowserColumnDelegate::TSiteBrowserColumnDelegate(QTreeWidget* tree) : QItemDelegate(tree), tree(tree) {}

void TSiteBrowserColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    TSitePropertyTreeWidgetItem* row = rowOf(tree->itemFromIndex(index));
    if (!row)
        return;
    // Rows with children paint the colour kept in rowValues. A row without children reads its atom
    // at paint time, so a recoloured atom needs just a repaint, not an update of its row.
    QColor color = row->rowValues.color.toQColor();
    if (row->childCount() == 0 && row->atom)
        color = row->atom->color.toQColor();
    painter->save();
    // The base class paint is not called, so the selection background has to be drawn here, in the
    // active or inactive palette colour like the other columns.
    if (option.state & QStyle::State_Selected) {
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }
    if (!row->isHeader()) {
        QRect frame = option.rect;
        insetQRect(frame, 3, 3);
        painter->fillRect(frame, Qt::white);
        painter->setPen(QColor(Qt::black));
        painter->drawRect(frame);
        insetQRect(frame, 3, 3);
        painter->fillRect(frame, color);
        painter->drawRect(frame);
    }
    painter->restore();
}

// --- the browser ---------------------------------------------------------------------------------

TSiteBrowser::TSiteBrowser(TCrystalObject* object, QWidget* parent)
    : QDialog(parent), object(object), form(new Ui::TSiteBrowser)
{
    form->setupUi(this);
    setWindowTitle(QStringLiteral("Site Properties: ") + object->nameText());
    // Can be found only after setupUi has created it, and the form must give it this object name
    // and the class TSitePropertyTreeWidget.
    treeWidget = findChild<TSitePropertyTreeWidget*>("treeWidget");
    for (int column = 0; column < 4; ++column)
        treeWidget->setColumnWidth(column, kColumnWidths[column]);
    resize(kBrowserWidth, kBrowserHeight);
    treeWidget->setGeometry(0, 0, kBrowserWidth, kBrowserHeight);
    if (parent)
        move(parent->width(), parent->y());
    connect(treeWidget, &QTreeWidget::itemClicked, this, &TSiteBrowser::itemClicked);
    connect(treeWidget, &QTreeWidget::itemDoubleClicked, this, &TSiteBrowser::onTreeWidgetItemDoubleClicked);
    // The view does not take ownership of a delegate; the tree passed as parent is what deletes
    // it.
    treeWidget->setItemDelegateForColumn(kColor, new TSiteBrowserColumnDelegate(treeWidget));

    // The kind decides which cast is valid. An object of another kind gets no rows, but the dialog
    // still opens.
    if (object->kind == kObjectKindCrystal) {
        listCrystal(static_cast<TCrystal*>(object), false);
    } else if (object->kind == kObjectKindCrossSection) {
        listCrystal(static_cast<TCrossSection*>(object)->crystal, false);
    } else if (object->kind == kObjectKindInterface) {
        auto* interface = static_cast<TInterface*>(object);
        listCrystal(interface->crystalA, true);
        // Without this, groupAtoms would merge the second crystal's atoms into the first one's
        // elements, and fillTree would list the first crystal again under the second header. The
        // rows already built keep atom pointers, not group pointers, so they survive the clearing.
        elementGroups.clear();
        listCrystal(interface->crystalB, true);
    }
    show();
}

TSiteBrowser::~TSiteBrowser()
{
    // The object may by now point to another browser, whose pointer must not be cleared.
    if (object && object->siteBrowser == this)
        object->siteBrowser = nullptr;
    delete form;
}

void TSiteBrowser::listCrystal(TCrystal* crystal, bool withHeader)
{
    if (!crystal || !crystal->basisAtoms)
        return;
    treeWidget->setAlternatingRowColors(true);
    // Has to come before fillTree, which reads both the groups and any labels written into the
    // atoms here.
    groupAtoms(crystal->basisAtoms, crystal->basisAtomCount);
    TSitePropertyTreeWidgetItem* header = nullptr;
    if (withHeader) {
        header = new TSitePropertyTreeWidgetItem(treeWidget);
        // This number is what isHeader tests: it makes the click handlers ignore the row and the
        // delegate leave out its colour frame.
        header->rowValues.atomicNumber = -1;
        header->setText(kSite, crystal->nameText());
        header->setExpanded(true);
    }
    fillTree(header);
}

// An atom is compared only with the site its element received last. Atoms of other elements in
// between do not matter: Ga, As, Ga with equal labels and B give one Ga site. Ga atoms labelled 1,
// 2, 1 give three sites, because the third does not go back to the first.
void TSiteBrowser::groupAtoms(AtomSite* atoms, int count)
{
    atomCount = count;
    for (int i = 0; i < count; ++i) {
        AtomSite* atom = &atoms[i];
        const bool labelled = atom->labelSuffix[0] != '\0';
        const QString label = QString::fromLatin1(atom->labelSuffix);
        ElementGroup* group = nullptr;
        for (auto& g : elementGroups)
            if (g->atomicNumber == atom->atomicNumber)
                group = g.get();
        if (group) {
            group->hasLabels |= labelled;
            SiteGroup* site = group->currentSite;
            // B is compared with that of the site's first atom, so small steps cannot add up: with
            // equal labels and B of 0.50000, 0.50006 and 0.50012, the third atom starts a new
            // site.
            if (label == site->label && std::fabs(atom->B - site->B) < 1e-4) {
                site->atoms.push_back(atom);
                continue;
            }
        } else {
            elementGroups.push_back(std::make_unique<ElementGroup>());
            group = elementGroups.back().get();
            group->atomicNumber = atom->atomicNumber;
            group->hasLabels = labelled;
        }
        auto site = std::make_unique<SiteGroup>();
        site->atoms.push_back(atom);
        site->atomicNumber = atom->atomicNumber;
        site->B = static_cast<float>(atom->B);
        site->label = label;
        // Taken before the move empties the local pointer. The address stays valid as the vector
        // grows, since the vector holds pointers and not the sites themselves.
        group->currentSite = site.get();
        group->sites.push_back(std::move(site));
    }
    // An unlabelled element with several sites gets the site numbers as labels.
    for (auto& group : elementGroups) {
        // A single labelled atom is enough to leave the whole element's labels alone.
        if (group->hasLabels || group->sites.size() < 2)
            continue;
        for (size_t j = 0; j < group->sites.size(); ++j) {
            // Room for four digits and the terminator; snprintf cuts off what does not fit.
            char number[5];
            std::snprintf(number, sizeof number, "%d", static_cast<int>(j + 1));
            for (AtomSite* atom : group->sites[j]->atoms)
                atom->setLabelSuffix(number);
        }
    }
}

// An element with one site gets its atoms as direct children; one with more gets a row per site in
// between. Atoms are therefore one or two levels below their element, which is the depth the
// nested loops in the click and radius handlers cover. A null header puts the elements at the top
// level.
void TSiteBrowser::fillTree(QTreeWidgetItem* header)
{
    auto newRow = [&](QTreeWidgetItem* parent) {
        if (parent)
            return new TSitePropertyTreeWidgetItem(parent);
        return new TSitePropertyTreeWidgetItem(treeWidget);
    };
    auto addAtomRow = [&](QTreeWidgetItem* parent, AtomSite* atom) {
        TSitePropertyTreeWidgetItem* row = newRow(parent);
        row->atom = atom;
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        row->setText(kSite, atomText(*atom));
        centreColumns(row);
        row->setText(kRadius, radiusText(atom->radius));
        row->setCheckState(kShow, atom->state == kAtomHidden ? Qt::Unchecked : Qt::Checked);
    };
    QFont bold = treeWidget->font();
    bold.setBold(true);
    for (auto& group : elementGroups) {
        AtomSite* first = group->sites.front()->atoms.front();
        TSitePropertyTreeWidgetItem* element = newRow(header);
        element->atom = first;
        // Copies the first atom's colour and radius as the element's starting values, even where
        // its other atoms differ.
        element->rowValues = *first;
        element->setFlags(element->flags() | Qt::ItemIsEditable);
        element->setText(kSite, QString::fromLatin1(first->symbol ? first->symbol : ""));
        centreColumns(element);
        element->setFont(kSite, bold);
        element->setFont(kRadius, bold);
        element->setText(kRadius, radiusText(first->radius));
        if (group->sites.size() == 1) {
            for (AtomSite* atom : group->sites.front()->atoms)
                addAtomRow(element, atom);
        } else {
            for (auto& site : group->sites) {
                TSitePropertyTreeWidgetItem* siteRow = newRow(element);
                siteRow->atom = site->atoms.front();
                siteRow->rowValues = *site->atoms.front();
                // Site rows show no radius at first and cannot be edited; a radius is set on the
                // element or on a single atom.
                siteRow->setFlags(siteRow->flags() & ~Qt::ItemIsEditable);
                siteRow->setText(kSite, atomText(*site->atoms.front()));
                centreColumns(siteRow);
                for (AtomSite* atom : site->atoms)
                    addAtomRow(siteRow, atom);
                // Summaries run from the inside out, sites, then the element, then the header,
                // each after its children have their check states.
                updateCheckSummary(siteRow, kShow);
            }
        }
        updateCheckSummary(element, kShow);
        element->setExpanded(false);
    }
    if (header)
        updateCheckSummary(header, kShow);
}

void TSiteBrowser::itemClicked(QTreeWidgetItem* item, int column)
{
    TSitePropertyTreeWidgetItem* row = rowOf(item);
    if (!row || row->isHeader())
        return;
    treeWidget->setCurrentItem(row);
    // The first click on the colour of another row only selects it; the next one opens the colour
    // chooser. A click in any other column of the row counts as that first click too, because
    // lastClicked is set at the end.
    if (column == kColor && row != lastClicked) {
        lastClicked = row;
        return;
    }
    if (row->childCount() == 0) {
        if (column == kShow) {
            // Qt toggles the box before it reports the click, so this is already the new state. A
            // click beside the box just applies the present state again.
            setAtomShown(row->atom, row->checkState(kShow) == Qt::Checked, true);
            if (QTreeWidgetItem* parent = row->parent()) {
                updateCheckSummary(parent, kShow);
                updateCheckSummary(parent->parent(), kShow);
            }
            object->refreshAtomProperties();
        } else if (column == kColor && row->atom) {
            if (const std::optional<QColor> chosen = userInteraction().getColor(row->atom->color.toQColor(), QString())) {
                toColorRGB(*chosen, row->atom->color);
                // A parent with a single child mirrors that child's colour. It paints from
                // rowValues, so the atom's new colour would not show there by itself.
                if (QTreeWidgetItem* parent = row->parent(); parent && parent->childCount() == 1)
                    toColorRGB(*chosen, rowOf(parent)->rowValues.color);
                object->refreshAtomProperties();
                treeWidget->viewport()->update();
            }
            update();
            raise();
            activateWindow();
        }
    } else {
        if (column == kShow) {
            const Qt::CheckState state = row->checkState(kShow);
            for (int i = 0; i < row->childCount(); ++i) {
                TSitePropertyTreeWidgetItem* child = rowOf(row->child(i));
                child->setCheckState(kShow, state);
                // For a site row this is the site's first atom, which the inner loop reaches again
                // through its own row and sets to the same state.
                setAtomShown(child->atom, state == Qt::Checked, false);
                for (int j = 0; j < child->childCount(); ++j) {
                    TSitePropertyTreeWidgetItem* grandchild = rowOf(child->child(j));
                    grandchild->setCheckState(kShow, state);
                    setAtomShown(grandchild->atom, state == Qt::Checked, false);
                }
            }
            updateCheckSummary(row->parent(), kShow);
            object->refreshAtomProperties();
        } else if (column == kColor) {
            if (const std::optional<QColor> chosen =
                    userInteraction().getColor(row->rowValues.color.toQColor(), QString())) {
                ColorRGB rgb;
                toColorRGB(*chosen, rgb);
                row->rowValues.color = rgb;
                for (int i = 0; i < row->childCount(); ++i) {
                    TSitePropertyTreeWidgetItem* child = rowOf(row->child(i));
                    if (child->atom)
                        child->atom->color = rgb;
                    // Site rows paint from their own copy of the colour, atom rows from the atom,
                    // so only the former need it stored in the row.
                    if (child->childCount() > 0)
                        child->rowValues.color = rgb;
                    for (int j = 0; j < child->childCount(); ++j)
                        if (AtomSite* atom = rowOf(child->child(j))->atom)
                            atom->color = rgb;
                }
                treeWidget->viewport()->update();
                object->refreshAtomProperties();
            }
            update();
        }
    }
    lastClicked = row;
}

void TSiteBrowser::onTreeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    TSitePropertyTreeWidgetItem* row = rowOf(item);
    if (!row || row->isHeader())
        return;
    if (column != kRadius) {
        itemClicked(item, column);
        return;
    }
    // Connected just for the edit, so that check boxes and text set by the program do not reach
    // the handler. An edit that ends without a change leaves the connection standing;
    // UniqueConnection keeps the next double-click from adding a second one.
    connect(treeWidget, &QTreeWidget::itemChanged, this, &TSiteBrowser::onTreeWidgetItemTextChanged,
            Qt::UniqueConnection);
    lastClicked = row;
    if (row->flags() & Qt::ItemIsEditable)
        treeWidget->editItem(row, kRadius);
}

void TSiteBrowser::onTreeWidgetItemTextChanged(QTreeWidgetItem* item, int column)
{
    if (item != lastClicked || column != kRadius)
        return;
    // Must precede the setText calls below, which emit itemChanged and would enter this slot
    // again.
    disconnect(treeWidget, &QTreeWidget::itemChanged, this, &TSiteBrowser::onTreeWidgetItemTextChanged);
    TSitePropertyTreeWidgetItem* row = rowOf(item);
    const double r = row->text(kRadius).toDouble();
    const QString text = radiusText(r);
    // Puts the typed text into the common form, "1.5" becoming "1.50". The atoms receive r itself,
    // not the rounded text.
    row->setText(kRadius, text);
    if (row->childCount() == 0) {
        if (row->atom)
            row->atom->radius = r;
        if (QTreeWidgetItem* parent = row->parent(); parent && parent->childCount() == 1) {
            rowOf(parent)->rowValues.radius = r;
            parent->setText(kRadius, text);
        }
    } else {
        // Site rows are not editable, so this is an element: its radius replaces those of all its
        // atoms, whatever they had before, and appears on its site rows as well.
        row->rowValues.radius = r;
        for (int i = 0; i < row->childCount(); ++i) {
            TSitePropertyTreeWidgetItem* child = rowOf(row->child(i));
            child->setText(kRadius, text);
            if (child->atom)
                child->atom->radius = r;
            if (child->childCount() > 0)
                child->rowValues.radius = r;
            for (int j = 0; j < child->childCount(); ++j) {
                TSitePropertyTreeWidgetItem* grandchild = rowOf(child->child(j));
                grandchild->setText(kRadius, text);
                if (grandchild->atom)
                    grandchild->atom->radius = r;
            }
        }
    }
    treeWidget->viewport()->update();
    object->refreshAtomProperties();
}
