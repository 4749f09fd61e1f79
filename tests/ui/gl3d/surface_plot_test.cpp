// The application's surface plot of the active image window's picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QtDataVisualization/QValue3DAxis>

#include "ui/frame/window_list.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/gl3d/surface_plot.h"
#include "model/image/image.h"
#include "ui/image/image_window.h"

TEST(SurfacePlot, OpensOnlyForADrawnImageInTheActiveWindow)
{
    // With no active window there is nothing to plot, whatever an earlier test left active.
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(showSurfacePlot(), nullptr);

    // A window whose image was never rendered has no picture to plot.
    auto* image = new TImage(32, 24, nullptr, 90.0f, kPixelFloat);
    auto* window = new TImageWindow(IntRect{}, QStringLiteral("hills"), image, nullptr);
    image->setWindow(window);
    QApplication::setActiveWindow(window);
    EXPECT_EQ(showSurfacePlot(), nullptr);

    QImage picture;
    window->renderToImage(&picture); // draws the image once
    // The guarded pointer turns null when the plot is deleted, which the check after closing
    // relies on.
    QPointer<Q3DSurface> surface = showSurfacePlot();
    ASSERT_FALSE(surface.isNull());
    EXPECT_EQ(surface->title(), "Surface Plot");
    // QRect built from two points includes both corners, so this plot is 573 wide and 601 high.
    EXPECT_EQ(surface->geometry(), QRect(QPoint(68, 40), QPoint(640, 640)));
    EXPECT_EQ(surface->seriesList().size(), 1);
    EXPECT_EQ(surface->axisX()->min(), 0.0f);
    // The axes run over pixel indices: 32 columns give 0 to 31 and 24 rows give 0 to 23.
    EXPECT_EQ(surface->axisX()->max(), 31.0f);
    EXPECT_EQ(surface->axisZ()->min(), 0.0f);
    EXPECT_EQ(surface->axisZ()->max(), 23.0f);
    EXPECT_EQ(surface->axisX()->title(), "X");
    // The graph's vertical axis is Y and carries the intensity, so the picture's Y lies along the
    // graph's Z.
    EXPECT_EQ(surface->axisZ()->title(), "Y");
    EXPECT_EQ(surface->axisY()->title(), "Intensity");
    surface->close();
    // No event loop runs here, so the deferred deletion must be delivered by hand before the
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(surface.isNull());
    delete window;

    // A crystal window is no image window.
    auto* crystalWindow = new TCrystalWindow(new TCrystal(), QStringLiteral("cell"));
    QApplication::setActiveWindow(crystalWindow);
    EXPECT_EQ(showSurfacePlot(), nullptr);
    delete crystalWindow;
}
