// OpenGL drawing of the planes (immediate mode, fixed-function pipeline).

#include "model/nano/plane.h"

#include <GL/gl.h>
#include <cmath>
#include <vector>

#include "model/nano/crystal_mapping.h"

namespace {

// Walks the corners as stored, or backwards with the normal negated, so that winding and normal
// agree either way. The polygon mode in force decides between filling and lines.
void emitPolygon(const std::vector<Vector4>& points, const Vector3& n, bool reversed)
{
    glBegin(GL_POLYGON);
    if (reversed) {
        glNormal3f(static_cast<GLfloat>(-n.x), static_cast<GLfloat>(-n.y), static_cast<GLfloat>(-n.z));
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            glVertex3d(it->x, it->y, it->z);
    } else {
        glNormal3f(static_cast<GLfloat>(n.x), static_cast<GLfloat>(n.y), static_cast<GLfloat>(n.z));
        for (const Vector4& p : points)
            glVertex3d(p.x, p.y, p.z);
    }
    glEnd();
}

} // namespace

void TCrystalSurfacePlane::drawGL()
{
    // The normal needs three corners; a plane still being placed shows
    // nothing here.
    if (corners.count < 3)
        return;
    // The colour channels run from 0 to 65535: 32768 becomes about 0.5.
    const float r = color.red / 65535.0f, g = color.green / 65535.0f, b = color.blue / 65535.0f;

    std::vector<Vector4> points;
    for (int i = 0; i < corners.count; ++i)
        if (const Vector3* c = corners.at(i))
            points.push_back(fractionalToViewOf(owner, *c));
    // Null corners were skipped above, so the count is tested again before points[2] is read.
    if (points.size() < 3)
        return;
    const Vector3 a(points[0].x, points[0].y, points[0].z);
    const Vector3 bb(points[1].x, points[1].y, points[1].z);
    const Vector3 c(points[2].x, points[2].y, points[2].z);
    Vector3 n = cross(bb - a, c - bb);
    const double length = std::sqrt(dot(n, n));
    // Collinear corners give a zero cross product; the test avoids dividing by its length.
    if (length > 0.0)
        n = n * (1.0 / length);
    // A normal such as (0, 0, -1) is turned over, so that the emitted one does not point towards
    // negative z.
    const bool reversed = n.z < 0.0;

    glColor4f(r, g, b, opacity);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    emitPolygon(points, n, reversed);
    glDisable(GL_BLEND);

    if (selected) {
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        // Fill mode is put back after the outline because the polygon mode is OpenGL state that
        // outlives this call.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        emitPolygon(points, n, reversed);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}
