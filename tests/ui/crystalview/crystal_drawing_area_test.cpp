/*
 * Drives the 2-D crystal drawing area and the crystal preview widget with hand-made Qt events,
 * without showing a window, and then checks zoom, object bounds, rotation angles and painted
 * pixels. The fixture wires window, crystal and area together in makeArea, which a test must call
 * before it sends keys or wheel steps, because the three pointers are null until then. The preview
 * test stands apart: it compares the widget's own projection with the screen positions stored in
 * the crystal.
 */
#include <gtest/gtest.h>

#include "core/object.h"
#include "core/object_list.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_display_widget.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/crystalview/crystal_window.h"
#include "model/image/image.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>

namespace {

// A background picture of w x h pixels with a calibration.
TImage* calibratedImage(int w, int h, float pixelSize = 1.0f, int unit = kUnitPixels)
{
    auto* image = new TImage(w, h, nullptr, 90.0f, kPixelFloat);
    image->setUnits(unit);
    image->pixelSizeX = image->pixelSizeY = pixelSize;
    return image;
}

// A crystal window showing the default crystal in a 2-D area of the given size.
class CrystalAreaTest : public ::testing::Test
{
protected:
    void TearDown() override { delete window; } // deletes the crystal and the area

    void makeArea(int w, int h)
    {
        window = new TCrystalWindow;
        window->crystal = new TCrystal;
        crystal = window->crystal;
        area = new TCrystalDrawingArea(crystal, window);
        crystal->setWindow(window);
        crystal->setDrawingArea(area);
        area->resize(w, h);
        // Qt holds back the resize event of a hidden widget until it is shown, so it is sent by
        // hand; otherwise the area would not react to its size before a test looks at it.
        QResizeEvent resize(QSize(w, h), QSize());
        QCoreApplication::sendEvent(area, &resize);
    }

    void sendKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(area, &press);
    }

    bool sendWheel(int delta)
    {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // A new event starts out accepted. Clearing the flag makes a true result mean that a
        // handler took the wheel step.
        wheel.setAccepted(false);
        QCoreApplication::sendEvent(area, &wheel);
        return wheel.isAccepted();
    }

    TCrystalWindow* window = nullptr;
    TCrystal* crystal = nullptr;
    TCrystalDrawingArea* area = nullptr;
};

} // namespace

TEST_F(CrystalAreaTest, PaintsTheBackgroundAndTheAtomsAtTheirScreenPositions)
{
    makeArea(300, 200);
    window->setWindowColor(2); // white
    ASSERT_GT(crystal->displayCount, 0);

    QImage image(area->size(), QImage::Format_RGB32);
    // Gray differs from the white window colour, so a white corner proves that the area painted
    // its own background.
    image.fill(Qt::gray);
    area->render(&image);

    const QRgb white = qRgb(255, 255, 255);
    EXPECT_EQ(image.pixel(2, 2), white); // the corner of the view: background
    for (int i = 0; i < crystal->displayCount; ++i) {
        const DisplayAtom& atom = crystal->displayAtoms[i];
        const int x = int(std::lround(atom.screenX)), y = int(std::lround(atom.screenY));
        ASSERT_TRUE(image.rect().contains(x, y)) << i;
        EXPECT_NE(image.pixel(x, y), white) << "atom " << i << " at " << x << ", " << y;
        // An annotation placed at the atom converts to the same pixel.
        const Vector3 c = crystal->screenToCartesian(Vector3(atom.screenX, atom.screenY, 0));
        DoublePoint p{c.x, c.y};
        area->modelToScreen(p);
        EXPECT_NEAR(p.x, atom.screenX, 1e-6);
        EXPECT_NEAR(p.y, atom.screenY, 1e-6);
    }
}

TEST_F(CrystalAreaTest, WheelZoomsTheCrystalBySteps)
{
    makeArea(300, 200);
    const float before = crystal->zoom;
    EXPECT_TRUE(sendWheel(5)); // accepted, but too small to zoom
    EXPECT_FLOAT_EQ(crystal->zoom, before);
    EXPECT_TRUE(sendWheel(120));
    // A delta of 120, one notch of a common wheel, gives a factor of about 1.095.
    EXPECT_NEAR(crystal->zoom / before, std::sqrt(1.2), 1e-5);
    EXPECT_DOUBLE_EQ(area->scale, 1.0); // the area's own scale stays

    // While a movie records, the wheel event is still accepted but the zoom stays where the first
    // full step left it, so the ratio to the starting zoom is unchanged.
    window->recording = true;
    EXPECT_TRUE(sendWheel(120));
    EXPECT_NEAR(crystal->zoom / before, std::sqrt(1.2), 1e-5);
}

TEST_F(CrystalAreaTest, PlacesScalesAndDeletesTheBackgroundImage)
{
    makeArea(800, 600);
    area->setBackgroundImage(calibratedImage(2000, 1000));
    area->placeBackgroundImage();
    // The picture is fitted to the width: 800 / 2000 = 0.4, so 1000 rows shrink to 400, and (600 -
    // 400) / 2 = 100 leaves equal bands above and below.
    EXPECT_EQ(area->backgroundImage->bounds, QRect(0, 100, 800, 400));
    EXPECT_EQ(QPoint(area->imageCentreX, area->imageCentreY), QPoint(400, 300));

    // 0.02 nm per pixel over 10 pixels per angstrom: 2 screen pixels per image pixel.
    area->setBackgroundImage(calibratedImage(100, 50, 0.02f, kUnitNanometre));
    area->imageCentreX = 400;
    area->imageCentreY = 300;
    crystal->zoom = 10.0f;
    area->scaleBackgroundImageToModel();
    // 100 x 50 pixels become 200 x 100, centred on (400, 300): left is 400 - 100 = 300 and top is
    // 300 - 50 = 250.
    EXPECT_EQ(area->backgroundImage->bounds, QRect(300, 250, 200, 100));

    // Pixels and reciprocal units keep their size.
    area->setBackgroundImage(calibratedImage(100, 50, 0.02f, kUnitPixels));
    // A rectangle that matches neither the picture's size nor the zoom, so any rescaling would
    // show.
    area->backgroundImage->setRect(QRect(1, 2, 3, 4));
    area->scaleBackgroundImageToModel();
    EXPECT_EQ(area->backgroundImage->bounds, QRect(1, 2, 3, 4));

    sendKey(Qt::Key_Delete); // nothing selected: nothing goes
    ASSERT_NE(area->backgroundImage, nullptr);
    area->backgroundImage->setSelected(true);
    area->scaleImageToModel = true;
    sendKey(Qt::Key_Delete);
    EXPECT_EQ(area->backgroundImage, nullptr);
    EXPECT_FALSE(area->scaleImageToModel);
}

TEST_F(CrystalAreaTest, ArrowKeysMoveTheSelectedObjectElseTurnTheCrystal)
{
    makeArea(300, 200);
    sendKey(Qt::Key_Up); // a one-pixel upward drag of the rotate tool
    EXPECT_FLOAT_EQ(crystal->rotationAngleX, -0.5f);

    auto* note = new TObject;
    area->addObject(note);
    note->setSelected(true);
    sendKey(Qt::Key_Right);
    EXPECT_EQ(note->bounds.topLeft(), QPoint(1, 0));
    EXPECT_FLOAT_EQ(crystal->rotationAngleY, 0.0f);

    window->recording = true; // keys are ignored while a movie records
    sendKey(Qt::Key_Right);
    EXPECT_EQ(note->bounds.topLeft(), QPoint(1, 0));
    window->recording = false;
    // Still selected, the object is removed by the X key once recording is off.
    sendKey(Qt::Key_X);
    EXPECT_EQ(area->displayList->count, 0);
}

TEST(CrystalPreview, ProjectsBlockPositionsWithTheCrystalsZoom)
{
    TCrystal crystal;
    TCrystalDisplayWidget preview;
    preview.resize(300, 200);
    preview.setCrystal(&crystal);
    QResizeEvent resize(QSize(300, 200), QSize());
    QCoreApplication::sendEvent(&preview, &resize);
    ASSERT_GT(crystal.displayCount, 0);
    for (int i = 0; i < crystal.displayCount; ++i) {
        const DisplayAtom& atom = crystal.displayAtoms[i];
        Vector3 screen;
        // The crystal's own screen positions serve as the reference; one pixel of difference is
        // allowed.
        preview.projectPoint3D(screen, Vector3(atom.atom.x, atom.atom.y, atom.atom.z));
        EXPECT_NEAR(screen.x, atom.screenX, 1.0) << i;
        EXPECT_NEAR(screen.y, atom.screenY, 1.0) << i;
    }
    // Detaches the crystal while both objects still exist; the preview, declared last, is
    // destroyed first.
    preview.setCrystal(nullptr);
}
