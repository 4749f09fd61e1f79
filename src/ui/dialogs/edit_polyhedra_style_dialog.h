#pragma once

// TEditPolyhedraStyleDialog: the modeless editor of how a crystal's
// coordination polyhedra are drawn, one tree row per kind of polyhedron
// (central element, ligand, coordination number) with its Show box, colour
// and opacity, and a preview of the selected kind. Every change goes into
// the crystal's style entries at once and the window redraws. Owned by the
// crystal window; Dismiss hides it through the window.

#include <QDialog>
#include <QItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItem>

class QSlider;
class TCoordinationShape;
class TCrystal;

namespace Ui {
class TEditPolyhedraStyleDialog;
}

class TPolyhedraStyleTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TPolyhedraStyleTreeWidget(QWidget* parent = nullptr) : QTreeWidget(parent) {}
};

// A tree row; leaf rows point at their style entry, element rows at none.
class TPolyhedraStyleTreeWidgetItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    TCoordinationShape* entry = nullptr; // not owned
};

class TEditPolyhedraStyleDialog;

// Paints the colour column: a swatch inset 4 pixels in the cell.
class TPolyhedraTreeWidgetColumnDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit TPolyhedraTreeWidgetColumnDelegate(TEditPolyhedraStyleDialog* dialog);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    TEditPolyhedraStyleDialog* dialog = nullptr;
};

// The preview: the entry's polyhedron on black, or white without an entry.
class TPolyhedraDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TPolyhedraDisplayWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    TCoordinationShape* entry = nullptr; // not owned

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TEditPolyhedraStyleDialog : public QDialog
{
    Q_OBJECT

public:
    // parent: the crystal's window, whose dismissEditPolyhedra Dismiss calls.
    TEditPolyhedraStyleDialog(TCrystal* crystal, QWidget* parent);
    ~TEditPolyhedraStyleDialog() override;

    TCrystal* crystal = nullptr;
    TPolyhedraStyleTreeWidget* sites = nullptr;
    TPolyhedraDisplayWidget* polyhedra = nullptr;
    QSlider* opacitySlider = nullptr;
    QTreeWidgetItem* lastClicked = nullptr;
    bool loaded = false;

public slots:
    void itemClicked(QTreeWidgetItem* item, int column);
    void opacityChanged(int value);
    void updatePolyhedra();

private:
    void showInPreview(TCoordinationShape* entry);
    void moveSliderTo(QTreeWidgetItem* row);

    Ui::TEditPolyhedraStyleDialog* form;
};
