// The OpenGL drawing of line connectors over the OpenGL view of a crystal
// window: two cylinders meeting in the middle, or a shaded tube with a ball
// at each end, each half in its atom's colour.

#include "model/annotations/line_connect.h"

#include "core/drawing_gl.h"
#include "model/crystal/crystal_object.h"
#include "model/crystal/crystal_window_appearance.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>

namespace {

// OpenGL takes channels from 0 to 1, so the 16-bit range is divided out: 32767.5 becomes 0.5.
void setColourGL(const ColorRGB& c, float alpha)
{
    glColor4f(c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f, alpha);
}

// A cylinder of the quadric from a to b (10 slices, 10 stacks).
void tubeGL(GLUquadric* quadric, const Vector3& a, const Vector3& b, double radius)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negated test so that a NaN length is rejected along with 0, before dz is
    // divided by it.
    if (!(length > 0.0))
        return;
    const double toDegrees = 180.0 / 3.14159265358979323846;
    glPushMatrix();
    glTranslated(a.x, a.y, a.z);
    // gluCylinder grows along +z from the origin. OpenGL applies the last rotation first: the tilt
    // away from z about y, then the turn about z. For direction (0, 1, 0) both angles are 90
    // degrees, taking z to x and then x to y.
    glRotated(std::atan2(dy, dx) * toDegrees, 0.0, 0.0, 1.0);
    // Rounding can push the ratio slightly past 1, where acos would return NaN.
    glRotated(std::acos(std::clamp(dz / length, -1.0, 1.0)) * toDegrees, 0.0, 1.0, 0.0);
    gluCylinder(quadric, radius, radius, length, 10, 10);
    glPopMatrix();
}

void ballGL(GLUquadric* quadric, const Vector3& at, double radius)
{
    glPushMatrix();
    glTranslated(at.x, at.y, at.z);
    gluSphere(quadric, radius, 16, 16);
    glPopMatrix();
}

} // namespace

void TLineConnect::drawGL()
{
    const CrystalWindowLink* w = crystalWindowLinkOf(window);
    if (!w || !owner || !firstSet || !secondSet)
        return;
    Vector3 ends[2], rotated[2];
    projectEnds(ends, rotated);
    const Vector3 middle((ends[0].x + ends[1].x) * 0.5, (ends[0].y + ends[1].y) * 0.5,
                         (ends[0].z + ends[1].z) * 0.5);
    const ColorRGB colours[2] = {halfColour(firstAtom), halfColour(secondAtom)};

    // Normal lines return before the quadric is created, so there is nothing to release on this
    // path.
    if (style.connectorType != 1) {
        drawCylinderGL(ends[0], middle, style.lineWidth, colours[0]);
        drawCylinderGL(middle, ends[1], style.lineWidth, colours[1]);
        return;
    }

    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return;
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricTexture(quadric, GL_TRUE);
    if (style.transparentTubes) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (style.polygonMesh)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const double radius =
        owner->radiusScale * std::max(firstAtom.atom.radius, secondAtom.atom.radius) * style.tubeRadius;
    // The alpha of 0.5 takes effect only while blending is enabled; otherwise the tube comes out
    // opaque.
    setColourGL(colours[0], 0.5f);
    // gluCylinder leaves its ends open, and a ball of the same radius closes the tube at each
    // atom.
    ballGL(quadric, ends[0], radius);
    tubeGL(quadric, ends[0], middle, radius);
    setColourGL(colours[1], 0.5f);
    tubeGL(quadric, middle, ends[1], radius);
    ballGL(quadric, ends[1], radius);
    // Blending and wire mode are global OpenGL state, so both are reset here whatever the style
    // was, or later objects would inherit them.
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gluDeleteQuadric(quadric);
}
