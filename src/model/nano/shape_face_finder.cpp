/*
 * Finds the faces of a polyhedron from its vertices alone, working with angles seen from the
 * origin. Zero vectors are dropped first, because the cosines divide by a vertex's length.
 * Candidate face directions then come from triples of tangent planes, and for each direction the
 * vertices nearest to it in angle are gathered as corners. A looser gathering, which admits two
 * pairs of corners, runs only when the first kept no face at all. Either way a group passes
 * through the table of corner counts, which both supplies the colour and drops counts it does not
 * list.
 */
#include "model/nano/shape_face_finder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/nano/geometry3d.h"

namespace {

// Limits only the second vertex of a triple; the third is tried among all the others.
constexpr int kNearestNeighbours = 7;
constexpr float kSameAngle = 0.001f;
constexpr float kPerpendicularCorner = 0.01f;
constexpr double kSameDirection = 1e-5;

// Cosine of the angle between two non-zero vectors, rounded to single precision.
float angularCos(const Vector3& u, const Vector3& v)
{
    return static_cast<float>(dot(u, v) / (vectorLength(u) * vectorLength(v)));
}

Vector4 asVector4(const Vector3& v)
{
    return Vector4(v.x, v.y, v.z, 0.0);
}

bool sameDirection(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) < kSameDirection && std::fabs(a.y - b.y) < kSameDirection &&
           std::fabs(a.z - b.z) < kSameDirection;
}

// The given vertex indices sorted by decreasing cosine to the direction; of
// equal cosines the earlier index comes first. Cosines of -1 or less (and
// NaN) all count as -1, so those vertices keep their index order at the end.
std::vector<int> angularOrder(const std::vector<Vector3>& vertices, std::vector<int> indices,
                              const Vector3& direction)
{
    std::vector<std::pair<float, int>> keyed(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        const float c = angularCos(direction, vertices[indices[i]]);
        // NaN must not reach the sort, as comparisons with it would break the ordering the sort
        // relies on; it fails this test and becomes -1.
        keyed[i] = {c > -1.0f ? c : -1.0f, indices[i]};
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first > b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        indices[i] = keyed[i].second;
    return indices;
}

// Phase 1: the directions in which the tangent planes of a vertex and two of
// its angular neighbours meet, i.e. the corners of the polar polyhedron.
std::vector<Vector3> findFaceDirections(const std::vector<Vector3>& vertices)
{
    const int n = static_cast<int>(vertices.size());
    std::vector<PlaneEquation> tangent(n);
    for (int i = 0; i < n; ++i)
        tangent[i] = planeThroughPointAlongRadius(vertices[i]);

    std::vector<Vector3> directions;
    for (int a = 0; a < n; ++a) {
        const Vector3& A = vertices[a];
        std::vector<int> others;
        for (int i = 0; i < n; ++i)
            if (i != a)
                others.push_back(i);
        const std::vector<int> neighbours = angularOrder(vertices, others, A);

        const int jEnd = std::min(kNearestNeighbours, n - 1);
        for (int j = 1; j <= jEnd; ++j) {
            const int b = neighbours[j - 1];
            if (!(angularCos(A, vertices[b]) > 0.0f))
                continue;
            for (int k = 1; k <= n - 1; ++k) {
                if (k == j)
                    continue;
                const int c = neighbours[k - 1];
                if (!(angularCos(A, vertices[c]) > 0.0f))
                    continue;
                Vector3 x;
                // With cube corners (1,1,1), (-1,1,1) and (1,-1,1) the tangent planes meet at
                // (0,0,3), which gives the direction (0,0,1). The same direction can turn up from
                // several triples and is kept once.
                if (!intersectThreePlanes(tangent[a], tangent[b], tangent[c], x))
                    continue;
                const double length = vectorLength(x);
                if (length == 0.0)
                    continue;
                const Vector3 p = x * (1.0 / length);

                bool known = false;
                for (const Vector3& d : directions)
                    if (sameDirection(d, p)) {
                        known = true;
                        break;
                    }
                if (known)
                    continue;
                // Over a vertex the nearest group would be that vertex alone, at cosine 1, which
                // is no face.
                bool alongVertex = false;
                for (const Vector3& v : vertices)
                    if (isParallel(asVector4(p), asVector4(v))) {
                        alongVertex = true;
                        break;
                    }
                if (alongVertex)
                    continue;
                if (!(static_cast<float>(dot(p, A)) > 0.0f))
                    continue;
                directions.push_back(p);
            }
        }
    }
    return directions;
}

void addFace(std::vector<FoundFace>& faces, const Vector3& direction,
             const std::vector<Vector3>& corners)
{
    FoundFace face;
    // A count such as 2 or 7 ends here, so callers can hand over a group without checking its
    // size.
    if (!faceColorForCornerCount(static_cast<int>(corners.size()), face.color))
        return;
    face.direction = asVector4(direction);
    face.corners = corners;
    faces.push_back(face);
}

} // namespace

bool faceColorForCornerCount(int corners, ColorRGB& color)
{
    switch (corners) {
    case 3: color = kRedColor; return true;
    case 4: color = kGreenColor; return true;
    case 5: color = kBlueColor; return true;
    case 6: color = kOrangeColor; return true;
    case 8: color = kCyanColor; return true;
    case 10: color = kOliveColor; return true;
    case 12: color = kPurpleColor; return true;
    default: return false;
    }
}

std::vector<FoundFace> findPolyhedronFaces(const std::vector<Vector3>& allVertices)
{
    // A vertex at the origin has no direction.
    std::vector<Vector3> vertices;
    for (const Vector3& v : allVertices)
        if (vectorLength(v) != 0.0)
            vertices.push_back(v);

    std::vector<FoundFace> faces;
    if (vertices.empty())
        return faces;

    const std::vector<Vector3> directions = findFaceDirections(vertices);
    std::vector<int> all(vertices.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);

    // Phase 2: the vertices at the same angle as the nearest one.
    for (const Vector3& p : directions) {
        const std::vector<int> ordered = angularOrder(vertices, all, p);
        // Each cosine is held against the first, not the previous one, so small differences cannot
        // add up. The list is sorted, so the first vertex outside the tolerance ends the group.
        // For the cube's direction (0,0,1) four corners share the cosine 0.577 and the next is at
        // -0.577.
        const float firstCos = angularCos(p, vertices[ordered[0]]);
        std::vector<Vector3> corners{vertices[ordered[0]]};
        for (size_t i = 1; i < ordered.size(); ++i) {
            if (!(std::fabs(angularCos(p, vertices[ordered[i]]) - firstCos) < kSameAngle))
                break;
            corners.push_back(vertices[ordered[i]]);
        }
        addFace(faces, p, corners);
    }
    if (!faces.empty())
        return faces;

    // Phase 3: also accept four-cornered faces whose corners lie at two
    // different angles from the face direction (a rectangle seen off-centre).
    for (const Vector3& p : directions) {
        const std::vector<int> ordered = angularOrder(vertices, all, p);
        // The cosine a new corner must match. It starts at the nearest vertex and moves to the
        // third corner's once that is accepted: cosines 0.9, 0.9, 0.7, 0.7 can thus give four
        // corners in two pairs.
        float s = angularCos(p, vertices[ordered[0]]);
        std::vector<Vector3> corners{vertices[ordered[0]]};
        bool regular = true;
        Vector3 w2;
        for (size_t i = 1; i < ordered.size(); ++i) {
            const Vector3& v = vertices[ordered[i]];
            const float c = angularCos(p, v);
            if (std::fabs(c - s) < kSameAngle) {
                // In two pairs the face is full at four; a single-angle group may grow further.
                if (!regular && corners.size() == 4)
                    break;
                corners.push_back(v);
                // Both cross products are perpendicular to p, so the angle between them is the
                // angle of the two corners around p; the third corner must lie a quarter turn from
                // the second.
                if (corners.size() == 2)
                    w2 = cross(p, v);
            } else if (corners.size() == 2) {
                regular = false;
                const Vector3 w = cross(p, v);
                const double lengths = vectorLength(w) * vectorLength(w2);
                if (lengths != 0.0 &&
                    std::fabs(static_cast<float>(dot(w, w2) / lengths)) < kPerpendicularCorner) {
                    corners.push_back(v);
                    s = c;
                }
            }
        }
        // Once a second angle was tried, the group counts only with exactly four corners;
        // otherwise its size is left to the colour table.
        if (corners.size() == 4 || regular)
            addFace(faces, p, corners);
    }
    return faces;
}
