/*
 * Turns the active image window's picture into a height map and shows it as a coloured 3-D
 * surface. The data passes from picture to proxy to series to window, and each takes ownership of
 * the one before, so deleting the window frees them all. The axis ranges come from the picture's
 * size, so x and z read as pixel positions.
 */
#include "ui/gl3d/surface_plot.h"
#include "ui/frame/shared_gl_context.h"

#include "ui/image/image_window.h"

#include <QApplication>
#include <QLinearGradient>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QHeightMapSurfaceDataProxy>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QValue3DAxis>

Q3DSurface* showSurfacePlot()
{
    const QImage* picture = imageWindowPicture(QApplication::activeWindow());
    // A height map needs two samples along each axis (and the axes a range).
    if (!picture || picture->width() < 2 || picture->height() < 2)
        return nullptr;
    const QImage heights = picture->convertToFormat(QImage::Format_ARGB32);

    ensureSharedGlContext();
    auto* surface = new Q3DSurface;
    surface->setFlags(surface->flags() ^ Qt::FramelessWindowHint);

    auto* proxy = new QHeightMapSurfaceDataProxy(heights);
    auto* series = new QSurface3DSeries(proxy);
    series->setItemLabelFormat(QStringLiteral("(@xLabel, @zLabel): @yLabel"));
    // The last pixel index, not the count: a picture 256 wide runs from 0 to 255.
    const float w = static_cast<float>(heights.width() - 1), h = static_cast<float>(heights.height() - 1);
    proxy->setValueRanges(0.0f, w, 0.0f, h);
    series->setDrawMode(QSurface3DSeries::DrawSurface);
    series->setFlatShadingEnabled(false);

    surface->axisX()->setLabelFormat(QStringLiteral("%.0f"));
    surface->axisZ()->setLabelFormat(QStringLiteral("%.0f"));
    surface->axisX()->setRange(0.0f, w);
    surface->axisZ()->setRange(0.0f, h);
    surface->axisY()->setAutoAdjustRange(true);
    surface->axisX()->setTitle(QStringLiteral("X"));
    surface->axisZ()->setTitle(QStringLiteral("Y"));
    surface->axisY()->setTitle(QStringLiteral("Intensity"));

    QLinearGradient gradient;
    gradient.setColorAt(0.0, Qt::darkGreen);
    gradient.setColorAt(0.5, Qt::yellow);
    gradient.setColorAt(0.8, Qt::red);
    gradient.setColorAt(1.0, Qt::darkRed);
    surface->addSeries(series);
    // Choosing a theme type loads its preset colours, so the gradient and colour style come after
    // it. The range gradient spans the whole y range: with heights from 0 to 200, 160 sits at 0.8
    // and is red.
    surface->activeTheme()->setType(Q3DTheme::ThemeDigia);
    series->setBaseGradient(gradient);
    series->setColorStyle(Q3DTheme::ColorStyleRangeGradient);

    QRect frame;
    // Corners, not a size: the window is 573 x 601 pixels.
    frame.setCoords(68, 40, 640, 640);
    surface->setGeometry(frame);
    surface->setTitle(QStringLiteral("Surface Plot"));
    // Nothing else holds the window: it goes when the user closes it.
    QObject::connect(surface, &QWindow::visibleChanged, surface, [surface](bool visible) {
        // The window is still emitting this signal, so deletion waits for the event loop.
        if (!visible)
            surface->deleteLater();
    });
    surface->show();
    return surface;
}
