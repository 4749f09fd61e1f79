#include <gtest/gtest.h>

#include "core/color.h"
#include "core/drawing_gl.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

// A cylinder from (-1, -1, -1) to (1, 1, 1), seen along -z in a parallel
// projection of the square -2 .. 2, lies on the diagonal and ends at (1, 1).
TEST(DrawingGL, CylinderRunsBetweenItsEndPoints)
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QOpenGLContext context;
    context.setFormat(format);
    ASSERT_TRUE(context.create());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));

    {
        QOpenGLFramebufferObject fbo(100, 100);
        ASSERT_TRUE(fbo.bind());
        glViewport(0, 0, 100, 100);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        drawCylinderGL(Vector3(-1, -1, -1), Vector3(1, 1, 1), 0.3f, kGreenColor);
        drawCylinderGL(Vector3(1, -1, 0), Vector3(1, -1, 0), 0.3f); // coinciding points: nothing
        glFinish();

        GLfloat modelView[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(modelView[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

        const QImage image = fbo.toImage();
        // World (x, y) -> pixel ((x + 2) x 25, (2 - y) x 25).
        auto pixel = [&](double x, double y) {
            return image.pixelColor(int((x + 2) * 25), int((2 - y) * 25));
        };
        EXPECT_EQ(pixel(0.0, 0.0), QColor(0, 255, 0));
        EXPECT_EQ(pixel(0.95, 0.95), QColor(0, 255, 0));
        EXPECT_EQ(pixel(-0.9, -0.9), QColor(0, 255, 0));
        EXPECT_EQ(pixel(1.4, 1.4), QColor(0, 0, 0)); // beyond the end point
        EXPECT_EQ(pixel(0.8, -0.8), QColor(0, 0, 0));
        EXPECT_EQ(pixel(1.0, -1.0), QColor(0, 0, 0));
        fbo.release();
    }
    context.doneCurrent();
}
