// A saved or copied window picture is what the window shows: for every kind
// of window that saves its picture, Save Window As Image (and Copy, where it
// puts the picture on the clipboard) compared pixel for pixel with a grab of
// the part of the window that shows the document.

#include "road_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "../crosssection/slab_test_support.h"
#include "../diffraction/diffraction_test_support.h"
#include "model/diffraction/recip_lattice.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_transforms.h"
#include "model/interface/interface.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/diffraction/diffraction_window.h"
#include "ui/diffraction/matrix_precipitate_window.h"
#include "ui/image/graph_window.h"
#include "ui/image/image_window.h"
#include "ui/interface/interface_window.h"

namespace {

// Pixels that differ between two pictures of one size (a size mismatch
// counts every pixel of the larger one).
qint64 differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return qint64(std::max(a.width(), b.width())) * std::max(a.height(), b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
            n += x.pixel(column, row) != y.pixel(column, row);
    return n;
}

// Detector counts: a smooth background of about 1500 counts with shot noise.
std::vector<float> noisyCounts(int width, int height, int planes, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<float> counts(std::size_t(width) * height * planes);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const int x = int(i % width), y = int(i / width % height);
        std::poisson_distribution<int> shot(1200.0 + 4.0 * x + 3.0 * y);
        counts[i] = float(shot(random));
    }
    return counts;
}

TImageWindow* imageWindowOf(TImage* image)
{
    return image ? qobject_cast<TImageWindow*>(dynamic_cast<TWindow*>(image->window)) : nullptr;
}

class WindowPicturesTest : public RoadTest
{
protected:
    // A 2-D crystal window on copper, shown.
    TCrystalWindow* openCopperWindow()
    {
        TCrystalWindow* window = openCrystalWindow(makeCopper());
        window->setUseOpenGL(0);
        return window;
    }

    std::unique_ptr<TCrystal> cube = cubicCrystal(4.0, "X");
    std::unique_ptr<TCrystal> other = cubicCrystal(4.0, "Y");
};

TEST_F(WindowPicturesTest, SavedAndCopiedPicturesAreWhatTheWindowShows)
{
    const struct {
        const char* kind;
        std::function<TWindow*()> open;
        // These windows share one picture with their movies, whose frames
        // need even sizes: an odd last row or column of their view is left out.
        bool evenSizes;
        // Copy puts the window's picture on the clipboard (not a document's own).
        bool copiesPicture;
    } cases[] = {
        {"diffraction, white spots on black with grey levels, double diffraction and labels",
         [] {
             auto* pattern = new TRecipLattice(makeSilicon(), kSADPattern, true);
             pattern->setZoneAxis(Vector4(1, 1, 0));
             pattern->drawWhiteOnBlack = pattern->grayScale = pattern->doubleDiffraction = true;
             pattern->indexDiffractionSpots = true;
             return new TDiffractionWindow(pattern, nullptr);
         },
         false, true},
        {"matrix/precipitate",
         [this] {
             TCrystalWindow* crystal = openCopperWindow();
             scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
             return openMatrixPrecipitateDiffraction(crystal->crystal, crystal);
         },
         false, true},
        {"crystal, not antialiased",
         [this] {
             TCrystalWindow* window = openCopperWindow();
             window->doCommandToggleDrawAntiAliased();
             return window;
         },
         true, true},
        {"cross-section, not antialiased",
         [this] {
             TCrossSectionWindow* window = openCrossSectionWindow(cube.get(), sectionParameters(0, 0, 1), "section");
             window->doCommandToggleDrawAntiAliased();
             return window;
         },
         true, true},
        {"interface",
         [this] {
             InterfaceParameters parameters;
             return new TInterfaceWindow(new TInterface(cube.get(), other.get(), parameters));
         },
         true, true},
        {"image, zoomed in",
         [] {
             // Wider than the menu bar: the image fills the view, and zoomed in it still does.
             std::vector<float> ramp(1000 * 200);
             for (size_t i = 0; i < ramp.size(); ++i)
                 ramp[i] = float(i % 1000 + i / 1000);
             auto* window = new TImageWindow(IntRect{}, "ramp", new TImage(1000, 200, ramp.data(), 90.0f, kPixelFloat),
                                             nullptr);
             QWheelEvent zoom(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 480), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(window->view, &zoom);
             return window;
         },
         false, false},
        {"graph",
         [] {
             std::vector<float> values(100);
             for (size_t i = 0; i < values.size(); ++i)
                 values[i] = float(i * i);
             return new TGraphWindow(new TImage(100, 1, values.data(), 90.0f, kPixelFloat), nullptr);
         },
         false, false},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TWindow* window = c.open();
        ASSERT_NE(window, nullptr);
        window->show();
        QCoreApplication::processEvents();
        ASSERT_NE(window->centralWidget(), nullptr);
        const QRect area = window->centralWidget()->geometry();
        ASSERT_FALSE(area.isEmpty());
        // What the window shows: the whole window as painted on screen (lines
        // clipped at its edges, not at the area's), cut to the area below
        // the menu bar and above the status bar.
        const QImage shown = window->grab().toImage().copy(area);
        const QSize size = c.evenSizes ? QSize(shown.width() & ~1, shown.height() & ~1) : shown.size();

        const QString path = folder.filePath(QStringLiteral("picture.png"));
        QFile::remove(path);
        scriptedUi().queueAnswer(path);
        window->doCommandSaveScreen();
        const QImage saved(path);
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.size(), size);
        EXPECT_EQ(differingPixels(saved, shown.copy(QRect(QPoint(0, 0), size))), 0);

        if (c.copiesPicture) {
            QGuiApplication::clipboard()->clear();
            window->doCommandCopy();
            EXPECT_EQ(differingPixels(QGuiApplication::clipboard()->image(), saved), 0);
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        flushDeletes();
    }
}

TEST_F(WindowPicturesTest, PicturesOfOddSizedImagesAreWhole)
{
    // Only movie frames need even sizes: a saved picture keeps the last
    // row and column of an image of odd size, and of its transforms.
    enum Source { Plain, Section, Transform, PowerSpectrum };
    const struct {
        const char* kind;
        int width, height;
        Source source;
    } cases[] = {
        {"1 x 301", 1, 301, Plain},
        {"301 x 1", 301, 1, Plain},
        {"63 x 65", 63, 65, Plain},
        {"65 x 64", 65, 64, Plain},
        {"a 64 x 65 section of a volume", 64, 65, Section},
        {"the transform of a 64 x 65 image", 64, 65, Transform},
        {"the power spectrum of a 64 x 65 image", 64, 65, PowerSpectrum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::vector<float> counts = noisyCounts(c.width, c.height, c.source == Section ? 3 : 1, 85);
        TImageWindow* window = nullptr;
        if (c.source == Section) {
            auto* volume = new TImage3D(c.width, c.height, 3, counts.data(), kPixelFloat, 90.0f, false);
            volume->showInWindow(nullptr);
            window = imageWindowOf(volume->sectionImage);
        } else {
            auto* image = new TImage(c.width, c.height, counts.data(), 90.0f, kPixelFloat);
            if (c.source == Plain) {
                window = new TImageWindow(IntRect{}, "counts", image, nullptr);
            } else {
                TImage* result = c.source == Transform ? fourierTransformOf(*image, nullptr) : powerSpectrumOf(*image);
                delete image;
                ASSERT_NE(result, nullptr);
                result->showInWindow(nullptr, nullptr);
                window = imageWindowOf(result);
            }
        }
        ASSERT_NE(window, nullptr);
        window->show();
        QCoreApplication::processEvents();
        // What the view shows of the image (the window may be wider than
        // the image, for its menus).
        const QRect r = window->imageRect;
        const QRect covered =
            QRect(r.topLeft(), QSize(r.right() - r.left(), r.bottom() - r.top())).intersected(window->view->rect());
        const QImage shown = window->view->grab().toImage().copy(covered);
        if (c.width > 1 && c.height > 1) {
            // Shown pixel for pixel: the odd size reaches the picture.
            EXPECT_EQ(shown.size(), QSize(c.width, c.height));
        }

        const QString path = folder.filePath(QStringLiteral("picture.png"));
        QFile::remove(path);
        scriptedUi().queueAnswer(path);
        window->doCommandSaveScreen();
        const QImage saved(path);
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.size(), shown.size());
        EXPECT_EQ(differingPixels(saved, shown), 0);
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        flushDeletes();
    }
}

} // namespace
