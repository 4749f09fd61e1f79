/*
 * Builds a surface view on a private copy of a volume and passes each control's value on to it.
 * Construction runs in a fixed order: the copy and the sampling step come first, then the view
 * that reads the copy, then the start values and connections, and last the display of the window.
 * From then on the slots forward slider, combo box and button changes to the surface widget, which
 * holds the display state. The destructor reverses the dependency by removing the view before the
 * copy.
 */
#include "ui/gl3d/image_3d_surface_display_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "ui/frame/small_widgets.h"
#include "ui/frame/window_list.h"
#include "ui/gl3d/image_3d_surface_widget.h"
#include "ui/frame/object_clipboard.h"
#include "model/image/image_3d.h"
#include "ui_image_3d_surface_display_window.h"

TImage3DSurfaceDisplayWindow::TImage3DSurfaceDisplayWindow(const TImage3D& source)
    : TImage3DSurfaceDisplayWindow(source, std::make_unique<TImage3D>(source, nullptr))
{
}

TImage3DSurfaceDisplayWindow::TImage3DSurfaceDisplayWindow(const TImage3D& source, std::unique_ptr<TImage3D> copy)
    : TWindow(nullptr), surfaceForm(std::make_unique<Ui::TImage3DSurfaceDisplayWindow>())
{
    surfaceForm->setupUi(this);
    setObjectName(QStringLiteral("TImage3DSurfaceDisplayWindow"));
    // The member takes ownership before the widget below receives a bare pointer to the same
    // volume. The step then depends on the longest axis: 3 x 3 x 3 voxels fall to step 1, while 64
    // x 64 x 64 keep the default of 4.
    volume = std::move(copy);
    // A volume smaller than the usual step would give no cell at all: it is
    // sampled voxel by voxel.
    if (std::max({volume->nx, volume->ny, volume->nz}) < samplingDivisions)
        samplingDivisions = 1;
    setWindowTitle(source.title + QStringLiteral(": 3D Surface Thresholding Display"));
    // connectControls uses these pointers without a test, so they must be filled in before it
    // runs.
    isoSurfaceSlider = surfaceForm->isoSurfaceSlider;
    opacitySlider = surfaceForm->opacitySlider;
    isoSurfaceValue = surfaceForm->isoSurfaceValue;
    // The widget writes the range and the 50 % value into the read-outs.
    surfaceWidget = new TImage3DSurfaceWidget(volume.get(), this);
    setCentralWidget(surfaceWidget); // the form's placeholder goes
    connectControls();
    connectActions();
    show();
    addToWindowsMenus(this);
}

// Members are destroyed before the base class deletes its child widgets. Without the explicit
// delete, the volume copy would be freed while the surface widget still pointed to it. Deleting a
// child also takes it off its parent's list, so it is not deleted twice.
TImage3DSurfaceDisplayWindow::~TImage3DSurfaceDisplayWindow()
{
    // The widget reads the volume copy until it goes.
    delete surfaceWidget;
    surfaceWidget = nullptr;
}

// Start values go into the sliders and check boxes before their signals are connected, so setting
// them runs no slot. For that reason the same values are also given to the surface widget
// directly, and both places must be changed together.
void TImage3DSurfaceDisplayWindow::connectControls()
{
    surfaceWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    surfaceWidget->setFocusPolicy(Qt::StrongFocus);
    surfaceWidget->setOpacityPercent(opacityPercent);
    surfaceWidget->setSamplingStep(samplingDivisions);
    surfaceWidget->setComplexDisplayMode(complexDisplayMode);

    Ui::TImage3DSurfaceDisplayWindow& f = *surfaceForm;
    f.showGrid->setChecked(false);
    isoSurfaceSlider->setRange(0, 100);
    isoSurfaceSlider->setValue(25);
    isoSurfaceSlider->setEnabled(true);
    // Replaces the widget's own 50 % start; the slider is not connected yet and could not pass its
    // 25 on.
    surfaceWidget->setIsoSurfacePercent(25);
    opacitySlider->setRange(0, 100);
    opacitySlider->setValue(opacityPercent);
    opacitySlider->setEnabled(true);
    f.samplingInterval->setText(QString::number(samplingDivisions));
    f.logScale->setChecked(false);
    // The ranges per display mode are filled in for complex data only. On a real volume, choosing
    // mode 1 would load the range 0 to 0, so the choice is disabled.
    if (!volume->isComplex) {
        f.complexDisplayMode->setEnabled(false);
        f.complexDisplayModeLabel->setEnabled(false);
    }
    // The same grey that the surface widget's constructor gives the surface, so the button shows
    // the true colour before the first change.
    f.color->buttonColor = QColor(Qt::gray);
    connect(f.color, &TColorButton::modified, surfaceWidget, &TImage3DSurfaceWidget::colorChanged);
    f.windowColor->buttonColor = QColor(Qt::black);
    connect(f.windowColor, &TColorButton::modified, this, &TImage3DSurfaceDisplayWindow::windowColorChanged);

    connect(f.logScale, &QCheckBox::stateChanged, this, &TImage3DSurfaceDisplayWindow::setLogScale);
    connect(f.complexDisplayMode, &QComboBox::currentIndexChanged, this,
            &TImage3DSurfaceDisplayWindow::setComplexDisplayMode);
    connect(isoSurfaceSlider, &QSlider::valueChanged, this, &TImage3DSurfaceDisplayWindow::setIsoSurfaceValue);
    connect(opacitySlider, &QSlider::valueChanged, this, &TImage3DSurfaceDisplayWindow::setOpacity);
    connect(f.generateIsoSurface, &QPushButton::clicked, this, &TImage3DSurfaceDisplayWindow::generateIsoSurface);
    // With the widget as context object, Qt drops this connection when the widget is deleted, so
    // the captured pointer is not used afterwards.
    connect(f.showGrid, &QCheckBox::stateChanged, surfaceWidget,
            [widget = surfaceWidget](int state) { widget->toggleShowAxes(state != Qt::Unchecked); });
}

void TImage3DSurfaceDisplayWindow::generateIsoSurface()
{
    surfaceWidget->buildSurface();
}

void TImage3DSurfaceDisplayWindow::windowColorChanged(QColor color)
{
    surfaceWidget->setBackgroundColor(color);
    surfaceWidget->update();
    update();
}

void TImage3DSurfaceDisplayWindow::PR1()
{
    surfaceWidget->Partition_Mode(1);
}

void TImage3DSurfaceDisplayWindow::PR2()
{
    surfaceWidget->Partition_Mode(2);
}

void TImage3DSurfaceDisplayWindow::PG1()
{
    surfaceWidget->Polygon_Mode(1);
}

void TImage3DSurfaceDisplayWindow::PG2()
{
    surfaceWidget->Polygon_Mode(2);
}

void TImage3DSurfaceDisplayWindow::BL1()
{
    surfaceWidget->Blending_Mode(1);
}

void TImage3DSurfaceDisplayWindow::BL2()
{
    surfaceWidget->Blending_Mode(2);
}

void TImage3DSurfaceDisplayWindow::setLogScale(int) {}

void TImage3DSurfaceDisplayWindow::setComplexDisplayMode(int mode)
{
    surfaceWidget->setComplexDisplayMode(mode);
}

// Only hands the percentage over and requests no repaint here, unlike setOpacity;
// generateIsoSurface is the slot that asks for a new surface.
void TImage3DSurfaceDisplayWindow::setIsoSurfaceValue(int value)
{
    surfaceWidget->setIsoSurfacePercent(value);
}

void TImage3DSurfaceDisplayWindow::setOpacity(int value)
{
    surfaceWidget->setOpacityPercent(value);
    surfaceWidget->update();
    update();
}

QImage TImage3DSurfaceDisplayWindow::windowPicture()
{
    return surfaceWidget->grabFramebuffer();
}

