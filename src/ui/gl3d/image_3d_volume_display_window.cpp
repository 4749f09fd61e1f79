/*
 * Sets up a window around its own copy of a volume, places a 3-D scatter graph in it and wires the
 * form's controls to the object that does the rendering. setupDisplay runs once from the
 * constructor: it gives the controls their start values, creates the graph, then the display on
 * top of graph and volume, and connects the signals last. Most controls then talk straight to the
 * display. Colour table choices, typed levels, reset and slice extraction pass through the window
 * first. The output frame holds the colours in force, which extracted slices take as their
 * palette.
 */
#include "ui/gl3d/image_3d_volume_display_window.h"
#include "ui/frame/shared_gl_context.h"

#include <algorithm>

#include <QAbstractButton>
#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QtDataVisualization/Q3DScatter>

#include "ui/frame/window_list.h"
#include "ui/gl3d/color_table_frame.h"
#include "ui/gl3d/image_3d_volume_display.h"
#include "ui/gl3d/lut_display.h"
#include "ui/frame/object_clipboard.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/palette.h"
#include "ui_image_3d_volume_display_window.h"

TImage3dDisplayWidget::TImage3dDisplayWidget(QWidget* parent) : QWidget(parent) {}

// The copy is an argument of the delegated constructor, so it is complete before the base window's
// constructor starts.
TImage3DVolumeDisplayWindow::TImage3DVolumeDisplayWindow(const TImage3D& source)
    : TImage3DVolumeDisplayWindow(source, std::make_unique<TImage3D>(source, nullptr))
{
}

TImage3DVolumeDisplayWindow::TImage3DVolumeDisplayWindow(const TImage3D& source, std::unique_ptr<TImage3D> copy)
    : TWindow(nullptr), volumeForm(std::make_unique<Ui::TImage3DVolumeDisplayWindow>())
{
    // The order matters from here on: child() finds widgets by the names the form gives them, so
    // the form comes first, and setupDisplay reads the volume, so the copy is moved in before it.
    // The window is shown only when everything is connected.
    volumeForm->setupUi(this);
    setObjectName(QStringLiteral("TImage3DVolumeDisplayWindow"));
    volume = std::move(copy);
    setWindowTitle(source.title + QStringLiteral(": 3D Volume Display"));
    setupDisplay();
    connectActions();
    show();
    addToWindowsMenus(this);
}

TImage3DVolumeDisplayWindow::~TImage3DVolumeDisplayWindow()
{
    // The display refers to the graph and the volume: it goes first.
    display.reset();
}

const QList<QRgb>& TImage3DVolumeDisplayWindow::outputColorEntries() const
{
    // Static, because the function returns a reference that has to outlive the call. The empty
    // list stands in until setupDisplay has found the output frame.
    static const QList<QRgb> none;
    return outputFrame ? outputFrame->displayedEntries() : none;
}

void TImage3DVolumeDisplayWindow::buildColorTables()
{
    // The colour frames are given pointers to these members, not to temporaries, so the tables
    // have to live as long as the window and be filled before setupDisplay hands them out.
    table1 = buildColorTable(ColorTableKind::Grey);
    table2 = buildColorTable(ColorTableKind::BlackRedYellowWhite);
    table3 = buildColorTable(ColorTableKind::Rainbow);
    // Both scales start as values of their own, equal to the grey table; assigning to one of them
    // later leaves table1 as it is.
    inputScaleTable = table1;
    outputScaleTable = table1;
}

void TImage3DVolumeDisplayWindow::setupDisplay()
{
    // May be null. The sizes below come from the volume itself, and the minimum and maximum fall
    // back to 0.
    const TArray3D* array = volume->volume;
    const int n[3] = {volume->nx, volume->ny, volume->nz};
    static const char* const kAxisNames[3] = {"X", "Y", "Z"};

    // Start values first: no connection exists yet, so none reaches the display.
    QSlider* sliceSliders[3];
    QLabel* sliceLabels[3];
    for (int a = 0; a < 3; ++a) {
        // The text behind qPrintable lives until the end of the full expression, which is long
        // enough for the lookup but not for keeping the pointer.
        child<QCheckBox>(qPrintable(QStringLiteral("slice%1CheckBox").arg(kAxisNames[a])))->setChecked(false);
        sliceSliders[a] = child<QSlider>(qPrintable(QStringLiteral("slice%1Slider").arg(kAxisNames[a])));
        // The range is set before the value, since a slider clamps its value to the range it has
        // at that moment. With 64 voxels the range is 0 to 63 and the start value 63 / 2 = 31; an
        // axis of size 0 gives the range 0 to 0 instead of a negative end.
        sliceSliders[a]->setRange(0, std::max(0, n[a] - 1));
        sliceSliders[a]->setValue(std::max(0, (n[a] - 1) / 2));
        sliceSliders[a]->setEnabled(true);
        sliceLabels[a] = child<QLabel>(qPrintable(QStringLiteral("slice%1Label").arg(kAxisNames[a])));
    }

    auto* low = child<QRadioButton>("textureDetailLow");
    auto* medium = child<QRadioButton>("textureDetailMedium");
    auto* high = child<QRadioButton>("textureDetailHigh");
    // A quarter of the volume's size, not the low texture's.
    low->setText(QStringLiteral("Low (%1x%2x%3)").arg(n[0] / 4).arg(n[1] / 4).arg(n[2] / 4));
    low->setChecked(true);
    // These two start locked, with a waiting text; the display receives both buttons further down.
    // Until then the low detail is the one choice.
    for (QRadioButton* button : {medium, high}) {
        button->setText(QStringLiteral("Generating..."));
        button->setChecked(false);
        button->setEnabled(false);
    }

    auto* transparent = child<QCheckBox>("rescaleColorTable");
    auto* showGrid = child<QCheckBox>("showGrid");
    auto* blackSlider = child<QSlider>("minIntensitySlider");
    auto* whiteSlider = child<QSlider>("maxIntensitySlider");
    auto* brightness = child<QSlider>("brightnessSlider");
    auto* contrast = child<QSlider>("contrastSlider");
    transparent->setChecked(false);
    showGrid->setChecked(true);
    // Levels are whole percentages. 0 and 100 span the full range, which is why the level fields
    // below start with the same minimum and maximum as the labels.
    blackSlider->setRange(0, 100);
    blackSlider->setValue(0);
    whiteSlider->setRange(0, 100);
    whiteSlider->setValue(100);
    // 50 is the neutral position, and resetLUT returns both sliders to it.
    for (QSlider* slider : {brightness, contrast}) {
        slider->setRange(0, 100);
        slider->setValue(50);
    }
    for (QSlider* slider : {blackSlider, whiteSlider, brightness, contrast})
        slider->setEnabled(true);

    const double minimum = array ? array->minimum(nullptr, nullptr, nullptr) : 0.0;
    const double maximum = array ? array->maximum(nullptr, nullptr, nullptr) : 0.0;
    child<QLabel>("minValueLabel")->setText(QString::number(minimum, 'g', 6));
    child<QLineEdit>("MinDisplayIntensityValue")->setText(QString::number(minimum, 'g', 6));
    child<QLabel>("maxValueLabel")->setText(QString::number(maximum, 'g', 6));
    child<QLineEdit>("MaxDisplayIntensityValue")->setText(QString::number(maximum, 'g', 6));

    // Each slice picture keeps its aspect ratio (height / width) inside its
    // 160 x 160 frame, centred.
    const double aspect[3] = {n[2] > 0 ? static_cast<double>(n[1]) / n[2] : 1.0,
                              n[0] > 0 ? static_cast<double>(n[2]) / n[0] : 1.0,
                              n[0] > 0 ? static_cast<double>(n[1]) / n[0] : 1.0};
    // With a 160 x 160 frame and a volume of 200 x 100 x 50, the X picture has aspect 100 / 50 = 2
    // and becomes 80 wide and 160 high at (40, 0). The Y picture has 50 / 200 = 0.25 and becomes
    // 160 x 40 at (0, 60). An aspect of exactly 1 fills the frame.
    for (int a = 0; a < 3; ++a) {
        QLabel* label = sliceLabels[a];
        label->setFrameShape(QFrame::Box);
        // The pixmap is stretched to the label, so the label's own geometry has to carry the
        // aspect ratio.
        label->setScaledContents(true);
        const QWidget* frame = label->parentWidget();
        const int frameWidth = frame->width(), frameHeight = frame->height();
        const int width = aspect[a] > 1 ? static_cast<int>(frameHeight / aspect[a]) : frameWidth;
        const int height = aspect[a] < 1 ? static_cast<int>(width * aspect[a]) : frameHeight;
        label->setGeometry(80 - width / 2, 80 - height / 2, width, height);
    }

    auto* drawFrames = child<QCheckBox>("drawSliceFramesCheckBox");
    auto* logScale = child<QCheckBox>("LogScale");
    drawFrames->setChecked(false);
    logScale->setChecked(false);

    ensureSharedGlContext();
    // Drawn without multisampling, as the saved picture is (renderToImage):
    // the screen and the picture then agree pixel for pixel.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(0);
    scatter = new Q3DScatter(&format);
    // The container takes ownership of the graph, and the window takes the container as its
    // central widget. Neither pointer is deleted by hand.
    container = QWidget::createWindowContainer(scatter, this);
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container->setFocusPolicy(Qt::StrongFocus);
    setCentralWidget(container); // deletes the placeholder

    auto* mode = child<QComboBox>("complexDisplayMode");
    mode->setCurrentIndex(0);
    // A real volume keeps the box locked at entry 0, the same mode makeSlice uses for it.
    mode->setEnabled(volume->isComplex);

    // The display gets plain pointers to the graph and the volume, so both have to exist by now
    // and outlive it.
    display = std::make_unique<TImage3DVolumeDisplay>(scatter, volume.get(), this);

    buildColorTables();
    child<TColorTableFrame>("colorTable1Frame")->setColorTable(&table1);
    child<TColorTableFrame>("colorTable2Frame")->setColorTable(&table2);
    child<TColorTableFrame>("colorTable3Frame")->setColorTable(&table3);
    child<TColorTableFrame>("InputScale")->setColorTable(&inputScaleTable);
    // From here on outputColorEntries gives the frame's colours instead of the empty list.
    outputFrame = child<TColorTableFrame>("OutputScale");
    outputFrame->setColorTable(&outputScaleTable);
    child<TColorTableFrame>("ColorScale")->setColorTable(&table1);
    child<TColorTableFrame>("PickColors")->setColorTable(&table3);
    // Rotating this frame changes the displayed entries without touching the table behind it; the
    // colorTableEntriesChanged connection below passes the change to the display.
    outputFrame->setRotatable(true);

    display->setMediumDetailButton(medium);
    display->setHighDetailButton(high);
    display->setSliceSliders(sliceSliders[0], sliceSliders[1], sliceSliders[2]);
    display->setSliceLabels(sliceLabels[0], sliceLabels[1], sliceLabels[2]);

    // A plain pointer is enough for the connections: Qt removes them when the display is
    // destroyed, so the child widgets that outlive it cannot call into it.
    TImage3DVolumeDisplay* d = display.get();
    auto* curve = child<TLUTDisplay>("displayLUT");
    connect(blackSlider, &QSlider::valueChanged, d, &TImage3DVolumeDisplay::setBlackLevel);
    connect(whiteSlider, &QSlider::valueChanged, d, &TImage3DVolumeDisplay::setWhitelevel);
    connect(transparent, &QCheckBox::stateChanged, d, &TImage3DVolumeDisplay::toggleTransparentBlackWhiteLevels);
    connect(low, &QRadioButton::toggled, d, &TImage3DVolumeDisplay::toggleLowDetail);
    connect(medium, &QRadioButton::toggled, d, &TImage3DVolumeDisplay::toggleMediumDetail);
    connect(high, &QRadioButton::toggled, d, &TImage3DVolumeDisplay::toggleHighDetail);
    connect(child<QRadioButton>("selectColorTable1"), &QRadioButton::toggled, this,
            &TImage3DVolumeDisplayWindow::toggleColorTable1);
    connect(child<QRadioButton>("selectColorTable2"), &QRadioButton::toggled, this,
            &TImage3DVolumeDisplayWindow::toggleColorTable2);
    connect(child<QRadioButton>("selectColorTable3"), &QRadioButton::toggled, this,
            &TImage3DVolumeDisplayWindow::toggleColorTable3);
    connect(mode, &QComboBox::currentIndexChanged, d, &TImage3DVolumeDisplay::setComplexDisplayMode);
    connect(outputFrame, &TColorTableFrame::colorTableEntriesChanged, d,
            &TImage3DVolumeDisplay::outputColorTableChanged);
    // Where a control has two receivers, the display's or the window's slot
    // runs before the curve's.
    auto* reset = child<QPushButton>("resetColorTable");
    auto* invert = child<QPushButton>("invertColorTable");
    connect(reset, &QPushButton::clicked, this, &TImage3DVolumeDisplayWindow::resetLUT);
    // The window's slot has by then moved brightness and contrast to 50, so the curve receives
    // those slider values before its own reset.
    connect(reset, &QPushButton::clicked, curve, &TLUTDisplay::resetLUT);
    connect(logScale, &QCheckBox::stateChanged, d, &TImage3DVolumeDisplay::setLogScale);
    connect(invert, &QPushButton::clicked, this, &TImage3DVolumeDisplayWindow::invertLUT);
    connect(invert, &QPushButton::clicked, curve, &TLUTDisplay::invertContrast);
    connect(brightness, &QSlider::valueChanged, d, &TImage3DVolumeDisplay::setBrightnessValue);
    connect(brightness, &QSlider::valueChanged, curve, &TLUTDisplay::setBrightnessValue);
    connect(contrast, &QSlider::valueChanged, d, &TImage3DVolumeDisplay::setContrastValue);
    connect(contrast, &QSlider::valueChanged, curve, &TLUTDisplay::setContrastValue);
    connect(showGrid, &QCheckBox::stateChanged, d, &TImage3DVolumeDisplay::toggleShowGrid);
    // editingFinished comes on Return and also when the field loses the focus, so the slot has to
    // cope with text nobody changed.
    connect(child<QLineEdit>("MinDisplayIntensityValue"), &QLineEdit::editingFinished, this,
            [this] { applyTypedLevel(false); });
    connect(child<QLineEdit>("MaxDisplayIntensityValue"), &QLineEdit::editingFinished, this,
            [this] { applyTypedLevel(true); });

    // The three tables of member pointers use the axis order of kAxisNames, X, Y, Z. One index
    // therefore has to pick the matching check box, button, slider and slot.
    static constexpr void (TImage3DVolumeDisplay::*kSliceOn[3])(int) = {
        &TImage3DVolumeDisplay::sliceX, &TImage3DVolumeDisplay::sliceY, &TImage3DVolumeDisplay::sliceZ};
    static constexpr void (TImage3DVolumeDisplay::*kAdjust[3])(int) = {&TImage3DVolumeDisplay::adjustSliceX,
                                                                         &TImage3DVolumeDisplay::adjustSliceY,
                                                                         &TImage3DVolumeDisplay::adjustSliceZ};
    static constexpr void (TImage3DVolumeDisplayWindow::*kExtract[3])() = {
        &TImage3DVolumeDisplayWindow::extractXSlice, &TImage3DVolumeDisplayWindow::extractYSlice,
        &TImage3DVolumeDisplayWindow::extractZSlice};
    for (int a = 0; a < 3; ++a) {
        connect(child<QCheckBox>(qPrintable(QStringLiteral("slice%1CheckBox").arg(kAxisNames[a]))),
                &QCheckBox::stateChanged, d, kSliceOn[a]);
        connect(child<QPushButton>(qPrintable(QStringLiteral("extract%1Slice").arg(kAxisNames[a]))),
                &QPushButton::clicked, this, kExtract[a]);
        connect(sliceSliders[a], &QSlider::valueChanged, d, kAdjust[a]);
    }
    connect(drawFrames, &QCheckBox::stateChanged, d, &TImage3DVolumeDisplay::setDrawSliceFrames);
}

// --- colour tables and the look-up map -----------------------------------------------------------

void TImage3DVolumeDisplayWindow::chooseColorTable(const QList<QRgb>* table)
{
    // A new table undoes any rotation of the output frame.
    outputFrame->setColorTable(table);
    // repaint draws at once instead of waiting for the event loop, so the frame shows the new
    // table before the display's own slot starts.
    outputFrame->repaint();
}

void TImage3DVolumeDisplayWindow::toggleColorTable1(bool on)
{
    // Switching between radio buttons emits toggled twice, once for the button going off and once
    // for the one going on. Only the latter changes the frame, and it does so before the display
    // is told, so that outputColorEntries already gives the new table. The display hears of both.
    if (on)
        chooseColorTable(&table1);
    display->toggleColorTable1(on);
}

void TImage3DVolumeDisplayWindow::toggleColorTable2(bool on)
{
    if (on)
        chooseColorTable(&table2);
    display->toggleColorTable2(on);
}

void TImage3DVolumeDisplayWindow::toggleColorTable3(bool on)
{
    if (on)
        chooseColorTable(&table3);
    display->toggleColorTable3(on);
}

void TImage3DVolumeDisplayWindow::invertLUT()
{
    // The curve is inverted by its own connection to the button, so a direct call of this slot
    // leaves the curve alone.
    display->invertLUT();
}

void TImage3DVolumeDisplayWindow::resetLUT()
{
    // Needed besides the sliders: setValue emits nothing when a slider already stands at 50, and
    // the display would then hear nothing.
    display->resetLUT();
    // Moving the sliders rebuilds the map in the display and the curve.
    child<QSlider>("brightnessSlider")->setValue(50);
    child<QSlider>("contrastSlider")->setValue(50);
}

void TImage3DVolumeDisplayWindow::displayBlackLevel(double value)
{
    // Six significant digits: 12345.678 shows as 12345.7. Setting the text from code does not emit
    // editingFinished, so this cannot lead back into applyTypedLevel.
    child<QLineEdit>("MinDisplayIntensityValue")->setText(QString::number(value, 'g', 6));
}

void TImage3DVolumeDisplayWindow::displayWhiteLevel(double value)
{
    child<QLineEdit>("MaxDisplayIntensityValue")->setText(QString::number(value, 'g', 6));
}

void TImage3DVolumeDisplayWindow::applyTypedLevel(bool white)
{
    auto* field = child<QLineEdit>(white ? "MaxDisplayIntensityValue" : "MinDisplayIntensityValue");
    auto* slider = child<QSlider>(white ? "maxIntensitySlider" : "minIntensitySlider");
    const VolumeTextureEngine& engine = display->engine();
    bool number = false;
    // Text that is no number leaves the flag false. The conversion also accepts "inf" and "nan",
    // which is why the value is tested for being finite as well.
    const double value = field->text().trimmed().toDouble(&number);
    if (number && std::isfinite(value)) {
        // The typed value goes to the nearest slider step, and from there to
        // the display as a dragged slider's does; a black level at or above
        // the white one (or the reverse) is refused as it is for the slider.
        const int percent = engine.percentOfValue(value);
        // The two levels may not meet. With black at 20 and white at 60, a black value that lands
        // on 59 percent is taken, and one that lands on 60 is refused.
        const int current = white ? engine.whitePercent() : engine.blackPercent();
        const bool allowed = white ? percent > engine.blackPercent() : percent < engine.whitePercent();
        if (allowed && percent != current) {
            {
                // Without the blocker the slider would call the display through its connection,
                // and the direct call below would set the same level a second time. The block ends
                // before that call.
                const QSignalBlocker quiet(slider);
                slider->setValue(percent);
            }
            if (white)
                display->setWhitelevel(percent);
            else
                display->setBlackLevel(percent);
        }
    }
    // The field shows the level in force.
    if (white)
        displayWhiteLevel(engine.whiteValue());
    else
        displayBlackLevel(engine.blackValue());
}

// --- slices ------------------------------------------------------------------------------------

std::unique_ptr<TImage> TImage3DVolumeDisplayWindow::makeSlice(VolumeAxis axis) const
{
    // Indexed by the enumerator's value, so the names have to stay in the order of VolumeAxis.
    static const char* const kSliders[3] = {"sliceXSlider", "sliceYSlider", "sliceZSlider"};
    const int value = child<QSlider>(kSliders[static_cast<int>(axis)])->value();
    // For a real volume the mode is 0 whatever the box says.
    const int mode = volume->isComplex ? child<QComboBox>("complexDisplayMode")->currentIndex() : 0;
    std::unique_ptr<TImage> slice = extractVolumeSlice(*volume, axis, value, mode);
    if (slice)
        // The chosen table with its rotation; not the look-up map, not the transparency.
        slice->setPalette(TPalette(outputColorEntries()));
    return slice;
}

void TImage3DVolumeDisplayWindow::extractSlice(VolumeAxis axis)
{
    // Null means the slider's position gave no slice; no window is opened then.
    std::unique_ptr<TImage> slice = makeSlice(axis);
    if (!slice)
        return;
    showSliceInWindow(std::move(slice));
}

void TImage3DVolumeDisplayWindow::showSliceInWindow(std::unique_ptr<TImage> slice)
{
    // If no window took the image, its window pointer is still null and the unique_ptr deletes the
    // image on return. Releasing it without that test would leak it.
    slice->showInWindow(nullptr, nullptr);
    // The image window owns the image from here on.
    if (slice->window)
        slice.release();
}

void TImage3DVolumeDisplayWindow::extractXSlice()
{
    extractSlice(VolumeAxis::X);
}

void TImage3DVolumeDisplayWindow::extractYSlice()
{
    extractSlice(VolumeAxis::Y);
}

void TImage3DVolumeDisplayWindow::extractZSlice()
{
    extractSlice(VolumeAxis::Z);
}

QImage TImage3DVolumeDisplayWindow::windowPicture()
{
    // Rendered as the screen is, without multisampling (see setupDisplay).
    return scatter->renderToImage(0, container->size());
}

