#pragma once

// The face finder of convex polyhedra whose vertices lie on one sphere about
// the origin. It works on the directions of the vertices: the tangent planes
// of neighbouring vertices meet along the face normals of the polyhedron, and
// the vertices at equal angle from such a direction are the corners of that
// face. TShape::buildFaces turns the result into its face list.

#include <vector>

#include "core/color.h"
#include "core/geometry.h"

struct FoundFace {
    Vector4 direction;            // unit direction from the origin towards the face
    std::vector<Vector3> corners; // in the order found, not yet ordered around the face
    ColorRGB color;               // by the number of corners
};

// The colour of a face with that many corners; false for counts that are not
// kept (fewer than 3, 7, 9, 11, more than 12).
bool faceColorForCornerCount(int corners, ColorRGB& color);

// The faces of the polyhedron spanned by the vertices. Vertices at the origin
// have no direction and are ignored. A regular octahedron or tetrahedron about
// the origin has no neighbouring vertices closer than 90 degrees and gets no
// faces.
std::vector<FoundFace> findPolyhedronFaces(const std::vector<Vector3>& vertices);
