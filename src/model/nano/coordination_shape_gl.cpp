// OpenGL drawing of coordination polyhedra (immediate mode, fixed-function
// pipeline): blended faces with black edge cylinders.

#include "model/nano/coordination_shape.h"

#include <GL/gl.h>
#include <vector>

#include "core/drawing_gl.h"
#include "model/nano/crystal_mapping.h"

namespace {

// Compared with the z of a unit normal, so faces within about 0.06 degrees of edge-on are left out
// as well as those turned away.
constexpr double kFacingViewer = 0.001;
constexpr float kEdgeRadius = 0.01f;

} // namespace

// Works in two passes like draw(): the first stores visibility and plane for the faces, the second
// emits the visible ones. An empty vertex list returns early, which also keeps the division by the
// count valid.
void TCoordinationShape::drawGL()
{
    TLinkedList<ShapeVertex>& vertexItems = vertexList();
    if (vertexItems.count == 0)
        return;

    // The corners are taken relative to this mean so that the plane normals point out of the
    // polyhedron.
    Vector4 mean;
    for (int i = 0; i < vertexItems.count; ++i)
        if (const ShapeVertex* v = vertexItems.at(i))
            mean = mean + fractionalToViewOf(owner, shifted(v->position));
    const Vector3 m = toVector3(mean / vertexItems.count);

    TLinkedList<TPlane>& faceItems = faceList();
    for (int f = 0; f < faceItems.count; ++f) {
        TPlane* face = faceItems.at(f);
        if (!face)
            continue;
        face->visible = false;
        if (face->corners.count < 3)
            continue;
        Vector3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = toVector3(fractionalToViewOf(owner, toVector3(shifted(*face->corners.at(k))))) - m;
        const PlaneEquation plane = planeThroughThreePoints(p);
        face->visible = plane.normal.z > kFacingViewer; // a degenerate face has a zero normal
        face->normal = Vector4(plane.normal.x, plane.normal.y, plane.normal.z, 0.0);
        face->pointOnPlane = plane.point;
        face->equationValid = true;
    }

    const float r = color.red / 65535.0f, g = color.green / 65535.0f, b = color.blue / 65535.0f;
    for (int f = 0; f < faceItems.count; ++f) {
        TPlane* face = faceItems.at(f);
        if (!face || !face->visible)
            continue;
        std::vector<Vector3> points; // the polygon (w of the centre kept)
        std::vector<Vector3> edgePoints; // the edges (w 0)
        for (int c = 0; c < face->corners.count; ++c)
            if (const Vector3* corner = face->corners.at(c)) {
                points.push_back(toVector3(fractionalToViewOf(owner, shifted(*corner))));
                edgePoints.push_back(toVector3(fractionalToViewOf(owner, toVector3(shifted(*corner)))));
            }

        glColor4f(r, g, b, opacity);
        glEnable(GL_BLEND);
        // The face colour is weighted by opacity: at 0.25 a pixel keeps three quarters of what was
        // drawn before.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBegin(GL_POLYGON);
        glNormal3f(static_cast<GLfloat>(face->normal.x), static_cast<GLfloat>(face->normal.y),
                   static_cast<GLfloat>(face->normal.z));
        for (const Vector3& p : points)
            glVertex3d(p.x, p.y, p.z);
        glEnd();
        // The same polygon in reverse order. The corner order is not tied to the outward normal,
        // so with both windings sent one is front-facing even under culling; the normal set above
        // still applies.
        glBegin(GL_POLYGON);
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            glVertex3d(it->x, it->y, it->z);
        glEnd();
        // Blending ends before the edges so that the cylinders do not mix with the background.
        glDisable(GL_BLEND);

        // The edges of the face but the closing one.
        for (size_t k = 1; k < edgePoints.size(); ++k)
            drawCylinderGL(edgePoints[k - 1], edgePoints[k], kEdgeRadius, kBlackColor);
    }
}
