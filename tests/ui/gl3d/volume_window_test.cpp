// The image volume window: its form after set-up, the colour-table choice
// and the output frame, slice extraction; the display runs as on OpenGL ES
// (no volume item), except in the one rendering smoke test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QSlider>
#include <QtDataVisualization/Q3DScatter>
#include <QtDataVisualization/QCustom3DVolume>
#include <QtDataVisualization/QValue3DAxis>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/frame/window_list.h"
#include "ui/gl3d/color_table_frame.h"
#include "ui/gl3d/image_3d_volume_display.h"
#include "ui/gl3d/image_3d_volume_display_window.h"
#include "ui/gl3d/opengl_widget.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "ui/image/image_window.h"
#include "window_test_support.h"

namespace {

// Voxel (x, y, z) = x + 100 y + 10000 z, or the complex voxel (x + 1, z - y).
std::unique_ptr<TImage3D> makeVolume(int nx, int ny, int nz, bool complex, const char* title)
{
    auto volume =
        std::make_unique<TImage3D>(nx, ny, nz, nullptr, complex ? kPixelComplexFloat : kPixelFloat, 90.0f, false);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                float* v = volume->volume->voxelAt(x, y, z);
                if (complex) {
                    v[0] = float(x + 1);
                    v[1] = float(z - y);
                } else {
                    v[0] = float(x + 100 * y + 10000 * z);
                }
            }
    volume->title = QString::fromLatin1(title);
    return volume;
}

class VolumeWindowTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        TImage3DVolumeDisplay::assumeOpenGLES = true;
    }
    void TearDown() override
    {
        TImage3DVolumeDisplay::assumeOpenGLES = false;
        DocumentWindowTest::TearDown();
    }
};

TEST_F(VolumeWindowTest, FormAfterSetUp)
{
    auto volume = makeVolume(100, 100, 100, false, "cube");
    auto* window = new TImage3DVolumeDisplayWindow(*volume);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("cube: 3D Volume Display"));
    EXPECT_EQ(window->objectName(), QStringLiteral("TImage3DVolumeDisplayWindow"));
    EXPECT_EQ(window->centralWidget(), window->view());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<TImage3dDisplayWidget*>(), nullptr); // the placeholder is gone
    // A quarter of the volume, although the low texture is 24 voxels a side.
    EXPECT_EQ(formChild<QRadioButton>(window, "textureDetailLow")->text(), QStringLiteral("Low (25x25x25)"));
    EXPECT_TRUE(formChild<QRadioButton>(window, "textureDetailLow")->isChecked());
    for (const char* name : {"textureDetailMedium", "textureDetailHigh"}) {
        auto* button = formChild<QRadioButton>(window, name);
        EXPECT_EQ(button->text(), QStringLiteral("Generating..."));
        EXPECT_FALSE(button->isEnabled());
    }
    for (const char* name : {"sliceXSlider", "sliceYSlider", "sliceZSlider"}) {
        auto* slider = formChild<QSlider>(window, name);
        EXPECT_EQ(slider->value(), 50) << name;
        EXPECT_EQ(slider->maximum(), 99) << name;
    }
    EXPECT_EQ(formChild<QSlider>(window, "brightnessSlider")->value(), 50);
    EXPECT_EQ(formChild<QSlider>(window, "contrastSlider")->value(), 50);
    EXPECT_EQ(formChild<QSlider>(window, "maxIntensitySlider")->value(), 100);
    EXPECT_EQ(formChild<QLabel>(window, "maxValueLabel")->text(), QStringLiteral("999999"));
    EXPECT_EQ(formChild<QLineEdit>(window, "MinDisplayIntensityValue")->text(), QStringLiteral("0"));
    EXPECT_FALSE(formChild<QComboBox>(window, "complexDisplayMode")->isEnabled());
    // Slice pictures keep their aspect ratio, centred in their 160 x 160 frames.
    EXPECT_EQ(formChild<QLabel>(window, "sliceZLabel")->geometry(), QRect(0, 0, 160, 160));

    // The levels reach the display, which shows their values.
    formChild<QSlider>(window, "minIntensitySlider")->setValue(25);
    EXPECT_EQ(formChild<QLineEdit>(window, "MinDisplayIntensityValue")->text(), QStringLiteral("250000"));
    EXPECT_EQ(window->volumeDisplay()->engine().blackPercent(), 25);

    auto flat = makeVolume(64, 32, 16, true, "flat");
    auto* second = new TImage3DVolumeDisplayWindow(*flat);
    EXPECT_TRUE(formChild<QComboBox>(second, "complexDisplayMode")->isEnabled());
    // X slices are nz x ny (aspect 2), Y slices nx x nz (1/4).
    EXPECT_EQ(formChild<QLabel>(second, "sliceXLabel")->geometry(), QRect(40, 0, 80, 160));
    EXPECT_EQ(formChild<QLabel>(second, "sliceYLabel")->geometry(), QRect(0, 60, 160, 40));
}

TEST_F(VolumeWindowTest, TypedLimitsActAsTheSliders)
{
    // Values 0 .. 999999: one slider step is 10000.
    auto volume = makeVolume(100, 100, 100, false, "cube");
    auto* window = new TImage3DVolumeDisplayWindow(*volume);
    const VolumeTextureEngine& engine = window->volumeDisplay()->engine();
    auto type = [&](const char* field, const QString& text) {
        auto* edit = formChild<QLineEdit>(window, field);
        edit->setText(text);
        emit edit->editingFinished();
        return edit->text();
    };
    const struct {
        const char* field;
        const char* typed;
        const char* shown; // the level in force afterwards
        int black, white;  // slider positions and levels
    } cases[] = {
        {"MinDisplayIntensityValue", "250000", "250000", 25, 100},
        {"MinDisplayIntensityValue", "123456", "120000", 12, 100}, // to the nearest step
        {"MaxDisplayIntensityValue", " 7.5e5 ", "749999", 12, 75},
        {"MaxDisplayIntensityValue", "2e9", "999999", 12, 100},    // clamped to the range
        {"MinDisplayIntensityValue", "-40", "0", 0, 100},
        {"MinDisplayIntensityValue", "999999", "0", 0, 100},      // not below the white level: refused
        {"MaxDisplayIntensityValue", "abc", "999999", 0, 100},     // no number: the level stays
        {"MinDisplayIntensityValue", "nan", "0", 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        EXPECT_EQ(type(c.field, QString::fromLatin1(c.typed)), QString::fromLatin1(c.shown));
        EXPECT_EQ(engine.blackPercent(), c.black);
        EXPECT_EQ(engine.whitePercent(), c.white);
        EXPECT_EQ(formChild<QSlider>(window, "minIntensitySlider")->value(), c.black);
        EXPECT_EQ(formChild<QSlider>(window, "maxIntensitySlider")->value(), c.white);
    }
}

TEST_F(VolumeWindowTest, SlicesAndColourTables)
{
    auto volume = makeVolume(64, 32, 16, false, "block");
    auto* window = new TImage3DVolumeDisplayWindow(*volume);
    auto* ySlider = formChild<QSlider>(window, "sliceYSlider");
    ySlider->setValue(10);
    std::unique_ptr<TImage> y = window->makeSlice(VolumeAxis::Y);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->width, 64);
    EXPECT_EQ(y->height, 16);
    EXPECT_FALSE(y->isComplex);
    EXPECT_EQ(y->name, QStringLiteral("Image: Slice at Y = 10"));
    // z runs upward: the top row holds z = 15.
    EXPECT_EQ(y->data[5], 5 + 100 * 10 + 10000 * 15);
    EXPECT_EQ(y->data[64 * 15 + 5], 5 + 100 * 10);
    std::unique_ptr<TImage> z = window->makeSlice(VolumeAxis::Z);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->width, 64);
    EXPECT_EQ(z->height, 32);
    EXPECT_EQ(z->data[64 * 3 + 2], 2 + 100 * 3 + 10000 * 8); // the slider starts at 16 / 2
    EXPECT_EQ(z->name, QStringLiteral("Image: Slice at Z = 8"));

    // Outside 0..n - 1 nothing is extracted.
    for (int v : {-1, 32}) {
        ySlider->blockSignals(true);
        ySlider->setRange(-5, 100);
        ySlider->setValue(v);
        EXPECT_EQ(window->makeSlice(VolumeAxis::Y), nullptr) << v;
    }

    // Drag the output frame: the slice palette is the rotated table.
    auto* output = formChild<TColorTableFrame>(window, "OutputScale");
    EXPECT_TRUE(output->isRotatable());
    output->resize(20, 128);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(output, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 15), QPointF(10, 15), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(output, &move);
    ASSERT_EQ(window->outputColorEntries()[0], qRgb(10, 10, 10));
    std::unique_ptr<TImage> tinted = window->makeSlice(VolumeAxis::Z);
    ASSERT_NE(tinted->palette, nullptr);
    EXPECT_EQ(tinted->palette->table[0], qRgb(10, 10, 10));
    EXPECT_EQ(tinted->palette->table[250], qRgb(4, 4, 4));

    // Extracting shows the slice in an image window of its own.
    window->extractZSlice();
    TImageWindow* shown = nullptr;
    for (int i = 0; i < gWindowList.count && !shown; ++i)
        shown = dynamic_cast<TImageWindow*>(gWindowList.at(i));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->image, nullptr);
    EXPECT_EQ(shown->image->name, QStringLiteral("Image: Slice at Z = 8"));
    EXPECT_EQ(shown->image->palette->table[0], qRgb(10, 10, 10));

    // Table 2 replaces the rotation: shown unrotated.
    formChild<QRadioButton>(window, "selectColorTable2")->setChecked(true);
    EXPECT_EQ(window->outputColorEntries(), buildColorTable(ColorTableKind::BlackRedYellowWhite));
    EXPECT_EQ(window->makeSlice(VolumeAxis::Z)->palette->table[84], qRgb(255, 0, 0));

    // A complex volume follows the combo box; the phase image is real.
    auto complex = makeVolume(16, 8, 12, true, "waves");
    auto* third = new TImage3DVolumeDisplayWindow(*complex);
    formChild<QComboBox>(third, "complexDisplayMode")->setCurrentIndex(1);
    formChild<QSlider>(third, "sliceXSlider")->setValue(7);
    std::unique_ptr<TImage> phase = third->makeSlice(VolumeAxis::X);
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->name, QStringLiteral("Image Phase: Slice at X = 7"));
    EXPECT_FALSE(phase->isComplex);
    EXPECT_EQ(phase->width, 12);
    EXPECT_EQ(phase->height, 8);
    // Pixel (column z = 9, row y = 2) holds the phase of (8, 7).
    EXPECT_FLOAT_EQ(phase->data[12 * 2 + 9], std::atan2(7.0f, 8.0f));
    EXPECT_EQ(third->volumeDisplay()->engine().complexMode(), 1);
}

// Rendering for real (Mesa's software renderer under Xvfb): the window shows
// a small volume, renders a picture and finishes its idle build.
TEST_F(DocumentWindowTest, VolumeWindowRendersAndBuildsTheFinerTextures)
{
    QString why;
    if (!openGLAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    auto volume = makeVolume(32, 32, 32, false, "small");
    auto* window = new TImage3DVolumeDisplayWindow(*volume);
    window->resize(400 + 420, 300);
    ASSERT_NE(window->volumeDisplay()->volumeItem(), nullptr);
    auto* medium = window->findChild<QRadioButton*>(QStringLiteral("textureDetailMedium"));
    auto* high = window->findChild<QRadioButton*>(QStringLiteral("textureDetailHigh"));
    QElapsedTimer clock;
    clock.start();
    while (window->volumeDisplay()->buildTimer().isActive() && clock.elapsed() < 60000)
        QApplication::processEvents();
    EXPECT_TRUE(medium->isEnabled());
    EXPECT_EQ(medium->text(), QStringLiteral("Medium (16x16x16)"));
    EXPECT_TRUE(high->isEnabled());
    EXPECT_EQ(high->text(), QStringLiteral("High (32x32x32)"));
    high->setChecked(true);
    EXPECT_EQ(window->volumeDisplay()->volumeItem()->textureWidth(), 32);
    const QImage picture = window->graph()->renderToImage(0, QSize(200, 150));
    EXPECT_EQ(picture.size(), QSize(200, 150));
    const QPixmap slice = window->findChild<QLabel*>(QStringLiteral("sliceZLabel"))->pixmap();
    EXPECT_EQ(slice.size(), QSize(32, 32));
}

// The volume is drawn in its true proportions: seen from the front, a cube
// of 20 voxels of 11.4 angstroms is as tall as it is wide on the screen (the
// graph's own proportions drew it half as tall), and a volume whose voxels
// are twice as tall is twice as tall; the axes are in the volume's unit.
TEST_F(DocumentWindowTest, VolumeWindowDrawsTheVolumeInItsTrueProportions)
{
    QString why;
    if (!openGLAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    const struct {
        const char* name;
        float x, y, z;
        int unit;
        double heightOverWidth;
        const char* ticks; // the axes' label format, with the unit
    } cases[] = {
        {"a cubic map", 11.4f, 11.4f, 11.4f, kUnitAngstrom, 1.0, "%.4g \u00c5"},
        {"voxels twice as tall", 1.0f, 2.0f, 1.0f, kUnitNanometre, 2.0, "%.4g nm"},
        {"uncalibrated", 1.0f, 1.0f, 1.0f, kUnitPixels, 1.0, "%.4g voxels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto volume = makeVolume(20, 20, 20, false, c.name);
        // Black everywhere (one bright voxel sets the white level), so that
        // the whole box shows, darker than anything else drawn.
        std::fill(volume->volume->data, volume->volume->data + 20 * 20 * 20, 0.0f);
        volume->volume->data[0] = 1000.0f;
        volume->setVoxelSize(c.x, c.y, c.z);
        volume->unitCode = c.unit;
        volume->updateUnitStrings();
        auto* window = new TImage3DVolumeDisplayWindow(*volume);
        ASSERT_NE(window->volumeDisplay()->volumeItem(), nullptr);
        for (QValue3DAxis* axis : {window->graph()->axisX(), window->graph()->axisY(), window->graph()->axisZ()})
            EXPECT_EQ(axis->labelFormat(), QString::fromUtf8(c.ticks));
        EXPECT_FLOAT_EQ(window->graph()->axisX()->max(), 20 * c.x);
        window->volumeDisplay()->toggleShowGrid(0);
        // Straight from the front (the window's front view looks down a
        // little, showing the top face too).
        window->graph()->scene()->activeCamera()->setCameraPosition(0.0f, 0.0f);
        const QImage picture = window->graph()->renderToImage(0, QSize(400, 400)).convertToFormat(QImage::Format_RGB32);
        int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left);
        const double width = right - left + 1, height = bottom - top + 1;
        EXPECT_GT(width, 40.0);
        EXPECT_NEAR(height / width, c.heightOverWidth, 0.05 * c.heightOverWidth)
            << width << " x " << height << " pixels";
        delete window;
    }
}

} // namespace

namespace {

// The scatter view as the X server shows it, once it has drawn.
QImage screenOf(TImage3DVolumeDisplayWindow* window)
{
    QWindow* view = window->graph();
    QImage shown;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        shown = QGuiApplication::primaryScreen()->grabWindow(view->winId()).toImage();
        if (!shown.isNull() && clock.elapsed() > 3000)
            break;
    }
    return shown.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The volume view seen from the front: its saved picture is the screen,
// ticks, grid and labels included. Multisampled on screen and not in the
// picture, thousands of edge pixels differed by up to a third of the range;
// what remains is the offscreen render's own sampling of a few label pixels,
// one level in one channel.
TEST_F(DocumentWindowTest, VolumeWindowPictureIsTheScreen)
{
    QString why;
    if (!openGLAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the screen is read from the X server";
    auto volume = makeVolume(32, 32, 32, false, "front");
    auto* window = new TImage3DVolumeDisplayWindow(*volume);
    window->resize(420 + 480, 420);
    window->move(0, 0); // wholly on the screen, whatever the tests before left
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    while (window->volumeDisplay()->buildTimer().isActive())
        QApplication::processEvents();
    const QImage screen = screenOf(window);
    const QImage picture = window->windowPicture().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), picture.size());
    int differing = 0, largest = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb a = screen.pixel(x, y), b = picture.pixel(x, y);
            differing += a != b;
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(largest, 1);
    EXPECT_LE(differing, screen.width() * screen.height() / 10000);
    delete window;
}
