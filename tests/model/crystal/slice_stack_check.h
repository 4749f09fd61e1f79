#pragma once

// A slice series held to the cell it was cut from: the slices read back and
// stacked one on the other along the normal of their a-b plane are the
// cell's crystal (its edges repeat the stack, the same volume and density,
// every atom on an atom of its element), compared in one cartesian frame (a along x, b in the
// x-y plane) as a structure matcher would after aligning the two.

#include <QFile>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "model/crystal/crystal.h"
#include "model/crystal/structure_file_record.h"

namespace slice_stack {

// A cell's edges (angles in radians) in cartesian components.
inline std::array<Vector3, 3> cartesianEdges(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma), sg = std::sin(gamma);
    const double cy = (ca - cb * cg) / sg;
    return {Vector3(a, 0, 0), Vector3(b * cg, b * sg, 0), Vector3(c * cb, c * cy, c * std::sqrt(1 - cb * cb - cy * cy))};
}

struct PlacedAtom {
    Vector3 r;
    int element;
};

// Whether two sets of atoms are one structure in the lattice of the edges:
// one to one, each atom of the first on an atom of its element of the
// second, less whole lattice vectors, within the tolerance (angstrom). Empty when
// they are; else what differs.
inline std::string structureMismatch(const std::vector<PlacedAtom>& one, const std::vector<PlacedAtom>& other,
                                     const std::array<Vector3, 3>& edges, double tolerance = 1e-9)
{
    if (one.size() != other.size())
        return "atoms " + std::to_string(one.size()) + " against " + std::to_string(other.size());
    Matrix4 columns, toCell;
    identityMatrix(columns);
    for (int k = 0; k < 3; ++k)
        for (int e = 0; e < 3; ++e)
            columns[k][e] = edges[e][k];
    invertMatrix(columns, toCell);
    std::vector<char> taken(other.size(), 0);
    for (const PlacedAtom& p : one) {
        bool found = false;
        for (size_t j = 0; j < other.size() && !found; ++j) {
            if (taken[j] || other[j].element != p.element)
                continue;
            Vector4 f;
            const Vector3 d = other[j].r - p.r;
            transformVector(f, toCell, Vector4(d.x, d.y, d.z, 0.0));
            const Vector3 off(f.x - std::round(f.x), f.y - std::round(f.y), f.z - std::round(f.z));
            if (vectorLength(off.x * edges[0] + off.y * edges[1] + off.z * edges[2]) < tolerance)
                found = taken[j] = 1;
        }
        if (!found) {
            std::ostringstream text;
            text << std::setprecision(17) << "no atom of element " << p.element << " at " << p.r.x << " " << p.r.y
                 << " " << p.r.z;
            return text.str();
        }
    }
    return "";
}

// How far c's part in the a-b plane of the cell lies from a lattice vector
// of a and b (angstrom): 0 when c + i a + j b is normal to the plane.
inline double offNormalRepeat(double a, double b, double c, double alpha, double beta, double gamma)
{
    const auto e = cartesianEdges(a, b, c, alpha, beta, gamma);
    const double q = e[2].y / e[1].y, p = (e[2].x - q * e[1].x) / e[0].x;
    return vectorLength((p - std::round(p)) * e[0] + (q - std::round(q)) * e[1]);
}

// What the slice files pathOf(0), pathOf(1) ... (up to the first missing)
// stack into, against the cell (lengths, angles in radians) and its atoms
// (fractional): empty when they are its crystal with every number to the
// last digits; else the first difference. *slices is the number read,
// *height the stack's height.
inline std::string slicesHoldCell(double a, double b, double c, double alpha, double beta, double gamma,
                                  const std::vector<AtomSite>& atoms, const std::function<QString(int)>& pathOf,
                                  int* slices = nullptr, double* height = nullptr)
{
    const auto edges = cartesianEdges(a, b, c, alpha, beta, gamma);
    const double volume = dot(edges[0], cross(edges[1], edges[2]));
    std::vector<PlacedAtom> cell;
    for (const AtomSite& atom : atoms)
        cell.push_back({atom.x * edges[0] + atom.y * edges[1] + atom.z * edges[2], atom.atomicNumber});
    std::vector<PlacedAtom> stacked;
    double top = 0.0;
    std::array<Vector3, 3> stackEdges{};
    int u = 0;
    std::ostringstream why;
    why << std::setprecision(17);
    for (;; ++u) {
        const QString path = pathOf(u);
        if (!QFile::exists(path))
            break;
        StructureFileRecord* record = readStructureFile(path, kStructureFileNative);
        if (!record || !record->ok) {
            delete record;
            return "slice " + std::to_string(u) + " does not read back";
        }
        TCrystal slice(record); // owns the record
        if (slice.a != a || slice.b != b || std::fabs(slice.gamma - gamma) > 1e-15
            || std::fabs(slice.alpha - M_PI / 2) > 1e-15 || std::fabs(slice.beta - M_PI / 2) > 1e-15) {
            why << "slice " << u << " has a, b, alpha, beta, gamma " << slice.a << " " << slice.b << " "
                << slice.alpha << " " << slice.beta << " " << slice.gamma;
            return why.str();
        }
        const auto e = cartesianEdges(slice.a, slice.b, slice.c, slice.alpha, slice.beta, slice.gamma);
        stackEdges = {e[0], e[1], Vector3()};
        for (int i = 0; i < slice.basisAtomCount; ++i) {
            const AtomSite& atom = slice.basisAtoms[i];
            if (!(atom.x >= 0 && atom.x < 1 && atom.y >= 0 && atom.y < 1 && atom.z >= 0 && atom.z < 1)) {
                why << "slice " << u << " has an atom at " << atom.x << " " << atom.y << " " << atom.z;
                return why.str();
            }
            stacked.push_back({atom.x * e[0] + atom.y * e[1] + Vector3(0, 0, top + atom.z * e[2].z), atom.atomicNumber});
        }
        top += e[2].z;
    }
    if (slices)
        *slices = u;
    if (height)
        *height = top;
    if (u == 0)
        return "no slice written";
    stackEdges[2] = Vector3(0, 0, top);
    const double stackVolume = dot(stackEdges[0], cross(stackEdges[1], stackEdges[2]));
    if (std::fabs(stackVolume - volume) > 1e-11 * volume) {
        why << "the stack's volume is " << stackVolume << " for the cell's " << volume;
        return why.str();
    }
    // Each cell edge repeats the stacked structure (a lattice vector of the
    // stack, or of the crystal between them: a centring of the stack's
    // cell), and the two are one structure (the counts equal, so the
    // densities are too).
    for (const Vector3& edge : edges) {
        std::vector<PlacedAtom> shifted = stacked;
        for (PlacedAtom& atom : shifted)
            atom.r = atom.r + edge;
        // Cell angles are kept to 1e-9 degrees: an edge many heights long
        // repeats the stack to that rounding times its length.
        if (const std::string off = structureMismatch(shifted, stacked, stackEdges, 1e-9 + 2e-11 * vectorLength(edge));
            !off.empty())
            return "a cell edge is no repeat of the stack: " + off;
    }
    double longest = 0.0;
    for (const Vector3& edge : edges)
        longest = std::max(longest, vectorLength(edge));
    const double tolerance = 1e-9 + 2e-11 * longest;
    if (const std::string off = structureMismatch(cell, stacked, stackEdges, tolerance); !off.empty())
        return "the stack against the cell: " + off;
    return structureMismatch(stacked, cell, edges, tolerance);
}

} // namespace slice_stack
