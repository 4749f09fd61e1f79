/*
 * Grows a cuboctahedral cluster of points shell by shell and turns lists of particle sites into
 * crystals with a polyhedral outline. The growth checks the expected atom count before it reserves
 * memory, and its sites go to a shared assembly step that converts them to angstroms and calls
 * back for the outline. Sites and outline stay in bond lengths, centred on the origin, until then.
 * The outline is scaled first, its dual made second, and both are moved to fractional coordinates
 * last.
 */
#include "model/nano/particle_parameters.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/printed_numbers.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/nano/octahedral_particles.h"
#include "model/nano/particle_growth_support.h"
#include "model/nano/particle_point_index.h"
#include "model/nano/shape.h"

ParticleParameters cubeOctahedralParticleParameters = {5, 26, 3.0f, false, false};
ParticleParameters icosahedralParticleParameters = {2, 26, 3.0f, false, false};

// --- shared pieces ---------------------------------------------------------------------------

void appendFormat(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string line = vprintedText(format, args);
    va_end(args);
    text.append(line, 0, std::min<size_t>(line.size(), 511));
}

int particleTestElement(int product)
{
    // The product wraps to 16 bits before the remainder is taken: 32770 becomes -32766, whose
    // remainder -30 is lifted to 63. A product of 100 gives 7, and 930, a multiple of 93, gives 1.
    int z = static_cast<int16_t>(product) % 93;
    if (z < 0)
        z += 93;
    return z == 0 ? 1 : z;
}

int particleShellElement(const ParticleParameters& parameters, int shell)
{
    if (!parameters.test)
        return parameters.atomicNumber;
    // The centre is set apart because the product rule would give it element 1; for shell 1 the
    // fixed 10 equals what the rule yields.
    if (shell == 0)
        return 8;
    if (shell == 1)
        return 10;
    return particleTestElement(10 * shell);
}

double shellParticleAtomCount(int cardinality)
{
    // Shell 1 is grown even for N below 1, so the count starts there. Doubles keep the cubic term
    // from overflowing an int; N = 2 gives 1 + 50 + 4 = 55.
    const double n = std::max(cardinality, 1);
    return 1.0 + 10.0 * n * (n + 1.0) * (2.0 * n + 1.0) / 6.0 + 2.0 * n;
}

void checkParticleSize(double atoms)
{
    // Written as a negated comparison so that a NaN count is refused too.
    if (!(atoms <= static_cast<double>(kMaxParticleAtoms)))
        throw std::length_error("particle too large");
    requireAtomsFitInMemory(atoms, kCrystalBytesPerAtom, "atoms of a particle");
}

TCrystal* assembleParticleCrystal(const std::vector<ParticleSite>& sites, const ParticleParameters& parameters,
                                  const char* namePrefix, TObject::KeyHook keyHook, const ParticleOutline& outline)
{
    const int count = static_cast<int>(sites.size());
    auto* atoms = new AtomSite[std::max(count, 1)];
    const double L = parameters.bondLength;
    for (int i = 0; i < count; ++i) {
        const ParticleSite& site = sites[i];
        AtomSite& atom = atoms[i];
        atom.atomicNumber = static_cast<int16_t>(site.atomicNumber);
        atom.symbol = elementSymbolOf(site.atomicNumber);
        atom.x = L * site.vector.x;
        atom.y = L * site.vector.y;
        atom.z = L * site.vector.z;
        atom.B = 0.5;
        atom.occupancy = 1.0;
        char label[16];
        std::snprintf(label, sizeof label, "%d", site.label);
        atom.setLabelSuffix(label);
    }
    // The unique_ptr deletes the crystal if the outline step throws; release() hands it to the
    // caller.
    std::unique_ptr<TCrystal> crystal(new TCrystal(atoms, count));
    crystal->keyHook = keyHook;
    crystal->setName(QString::fromLatin1(namePrefix) + QString::number(parameters.cardinality));
    // With no length every point would collapse onto the centre.
    if (std::isfinite(parameters.bondLength) && parameters.bondLength != 0.0f && crystal->shape && outline)
        outline(*crystal, *crystal->shape);
    crystal->shapeMode = 0;
    return crystal.release();
}

namespace {

// Applies f to every vertex, every face normal (after computing the face's
// equation where it is not valid) and every face corner.
template <typename Map>
void mapShapePoints(TShape& shape, Map f)
{
    TLinkedList<ShapeVertex>& vertices = shape.vertexList();
    for (int i = 0; i < vertices.count; ++i)
        if (ShapeVertex* v = vertices.at(i))
            f(v->position.x, v->position.y, v->position.z);
    TLinkedList<TPlane>& faces = shape.faceList();
    for (int i = 0; i < faces.count; ++i) {
        TPlane* face = faces.at(i);
        if (!face)
            continue;
        // The equation has to be computed while the corners are still in the old frame, because
        // the normal is mapped along with them as if it were a point. Once equationValid is set, a
        // second mapping carries the same normal on instead of deriving a new one from the moved
        // corners.
        if (!face->equationValid)
            face->computeEquation();
        f(face->normal.x, face->normal.y, face->normal.z);
        for (int c = 0; c < face->corners.count; ++c)
            if (Vector3* corner = face->corners.at(c))
                f(corner->x, corner->y, corner->z);
    }
}

} // namespace

void scaleShapePoints(TShape& shape, double factor)
{
    mapShapePoints(shape, [factor](double& x, double& y, double& z) {
        x *= factor;
        y *= factor;
        z *= factor;
    });
}

void convertShapeToFractional(TShape& shape, const TCrystal& crystal, double s)
{
    const double a = crystal.a, b = crystal.b, c = crystal.c;
    mapShapePoints(shape, [=](double& x, double& y, double& z) {
        // The particle's centre lands at 0.5, the middle of the cell: with s = 3 and a = 30, x = 5
        // maps to 1.0 and x = -5 to 0.0. Normals get the same shift, so a converted normal has to
        // be read relative to that centre.
        x = s * x / a + 0.5;
        y = s * y / b + 0.5;
        z = s * z / c + 0.5;
    });
}

// --- cube-octahedral particle ------------------------------------------------------------

const std::vector<Vector4>& cubeOctahedralReferenceVectors()
{
    static const std::vector<Vector4> vectors = [] {
        static const float midpoints[12][3] = {
            {0.5f, 0, 0}, {0, 0.5f, 0}, {1, 0.5f, 0}, {0.5f, 1, 0}, {0, 0, 0.5f}, {1, 0, 0.5f},
            {1, 1, 0.5f}, {0, 1, 0.5f}, {0.5f, 0, 1}, {0, 0.5f, 1}, {1, 0.5f, 1}, {0.5f, 1, 1},
        };
        std::vector<Vector4> u;
        for (const auto& m : midpoints) {
            const double x = m[0] - 0.5, y = m[1] - 0.5, z = m[2] - 0.5;
            const double length = std::sqrt(x * x + y * y + z * z);
            u.emplace_back(static_cast<float>(x / length), static_cast<float>(y / length),
                           static_cast<float>(z / length), 0.0);
        }
        return u;
    }();
    return vectors;
}

std::vector<ParticleSite> growCubeOctahedralParticle(const ParticleParameters& parameters, const ParticleLog& log)
{
    const int N = parameters.cardinality;
    const double expected = shellParticleAtomCount(N);
    checkParticleSize(expected);

    const bool logging = parameters.logOutput && log;
    std::string text;
    auto flush = [&] {
        if (logging && !text.empty())
            log(text);
        text.clear();
    };
    auto logShell = [&](int n, const std::vector<Vector4>& shell) {
        if (!logging)
            return;
        appendFormat(text, "\nShell n = %d \n", n);
        for (size_t j = 0; j < shell.size(); ++j)
            appendFormat(text, "Vector[%d] (n=1) \tx = %.2f \t y = %.2f \t z = %.2f\n", static_cast<int>(j),
                         shell[j].x, shell[j].y, shell[j].z);
        flush();
    };

    std::vector<ParticleSite> sites;
    sites.reserve(static_cast<size_t>(expected));
    sites.push_back({Vector4(), 0, particleShellElement(parameters, 0)});
    if (logging) {
        text += "\nShell n = 0 \n";
        appendFormat(text, "Vector[0] (n=0) \tx = %.2f \ty = %.2f \tz = %.2f\n", 0.0, 0.0, 0.0);
    }

    const std::vector<Vector4>& u = cubeOctahedralReferenceVectors();
    std::vector<Vector4> current = u;
    for (const Vector4& v : u)
        sites.push_back({v, 1, particleShellElement(parameters, 1)});
    logShell(1, current);

    // A step has to gain about a quarter of a bond length in radius. From a point of shell 1, a
    // vector at 90 degrees reaches 1.414 and passes, while one at 120 degrees reaches 1 and is
    // dropped.
    const double threshold = 0.25 * vectorLength(u[0]);
    const double inverseRootTwo = 1.0 / std::sqrt(2.0);
    ParticlePointIndex currentIndex(1.0), nextIndex(1.0);
    for (const Vector4& v : current)
        currentIndex.insert(v);
    std::vector<Vector4> next;
    for (int n = 2; n <= N; ++n) {
        next.clear();
        nextIndex.clear();
        // Shell n spans radii from n over root two, towards the square faces, to n at the corners,
        // with a small margin for rounding. For n = 2 the band is 1.4128 to 2.004 and takes in 6
        // points at 1.414, 24 at 1.732 and 12 at 2, together 42.
        const double lower = n * 0.999 * inverseRootTwo;
        const double upper = n * 1.002;
        const int element = particleShellElement(parameters, n);
        for (const Vector4& v : current) {
            const double lv = vectorLength(v);
            for (const Vector4& uj : u) {
                const Vector4 c = addVectors(v, uj);
                const double lc = vectorLength(c);
                if (threshold > static_cast<float>(lc - lv))
                    continue;
                if (!(lower < lc && lc < upper))
                    continue;
                // Different starting points can reach the same sum, so repeats are dropped here.
                // True neighbours at distance 1 lie outside the 0.99 reach and pass.
                if (nextIndex.containsEqualOrCloser(c, 1e-5, 0.99))
                    continue;
                // The gain test looks at the starting point alone, and the bands of neighbouring
                // shells overlap for larger n: radius 4 fits both shell 4 and shell 5 (3.53 to
                // 5.01). Without this check such a point could enter twice.
                if (currentIndex.containsEqual(c, 1e-5))
                    continue;
                next.push_back(c);
                nextIndex.insert(c);
                sites.push_back({c, n, element});
            }
        }
        logShell(n, next);
        // List and index change roles together, since the test above relies on currentIndex
        // holding the points of current. The old shell left in next is cleared when the next pass
        // starts.
        std::swap(current, next);
        std::swap(currentIndex, nextIndex);
    }

    if (logging) {
        appendFormat(text, "%ld\nCube-Octahedral unit N = %d\n", static_cast<long>(sites.size()), N);
        logAtomListing(text, sites, parameters.bondLength);
        flush();
    }
    return sites;
}

TCrystal* buildCubeOctahedralCrystal(const ParticleParameters& parameters, const ParticleLog& log)
{
    if (!isValidAtomicNumber(parameters.atomicNumber))
        return nullptr;
    const std::vector<ParticleSite> sites = growCubeOctahedralParticle(parameters, log);
    return assembleParticleCrystal(
        sites, parameters, "Cube-OctahedralN", cubeOctahedralParticleKeyHook, [&](TCrystal& crystal, TShape& shape) {
            for (const Vector4& v : cubeOctahedralReferenceVectors())
                shape.addVertex(v);
            shape.setVertexFlags(parameters.cardinality);
            shape.buildFaces();
            shape.opacity = 0.5f;
            // Through the corner atoms of the outermost shell; a particle of
            // fewer shells still has shell 1.
            scaleShapePoints(shape, std::max(parameters.cardinality, 1));
            // The dual is made while the scaled outline is still centred on the origin, before the
            // conversion adds 0.5. Converting the shape does not reach its dual, so the dual needs
            // its own call.
            shape.dual = shape.createDual();
            convertShapeToFractional(shape, crystal, parameters.bondLength);
            if (shape.dual)
                convertShapeToFractional(*shape.dual, crystal, parameters.bondLength);
        });
}
