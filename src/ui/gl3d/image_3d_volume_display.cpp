/*
 * Shows a volume as a textured item in a 3D graph and keeps the item, the slice pictures and the
 * controls in step with the texture engine. A change first goes to the engine; then the item gets
 * a new texture, a new colour table or both, and last the slice pictures are rendered again from
 * the item. That order matters because the pictures are stills of the item's current state. A
 * timer meanwhile lets the engine build further texture levels in small steps. Without an item,
 * most of the slots return early or only update the engine.
 */
#include "ui/gl3d/image_3d_volume_display.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLabel>
#include <QOpenGLContext>
#include <QPixmap>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DInputHandler>
#include <QtDataVisualization/Q3DScatter>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QCustom3DLabel>
#include <QtDataVisualization/QCustom3DVolume>
#include <QtDataVisualization/QValue3DAxis>

#include "ui/gl3d/image_3d_volume_display_window.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"

#include <algorithm>
#include <cmath>

namespace {

// Read only while a display is being constructed, so the test switch must be set before that;
// changing it later does not affect an existing display.
bool rendersThroughOpenGLES()
{
    return TImage3DVolumeDisplay::assumeOpenGLES || QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGLES;
}

const TArray3D* arrayOf(const TImage3D* volume)
{
    return volume ? volume->volume : nullptr;
}

} // namespace

// Gives lengths that are always above zero, since the constructor divides by them: counts are
// raised to at least 1 and a voxel size must be positive. For example, 64 x 64 x 32 voxels of size
// 0.5 give 32, 32 and 16 in the volume's unit; uncalibrated, the lengths are 64, 64 and 32.
VolumeExtent volumeExtent(const TImage3D* volume, int nx, int ny, int nz)
{
    VolumeExtent extent;
    const int counts[3] = {std::max(nx, 1), std::max(ny, 1), std::max(nz, 1)};
    bool calibrated = volume && volume->unitCode != kUnitPixels;
    // One unusable size ends the loop and drops the calibration for all three axes. The product is
    // tested too, because a finite size times a large count can overflow to infinity.
    for (int a = 0; calibrated && a < 3; ++a) {
        const float step = volume->voxelSize[a];
        calibrated = std::isfinite(step) && step > 0.0f && std::isfinite(step * float(counts[a]));
    }
    // Without a size for every axis the voxels are counted: a volume drawn
    // from some sizes and not others would be neither.
    for (int a = 0; a < 3; ++a)
        extent.length[a] = float(counts[a]) * (calibrated ? volume->voxelSize[a] : 1.0f);
    const char* unit = calibrated ? unitTextX(volume->unitCode) : nullptr;
    extent.unit = unit ? shownUnitText(unit) : QStringLiteral("voxels");
    return extent;
}

// Sets up the graph, the axes and then the item, in that order, because the item takes its size
// and position from the axis ranges. The graph may be null; the engine and the timer still work
// then, but no item is made.
TImage3DVolumeDisplay::TImage3DVolumeDisplay(Q3DScatter* graph, TImage3D* volume,
                                             TImage3DVolumeDisplayWindow* window)
    : graph(graph), volume(volume), window(window), textures(arrayOf(volume), !rendersThroughOpenGLES())
{
    if (graph) {
        graph->activeTheme()->setType(Q3DTheme::ThemeQt);
        graph->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
        graph->scene()->activeCamera()->setCameraPreset(Q3DCamera::CameraPresetFront);
        graph->setOrthoProjection(true);
        graph->activeTheme()->setBackgroundEnabled(false);
        graph->activeTheme()->setLabelBorderEnabled(false);
        if (auto* input = qobject_cast<Q3DInputHandler*>(graph->activeInputHandler()))
            input->setZoomAtTargetEnabled(false);
        graph->scene()->activeCamera()->setMaxZoomLevel(300.0f);
    }
    connect(&timer, &QTimer::timeout, this, &TImage3DVolumeDisplay::handleTimeout);
    // An interval of 0 fires whenever the event loop has nothing else waiting, so texture building
    // gives way to user input.
    timer.setInterval(0);

    // Leaves before the item is made and before the timer starts, so no idle build runs here and
    // the item stays null.
    if (rendersThroughOpenGLES()) {
        if (graph) {
            auto* label = new QCustom3DLabel;
            label->setText(QStringLiteral("QCustom3DVolume is not supported with OpenGL ES2"));
            label->setPosition(QVector3D(0.0f, 0.5f, 0.0f));
            label->setScaling(QVector3D(1.5f, 1.5f, 0.0f));
            label->setPositionAbsolute(true);
            label->setFacingCamera(true);
            // The graph takes ownership of the label.
            graph->addCustomItem(label);
        }
        return;
    }

    const int nx = textures.nx(), ny = textures.ny(), nz = textures.nz();
    if (graph) {
        // The volume in its true proportions: each axis as long as its voxels
        // take in the volume's unit. The graph scales its vertical axis to a
        // fixed fraction of the longer horizontal one and the horizontal
        // ones to each other by their own ratios, so both are set from the
        // lengths.
        const VolumeExtent extent = volumeExtent(volume, nx, ny, nz);
        graph->axisX()->setRange(0.0f, extent.length[0]);
        graph->axisY()->setRange(0.0f, extent.length[1]);
        graph->axisZ()->setRange(0.0f, extent.length[2]);
        // Lengths of 32, 16 and 64 along x, y and z give 64 / 16 = 4 here and 32 / 64 = 0.5 for
        // the horizontal ratio.
        graph->setAspectRatio(std::max(extent.length[0], extent.length[2]) / extent.length[1]);
        graph->setHorizontalAspectRatio(extent.length[0] / extent.length[2]);
        // Each tick names the unit: a title beside the axis would be drawn
        // differently in the window's saved picture than on the screen.
        QString unit = extent.unit;
        // The unit becomes part of a printf-style label format, where a single percent sign would
        // start a conversion; doubled, it prints as one.
        unit.replace(QLatin1Char('%'), QLatin1String("%%"));
        for (QValue3DAxis* axis : {graph->axisX(), graph->axisY(), graph->axisZ()}) {
            axis->setLabelFormat(QStringLiteral("%.4g ") + unit);
            axis->setSegmentCount(5);
            // Tick labels turn to face the viewer from any side: drawn in the
            // plane of their axis, the front view shows the x and z labels
            // edge-on, as thin lines.
            axis->setLabelAutoRotation(90.0f);
        }
    }

    // A volume with an axis of fewer than 4 voxels has no texture at all; it
    // gets no item (slices are still extracted from the volume itself).
    if (graph && textures.hasShownLevel()) {
        item = new QCustom3DVolume;
        // Makes the item fill the axis ranges exactly: with x from 0 to 32 it is 32 long and
        // centred at 16. These are axis values and not absolute scene sizes, which is why absolute
        // scaling is switched off below.
        item->setScaling(QVector3D(graph->axisX()->max() - graph->axisX()->min(),
                                   graph->axisY()->max() - graph->axisY()->min(),
                                   graph->axisZ()->max() - graph->axisZ()->min()));
        item->setPosition(QVector3D((graph->axisX()->max() + graph->axisX()->min()) / 2.0f,
                                    (graph->axisY()->max() + graph->axisY()->min()) / 2.0f,
                                    (graph->axisZ()->max() + graph->axisZ()->min()) / 2.0f));
        item->setScalingAbsolute(false);
        // Each texture byte is an index into the colour table, so colours can change through a new
        // table alone, without new texture data.
        item->setTextureFormat(QImage::Format_Indexed8);
        handTextureToItem();
        item->setColorTable(textures.outputTable());
        item->setSliceFrameGaps(QVector3D(0.01f, 0.01f, 0.01f));
        item->setSliceFrameThicknesses(QVector3D(0.0025f, 0.0025f, 0.0025f));
        item->setSliceFrameWidths(QVector3D(0.0025f, 0.0025f, 0.0025f));
        item->setDrawSliceFrames(false);
        updateSliceDrawing();
        item->setUseHighDefShader(true);
        graph->addCustomItem(item);
    }
    // Started even when there is no item, since the engine's levels do not depend on it.
    timer.start();
}

// The item is not deleted here because the graph owns it.
TImage3DVolumeDisplay::~TImage3DVolumeDisplay() = default;

void TImage3DVolumeDisplay::handTextureToItem()
{
    if (!item || !textures.hasShownLevel())
        return;
    const TextureSize& size = textures.shownSize();
    const std::vector<std::uint8_t>& texture = textures.texture(textures.shownLevel());
    // The item always gets a copy, so later rebuilds never change what it is
    // rendering until it is handed the new one.
    item->setTextureDimensions(size.width, size.height, size.depth);
    // The item takes ownership of the list, so it is not deleted here. The dimensions set just
    // before must describe this same level.
    item->setTextureData(new QList<uchar>(texture.begin(), texture.end()));
}

// A picture is rendered only for an axis whose slider is already known, because refreshSlices
// takes its positions from the sliders. Call setSliceSliders first if the labels are to be filled
// at once.
void TImage3DVolumeDisplay::setSliceLabels(QLabel* x, QLabel* y, QLabel* z)
{
    labels[0] = x;
    labels[1] = y;
    labels[2] = z;
    refreshSlices();
}

// --- slices ---------------------------------------------------------------------------------------

void TImage3DVolumeDisplay::sliceX(int state)
{
    sliceOn[0] = state != 0;
    updateSliceDrawing();
}

void TImage3DVolumeDisplay::sliceY(int state)
{
    sliceOn[1] = state != 0;
    updateSliceDrawing();
}

void TImage3DVolumeDisplay::sliceZ(int state)
{
    sliceOn[2] = state != 0;
    updateSliceDrawing();
}

void TImage3DVolumeDisplay::adjustSliceX(int value)
{
    adjustSlice(VolumeAxis::X, value);
}

void TImage3DVolumeDisplay::adjustSliceY(int value)
{
    adjustSlice(VolumeAxis::Y, value);
}

void TImage3DVolumeDisplay::adjustSliceZ(int value)
{
    adjustSlice(VolumeAxis::Z, value);
}

// Moves one slice plane and renders its picture, which is done even when the plane itself is not
// drawn in the volume.
void TImage3DVolumeDisplay::adjustSlice(VolumeAxis axis, int value)
{
    if (!item)
        return;
    // The engine remembers the index for hidden planes as well. If only the x plane is shown and
    // the y slider moves, the item's y index stays -1, and updateSliceDrawing fetches the
    // remembered position once y is switched on.
    const int index = textures.adjustSlice(axis, value);
    static constexpr Qt::Axis kAxes[3] = {Qt::XAxis, Qt::YAxis, Qt::ZAxis};
    const int a = static_cast<int>(axis);
    // -1 marks a plane that is not drawn while another one is.
    switch (axis) {
    case VolumeAxis::X:
        if (item->sliceIndexX() != -1)
            item->setSliceIndexX(index);
        break;
    case VolumeAxis::Y:
        if (item->sliceIndexY() != -1)
            item->setSliceIndexY(index);
        break;
    case VolumeAxis::Z:
        if (item->sliceIndexZ() != -1)
            item->setSliceIndexZ(index);
        break;
    }
    if (labels[a])
        labels[a]->setPixmap(QPixmap::fromImage(item->renderSlice(kAxes[a], index)));
}

// Applies the three switches to the item. With only x on at index 10 the item gets (10, -1, -1).
// With all of them off, drawing stops but the real indices are set, so adjustSlice can go on
// updating them.
void TImage3DVolumeDisplay::updateSliceDrawing()
{
    if (!item)
        return;
    const int x = textures.sliceIndex(VolumeAxis::X), y = textures.sliceIndex(VolumeAxis::Y),
              z = textures.sliceIndex(VolumeAxis::Z);
    if (sliceOn[0] || sliceOn[1] || sliceOn[2]) {
        item->setDrawSlices(true);
        item->setSliceIndices(sliceOn[0] ? x : -1, sliceOn[1] ? y : -1, sliceOn[2] ? z : -1);
    } else {
        item->setDrawSlices(false);
        item->setSliceIndices(x, y, z);
    }
}

// The labels hold still images, which do not follow the item. Callers use this after changing the
// texture or the colours, and it must come last.
void TImage3DVolumeDisplay::refreshSlices()
{
    if (sliders[0])
        adjustSliceX(sliders[0]->value());
    if (sliders[1])
        adjustSliceY(sliders[1]->value());
    if (sliders[2])
        adjustSliceZ(sliders[2]->value());
}

// Moves each slider to half its voxel count, so 65 voxels give 32. A slider limits values to its
// own range, which therefore has to be set beforehand. The pictures follow only through the
// sliders' own signals, as nothing is rendered here.
void TImage3DVolumeDisplay::setSliceSliders(QAbstractSlider* x, QAbstractSlider* y, QAbstractSlider* z)
{
    sliders[0] = x;
    sliders[1] = y;
    sliders[2] = z;
    const int n[3] = {textures.nx(), textures.ny(), textures.nz()};
    for (int a = 0; a < 3; ++a)
        if (sliders[a])
            sliders[a]->setValue(n[a] / 2);
}

// --- the idle build and the texture levels ----------------------------------------------------------

void TImage3DVolumeDisplay::handleTimeout()
{
    // Does one piece of the build per timeout. A level's button is enabled only once its texture
    // is ready, so the user cannot pick it earlier.
    const VolumeTextureEngine::IdleStep step = textures.idleStep();
    if (step.levelBecameReady) {
        QAbstractButton* button = step.level == TextureLevel::High ? highButton : mediumButton;
        if (button) {
            button->setEnabled(true);
            button->setText(textures.readyLabel(step.level));
        }
    }
    // A timer with interval 0 would otherwise keep the event loop busy with nothing left to build.
    if (step.finished)
        timer.stop();
}

void TImage3DVolumeDisplay::toggleLowDetail(bool checked)
{
    toggleDetail(TextureLevel::Low, checked);
}

void TImage3DVolumeDisplay::toggleMediumDetail(bool checked)
{
    toggleDetail(TextureLevel::Medium, checked);
}

void TImage3DVolumeDisplay::toggleHighDetail(bool checked)
{
    toggleDetail(TextureLevel::High, checked);
}

// In a group of exclusive buttons the one being released signals too, and that call is ignored.
// The engine is asked to switch only when there is an item; if it refuses, the item keeps its
// present texture.
void TImage3DVolumeDisplay::toggleDetail(TextureLevel level, bool checked)
{
    // A level with an empty dimension is never handed to the item.
    if (!checked || !item || !textures.showLevel(level))
        return;
    selectTexture();
    applyDisplayRange();
    refreshSlices();
}

// Must follow every change that alters the texture's bytes; a change of colours alone goes through
// applyDisplayRange instead.
void TImage3DVolumeDisplay::selectTexture()
{
    if (!item)
        return;
    textures.rebuildShownLevel();
    handTextureToItem();
}

// --- levels, look-up map and colour tables --------------------------------------------------------

void TImage3DVolumeDisplay::setBlackLevel(int percent)
{
    // When the engine reports false, the costly rebuild and the read-out are skipped.
    if (!textures.setBlackLevel(percent))
        return;
    if (window)
        window->displayBlackLevel(textures.blackValue());
    // The levels need new texture data, unlike brightness and contrast, which reach the item
    // through the colour table only.
    selectTexture();
    refreshSlices();
}

void TImage3DVolumeDisplay::setWhitelevel(int percent)
{
    if (!textures.setWhiteLevel(percent))
        return;
    if (window)
        window->displayWhiteLevel(textures.whiteValue());
    selectTexture();
    refreshSlices();
}

// Needs both paths, the texture rebuild and the display range with its colour table, before the
// pictures are taken.
void TImage3DVolumeDisplay::setComplexDisplayMode(int mode)
{
    if (!textures.setComplexMode(mode))
        return;
    selectTexture();
    applyDisplayRange();
    refreshSlices();
}

// Leaves the texture untouched and sends only a new colour table to the item, which makes it much
// cheaper than a level change.
void TImage3DVolumeDisplay::setBrightnessValue(int value)
{
    textures.setBrightnessValue(value);
    applyDisplayRange();
    refreshSlices();
}

void TImage3DVolumeDisplay::setContrastValue(int value)
{
    textures.setContrastValue(value);
    applyDisplayRange();
    refreshSlices();
}

void TImage3DVolumeDisplay::invertLUT()
{
    textures.invertLUT();
    applyDisplayRange();
    refreshSlices();
}

// Changes the engine's state only; the item keeps its colour table until a later call reaches
// updateColorTable.
void TImage3DVolumeDisplay::resetLUT()
{
    textures.resetLUT();
}

void TImage3DVolumeDisplay::toggleTransparentBlackWhiteLevels(int state)
{
    if (!item)
        return;
    textures.setTransparentLevels(state != 0);
    applyDisplayRange();
}

void TImage3DVolumeDisplay::toggleColorTable1(bool on)
{
    chooseInputTable(ColorTableKind::Grey, on);
}

void TImage3DVolumeDisplay::toggleColorTable2(bool on)
{
    chooseInputTable(ColorTableKind::BlackRedYellowWhite, on);
}

void TImage3DVolumeDisplay::toggleColorTable3(bool on)
{
    chooseInputTable(ColorTableKind::Rainbow, on);
}

// Ignores the signal of the button being switched off, so that changing tables applies one table
// and not two.
void TImage3DVolumeDisplay::chooseInputTable(ColorTableKind kind, bool on)
{
    if (!on || !item)
        return;
    textures.setInputTable(kind);
    applyDisplayRange();
    refreshSlices();
}

// The engine's range comes first because the output table handed to the item is computed from the
// engine's current state.
void TImage3DVolumeDisplay::applyDisplayRange()
{
    textures.applyDisplayRange();
    updateColorTable();
}

// Without a window the engine receives an empty list of output colours. The engine's table is
// updated even when there is no item to receive it.
void TImage3DVolumeDisplay::updateColorTable()
{
    textures.updateColorTable(window ? window->outputColorEntries() : QList<QRgb>());
    if (item)
        item->setColorTable(textures.outputTable());
}

// Only the output colours differ here, so the display range is not computed again.
void TImage3DVolumeDisplay::outputColorTableChanged()
{
    updateColorTable();
    refreshSlices();
}

// --- item settings ------------------------------------------------------------------------------

void TImage3DVolumeDisplay::setPreserveOpacity(bool on)
{
    if (!item)
        return;
    item->setPreserveOpacity(on);
    refreshSlices();
}

void TImage3DVolumeDisplay::adjustAlphaMultiplier(int value)
{
    if (!item)
        return;
    // Fine steps at the low end and coarse ones above: 50 gives 50 / 300, about 0.167, while 100
    // gives 100 / 100 = 1. Above that the rise is linear, with 101 giving 1 again and 200 giving
    // 50.5. The switch at 100 also keeps the divisor 125 - value well away from zero.
    const float multiplier = value > 100 ? (value - 99) * 0.5f : static_cast<float>(value) / (4.0f * (125 - value));
    item->setAlphaMultiplier(multiplier);
    // The label shows the multiplier read back from the item and not the one computed above.
    if (alphaLabel)
        alphaLabel->setText(QStringLiteral("Alpha multiplier: %1").arg(item->alphaMultiplier(), 0, 'f', 3));
    refreshSlices();
}

void TImage3DVolumeDisplay::setDrawSliceFrames(int state)
{
    if (item)
        item->setDrawSliceFrames(state != 0);
}

void TImage3DVolumeDisplay::setLogScale(int state)
{
    textures.logScale = state != 0;
}

void TImage3DVolumeDisplay::toggleShowGrid(int state)
{
    if (!graph)
        return;
    Q3DTheme* theme = graph->activeTheme();
    theme->setGridEnabled(state != 0);
    // The axis labels go with the grid.
    QColor colour = theme->labelTextColor();
    // Hides the labels by making them transparent, so their colour is kept for when the grid
    // returns.
    colour.setAlpha(state != 0 ? 255 : 0);
    theme->setLabelTextColor(colour);
}
