#pragma once

// TSiteBrowser, "Site Properties": the basis atoms of a crystal object by
// element and by site, where atoms, sites or whole elements are shown or
// hidden, recoloured and given another drawing radius. Modeless; every
// change goes into the basis atoms at once and the object passes it on to
// its unit-cell and display atoms. One browser per object, deleted with it
// (or when the basis is rebuilt).

#include <QDialog>
#include <QItemDelegate>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>
#include <vector>

#include "model/crystal/atom_site.h"

class TCrystal;
class TCrystalObject;

namespace Ui {
class TSiteBrowser;
}

// The atoms of one site: a run of basis atoms of one element with the same
// label and B (within 1e-4), in basis order.
struct SiteGroup {
    std::vector<AtomSite*> atoms; // not owned
    int atomicNumber = 0;
    float B = 0.0f;
    QString label;
};

// The sites of one element, in order of creation.
struct ElementGroup {
    std::vector<std::unique_ptr<SiteGroup>> sites;
    SiteGroup* currentSite = nullptr; // the one added last
    int atomicNumber = 0;
    bool hasLabels = false;
};

class TSitePropertyTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TSitePropertyTreeWidget(QWidget* parent = nullptr) : QTreeWidget(parent) {}
};

// A row: atom rows point at their atom; element and site rows at their
// first atom and keep their own colour and radius in rowValues; header rows
// (the crystals of an interface) have rowValues.atomicNumber -1.
class TSitePropertyTreeWidgetItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool isHeader() const { return rowValues.atomicNumber == -1; }

    AtomSite* atom = nullptr; // not owned
    AtomSite rowValues;
};

// Paints the colour column: a white frame with the row's colour inside.
class TSiteBrowserColumnDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit TSiteBrowserColumnDelegate(QTreeWidget* tree);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QTreeWidget* tree = nullptr;
};

class TSiteBrowser : public QDialog
{
    Q_OBJECT

public:
    // Builds, fills and shows the browser. Unlabelled elements with several
    // sites get their site numbers written into the basis atoms' labels.
    TSiteBrowser(TCrystalObject* object, QWidget* parent);
    // Clears the object's pointer to this browser when it still has it.
    ~TSiteBrowser() override;

    TCrystalObject* object = nullptr; // not owned
    TSitePropertyTreeWidget* treeWidget = nullptr;
    std::vector<std::unique_ptr<ElementGroup>> elementGroups;
    int atomCount = 0;
    // The row clicked last, also the row whose radius is being edited.
    TSitePropertyTreeWidgetItem* lastClicked = nullptr;

public slots:
    void itemClicked(QTreeWidgetItem* item, int column);
    void onTreeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onTreeWidgetItemTextChanged(QTreeWidgetItem* item, int column);

private:
    void groupAtoms(AtomSite* atoms, int count);
    void fillTree(QTreeWidgetItem* header);
    void listCrystal(TCrystal* crystal, bool withHeader);

    Ui::TSiteBrowser* form;
};
