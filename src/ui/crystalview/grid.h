#pragma once

// The square grid that slab views paint behind their model, and the small
// modeless inspector that edits its colour and spacing. The grid lies in
// widget pixels: it does not follow the view's zoom or pan.

#include "core/object.h"

#include <QColor>
#include <QDialog>
#include <QRect>

class QGroupBox;
class QLabel;
class QPainter;
class QSlider;
class TColorButton;
class TGridInspectorDialog;

class TGrid : public TObject
{
public:
    // A grid on the view; the creating view then clears visible.
    explicit TGrid(TObjectOwner* view);
    // An open inspector that shows this grid lets go of it and hides.
    ~TGrid() override;

    // The grid lines inside r (widget pixels), when visible and spacing > 0.
    void drawGrid(QPainter* painter, const QRect& r);

    QColor color{150, 150, 150};
    float spacing = 20.0f; // between lines, in pixels
    bool visible = true;
};

// The inspector's widgets, built in code.
class TGridInspectorForm
{
public:
    void setupUi(QDialog* dialog);

    QGroupBox* groupBox = nullptr;
    TColorButton* colorButton = nullptr;
    QLabel* label = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QSlider* slider = nullptr;
};

class TGridInspectorDialog : public QDialog
{
    Q_OBJECT

public:
    // Becomes gGridInspector.
    explicit TGridInspectorDialog(TGrid* grid, QWidget* parent = nullptr);
    ~TGridInspectorDialog() override;

    // Edits that grid from now on (null: none); shows its colour and spacing.
    void setGrid(TGrid* grid);

    TGridInspectorForm* form = nullptr; // owned
    TGrid* grid = nullptr;              // not owned

public slots:
    void colorChangeRequested(QColor color);
    // Only a drag of the slider changes the spacing.
    void spacingChanged(int value);

private:
    void showGridValues();
};

// The one open inspector, or null.
extern TGridInspectorDialog* gGridInspector;
