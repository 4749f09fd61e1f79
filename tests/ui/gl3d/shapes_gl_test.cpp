/*
 * Draws shapes with legacy OpenGL into an off-screen picture and checks single pixels of the
 * blended result. Each test builds a shape, passes its drawGL to renderGL as a callback, and reads
 * colours back by world position through pixel. The helper sets up context, projection and a black
 * background before the callback runs, so a test supplies only geometry, colour and opacity. A
 * null image means that no context could be made or made current, so the tests assert on it before
 * reading pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <functional>

#include <GL/gl.h>

#include "model/nano/coordination_shape.h"
#include "model/nano/plane.h"

namespace {

// Renders with a parallel projection of the square -2 .. 2 (seen along -z)
// into a 100 x 100 picture on black; world (x, y) is pixel ((x + 2) 25, (2 - y) 25).
QImage renderGL(const std::function<void()>& draw)
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return {};
    QImage image;
    {
        // The inner block ends the framebuffer object's life while the context is still current,
        // which it needs to free its OpenGL resources.
        QOpenGLFramebufferObject fbo(100, 100);
        fbo.bind();
        glViewport(0, 0, 100, 100);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        glFinish();
        // The raw colour channels: blending also blends the alpha channel,
        // which a premultiplied picture would misread.
        image = QImage(100, 100, QImage::Format_RGBA8888);
        glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        // glReadPixels delivers the bottom row first, while QImage counts rows from the top.
        image = image.mirrored();
        fbo.release();
    }
    context.doneCurrent();
    return image;
}

QColor pixel(const QImage& image, double x, double y)
{
    // World (1.5, 1.5) gives column int(87.5) = 87 and row int(12.5) = 12. Positions must stay
    // below 2 in x and above -2 in y, or the index reaches 100.
    const QRgb c = image.pixel(int((x + 2) * 25), int((2 - y) * 25));
    return QColor(qRed(c), qGreen(c), qBlue(c));
}

} // namespace

TEST(ShapesGL, CoordinationPolyhedronIsBlendedOverWhatLiesBehind)
{
    TCoordinationShape octahedron; // no owner: offsets are view coordinates
    for (const Vector3& v : {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0),
                             Vector3(0, 0, 1), Vector3(0, 0, -1)})
        octahedron.addVertex(v);
    octahedron.color = kRedColor;
    octahedron.opacity = 0.5f;
    const QImage image = renderGL([&] { octahedron.drawGL(); });
    ASSERT_FALSE(image.isNull());

    // Only the four faces turned towards the viewer, each drawn from both sides.
    int visible = 0;
    for (int f = 0; f < octahedron.faces.count; ++f)
        visible += octahedron.faces.at(f)->visible;
    EXPECT_EQ(visible, 4);
    const QColor inside = pixel(image, 0.3, 0.2);
    // Two half-opaque red layers over black: 127.5 after the first, 127.5 + 63.75 = 191.25 after
    // the second.
    EXPECT_NEAR(inside.red(), 191, 3);
    EXPECT_EQ(inside.green(), 0);
    EXPECT_EQ(pixel(image, 1.5, 1.5), QColor(0, 0, 0));
}

TEST(ShapesGL, SurfacePlaneNeedsThreeCorners)
{
    TCrystalSurfacePlane plane(nullptr, Vector3(-1, -1, 0));
    plane.color = kBlueColor;
    plane.addCorner(Vector3(1, -1, 0));
    QImage image = renderGL([&] { plane.drawGL(); });
    ASSERT_FALSE(image.isNull());
    // This samples row 74, just inside the edge joining the two corners at y = -1.
    EXPECT_EQ(pixel(image, 0, -0.98), QColor(0, 0, 0));

    plane.addCorner(Vector3(1, 1, 0));
    plane.addCorner(Vector3(-1, 1, 0));
    image = renderGL([&] { plane.drawGL(); });
    const QColor inside = pixel(image, 0.2, 0.3);
    EXPECT_EQ(inside.red(), 0);
    // One half-opaque layer of full blue over black gives 127.5.
    EXPECT_NEAR(inside.blue(), 128, 3);
    EXPECT_EQ(pixel(image, 1.5, 0), QColor(0, 0, 0));
}
