/*
 * Paints a square pixel grid over a rectangle and runs the small dialog that edits it. The dialog
 * writes colour and spacing straight into the TGrid it points to and then asks that grid's window
 * to repaint, so drawGrid picks up the new values on the next paint. Grid and dialog do not own
 * each other; they are tied through gGridInspector, which the dialog's constructor sets and its
 * destructor clears. The grid's destructor uses that pointer to detach a dialog still showing it,
 * so the slots never reach a deleted grid.
 */
#include "ui/crystalview/grid.h"

#include "ui/frame/small_widgets.h"
#include "core/color.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineF>
#include <QPainter>
#include <QSlider>
#include <cmath>

TGridInspectorDialog* gGridInspector = nullptr;

// --- TGrid -------------------------------------------------------------------------

TGrid::TGrid(TObjectOwner* view) : TObject(view) {}

TGrid::~TGrid()
{
    if (gGridInspector && gGridInspector->grid == this) {
        gGridInspector->setGrid(nullptr);
        gGridInspector->hide();
    }
}

void TGrid::drawGrid(QPainter* painter, const QRect& r)
{
    // Written as !(spacing > 0) so that a NaN spacing is turned away along with zero and negative
    // ones before the divisions below.
    if (!painter || !visible || !(spacing > 0.0f))
        return;
    QPen pen = painter->pen();
    const QColor oldColor = pen.color();
    pen.setColor(color);
    painter->setPen(pen);

    const float s = spacing;
    const float left = float(r.left()), right = float(r.right());
    const float top = float(r.top()), bottom = float(r.bottom());
    // Whole line indices, so the loops stay bounded whatever the spacing.
    const long firstColumn = long(std::ceil(left / s)), lastColumn = long(std::floor(right / s));
    // Lines sit at multiples of s counted from the widget's origin, not from r, so repainting a
    // part meets the lines already there. For s = 20 and r from 5 to 104, the indices run from
    // ceil(0.25) = 1 to floor(5.2) = 5, giving x = 20 to 100.
    for (long i = firstColumn; i <= lastColumn; ++i) {
        const float x = float(i) * s;
        painter->drawLine(QLineF(x, top, x, bottom));
    }
    const long firstRow = long(std::ceil(top / s)), lastRow = long(std::floor(bottom / s));
    for (long i = firstRow; i <= lastRow; ++i) {
        const float y = float(i) * s;
        painter->drawLine(QLineF(left, y, right, y));
    }

    pen.setColor(oldColor);
    painter->setPen(pen);
}

// --- the inspector's form ------------------------------------------------------------

void TGridInspectorForm::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("TGridInspectorDialog");
    dialog->resize(209, 134);
    dialog->setMinimumSize(209, 134);
    dialog->setMaximumSize(209, 134);

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName("groupBox");
    groupBox->setGeometry(10, 10, 181, 46);
    groupBox->setTitle(QString());

    colorButton = new TColorButton(groupBox);
    colorButton->setObjectName("colorButton");
    colorButton->setGeometry(70, 14, 91, 20);
    colorButton->setText(QString());

    label = new QLabel(groupBox);
    label->setObjectName("label");
    label->setGeometry(20, 10, 39, 26);
    label->setText(QObject::tr("Color:"));

    groupBox_2 = new QGroupBox(dialog);
    groupBox_2->setObjectName("groupBox_2");
    groupBox_2->setGeometry(10, 60, 181, 61);
    groupBox_2->setTitle(QObject::tr("Spacing"));

    slider = new QSlider(groupBox_2);
    slider->setObjectName("slider");
    slider->setGeometry(10, 30, 160, 21);
    slider->setOrientation(Qt::Horizontal);
    slider->setTickPosition(QSlider::NoTicks);

    dialog->setWindowTitle(QObject::tr("Grid Inspector"));
    // The form knows its dialog only as a QDialog, so the slot is looked up by its text at run
    // time; renaming spacingChanged still compiles but breaks this connection.
    QObject::connect(slider, SIGNAL(sliderMoved(int)), dialog, SLOT(spacingChanged(int)));
    QMetaObject::connectSlotsByName(dialog);
}

// --- TGridInspectorDialog --------------------------------------------------------------

TGridInspectorDialog::TGridInspectorDialog(TGrid* grid_, QWidget* parent)
    : QDialog(parent), form(new TGridInspectorForm), grid(grid_)
{
    form->setupUi(this);
    gGridInspector = this;
    // Connected even without a grid, so a grid handed over later by setGrid
    // follows the colour button too; the slot ignores changes without a grid.
    connect(form->colorButton, &TColorButton::modified, this, &TGridInspectorDialog::colorChangeRequested);
    showGridValues();
}

TGridInspectorDialog::~TGridInspectorDialog()
{
    delete form;
    form = nullptr;
    // A dialog created later may have taken the pointer over, so it is cleared only while it still
    // names this one.
    if (gGridInspector == this)
        gGridInspector = nullptr;
}

void TGridInspectorDialog::showGridValues()
{
    if (!grid)
        return;
    form->colorButton->setColorRGB(toColorRGB(grid->color));
    // A spacing of 20.5 shows as 20, but the grid keeps 20.5: setting the value of a slider that
    // is not held down does not emit sliderMoved.
    form->slider->setValue(int(grid->spacing));
}

void TGridInspectorDialog::setGrid(TGrid* newGrid)
{
    grid = newGrid;
    showGridValues();
    update();
}

void TGridInspectorDialog::colorChangeRequested(QColor color)
{
    if (!grid)
        return;
    grid->color = color;
    if (grid->window)
        grid->window->repaintView();
}

void TGridInspectorDialog::spacingChanged(int value)
{
    if (!grid)
        return;
    // The slider keeps Qt's default range from 0 to 99; at 0, drawGrid paints no lines.
    grid->spacing = float(value);
    if (grid->window)
        grid->window->repaintView();
}
