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
#include <vector>

#include "../crosssection/slab_test_support.h"
#include "../diffraction/diffraction_test_support.h"
#include "model/diffraction/recip_lattice.h"
#include "model/image/image.h"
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

QSize evenDown(QSize s)
{
    return QSize(s.width() / 2 * 2, s.height() / 2 * 2);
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
        // Movie frames need even sizes: those pictures drop an odd last row or column.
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
         true, false},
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
        const QSize size = c.evenSizes ? evenDown(shown.size()) : shown.size();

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

} // namespace
