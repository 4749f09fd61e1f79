#pragma once

// The chooser of a CIF file that holds several structures: one structure at a
// time (name, lattice parameters, basis atoms, symmetry operators and a
// preview), "<" and ">" to step through them, and "Choose" to open a copy of
// the shown one in a crystal window. The dialog owns the file's crystals and
// deletes them with itself; it stays open after Choose, so several
// structures can be opened one after another, and is deleted when closed.
//
// Also here: BorderLayout, a layout of five regions, and the window that
// shows it.

#include "ui/frame/window.h"

#include "model/crystal/cif_crystal_reader.h"

#include <QDialog>
#include <QLayout>
#include <QList>
#include <QRect>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TCrystal;
class TCrystalDisplayWidget;
class TCrystalWindow;

class TChooseFromMultipleCIFStructuresDialog : public QDialog
{
    Q_OBJECT

public:
    // Takes over the count crystals of the array (the array stays the
    // caller's) and shows the first. A dialog without parent; the caller
    // shows it without waiting.
    TChooseFromMultipleCIFStructuresDialog(TCrystal** crystals, int count);
    // The same for the structures a CIF file gave.
    explicit TChooseFromMultipleCIFStructuresDialog(CifStructures structures);
    ~TChooseFromMultipleCIFStructuresDialog() override;

    void setupUi();
    void retranslateUi();
    void showStructure(int index);

    // The window opened by the last Choose (not owned), or null.
    TCrystalWindow* lastOpenedWindow = nullptr;

    // --- the form ---------------------------------------------------------------------
    TCrystalDisplayWidget* crystalDisplay = nullptr;
    QPushButton* previousStructure = nullptr;
    QPushButton* nextStructure = nullptr;
    QPushButton* chooseStructure = nullptr;
    QPushButton* closeWindow = nullptr;
    QGroupBox* dataBlock = nullptr;
    QLabel* spacegroupSymbol = nullptr;
    QLabel* label_9 = nullptr;
    QLabel* label_8 = nullptr;
    QGroupBox* groupBox = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label_7 = nullptr;
    QLineEdit* latticeParameterA = nullptr;
    QLineEdit* latticeParameterB = nullptr;
    QLineEdit* latticeParameterC = nullptr;
    QLineEdit* alpha = nullptr;
    QLineEdit* beta = nullptr;
    QLineEdit* gamma = nullptr;
    QTableWidget* basisList = nullptr;
    QTableWidget* symmetryList = nullptr;

    CifStructures structures; // the file's structures, owned
    TCrystal* shownCrystal = nullptr; // owned by structures
    int crystalCount = 0;
    int currentIndex = 0;

public slots:
    void nextCrystal();
    void previousCrystal();
    // Opens a copy of the shown crystal in a new crystal window.
    void selectCrystal();
};

// A layout of five regions: each item is placed at the left, top, bottom,
// right or centre.
class BorderLayout : public QLayout
{
public:
    enum Position { West = 0, North = 1, South = 2, East = 3, Center = 4 };

    explicit BorderLayout(int spacing = -1);
    ~BorderLayout() override;

    void add(QLayoutItem* item, int position);
    void addWidget(QWidget* widget, int position);
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        int position;
    };
    enum SizeKind { MinimumSize, SizeHint };
    QSize computeSize(SizeKind kind) const;

    QList<Entry> entries;
};

// A window laid out by a BorderLayout: a plain centre with labels at the
// left and the bottom.
class TMultipleCIFCrystalWindow : public TWindow
{
    Q_OBJECT

public:
    explicit TMultipleCIFCrystalWindow(TCommander* commander = nullptr);
};
