// The particle growths: shell sizes and radii, corner atoms, elements, the
// log, the crystals with their outlines, the size limit, and a cross-check
// against an independent cluster builder (tests/nano/particle_reference.txt).

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/system_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/xyz_file.h"
#include "model/nano/icosahedral_particles.h"
#include "model/nano/octahedral_particles.h"
#include "model/nano/particle_parameters.h"
#include "model/nano/shape.h"

namespace {

// The arguments come in a different order from the members they fill: L is the second argument
// here, but z is the second value in the braces. The defaults give plain iron with a bond length
// of 3 and both test mode and the log off, so a test spells out just what it varies.
ParticleParameters record(int n, float L = 3.0f, int z = 26, bool test = false, bool log = false)
{
    return {n, z, L, test, log};
}

double length(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The tolerance holds per axis and strictly, so the accepted region is a cube around the point
// rather than a sphere. A NaN coordinate compares false and therefore never matches.
bool near(const Vector4& a, const Vector4& b, double tolerance)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// A plain linear search, affordable for particles of this size. It tells that some point lies
// close, not which one, so several queries may hit the same entry.
bool containsPoint(const std::vector<Vector4>& list, const Vector4& p, double tolerance)
{
    for (const Vector4& q : list)
        if (near(p, q, tolerance))
            return true;
    return false;
}

// Only labels that occur get an entry, so the size of the map is the number of shells that are not
// empty. Looking up an absent shell with at() throws instead of quietly giving 0.
std::map<int, int> labelCounts(const std::vector<ParticleSite>& sites)
{
    std::map<int, int> counts;
    for (const ParticleSite& s : sites)
        ++counts[s.label];
    return counts;
}

// Cartesian angstroms of a point of a particle crystal's outline.
Vector4 cartesianOf(const TCrystal& crystal, const Vector4& p)
{
    // Fractional coordinates have the particle's centre at 0.5, which is taken off before scaling.
    // Multiplying by the three edge lengths alone is right only for a cell with right angles.
    return Vector4((p.x - 0.5) * crystal.a, (p.y - 0.5) * crystal.b, (p.z - 0.5) * crystal.c);
}

std::vector<Vector4> outlineVertices(const TCrystal& crystal, TShape& shape)
{
    std::vector<Vector4> out;
    // The list order is kept, because callers compare vertex j with reference vector j.
    TLinkedList<ShapeVertex>& list = shape.vertexList();
    for (int i = 0; i < list.count; ++i)
        out.push_back(cartesianOf(crystal, list.at(i)->position));
    return out;
}

// The blocks of particle_reference.txt: kind and N to the points.
std::map<std::pair<std::string, int>, std::vector<Vector4>> readReference()
{
    std::map<std::pair<std::string, int>, std::vector<Vector4>> blocks;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/particle_reference.txt"));
    // ASSERT_TRUE cannot be used in a function that returns a value. A failed open is recorded
    // here and gives an empty map, which then stops the calling test at its first lookup.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    // Points at the block being filled. Inserting further blocks does not move it, since std::map
    // keeps its elements in place.
    std::vector<Vector4>* block = nullptr;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (f.isEmpty() || f[0].startsWith('#'))
            continue;
        // Headers and points both have three fields, so the first character decides: a letter
        // opens a block, a digit or minus sign belongs to a coordinate. The third field of a
        // header is not read; the block's size comes from the points that follow.
        if (f.size() == 3 && f[0][0].isLetter()) {
            block = &blocks[{f[0].toStdString(), f[1].toInt()}];
            continue;
        }
        // Points ahead of the first header have no block and are dropped, as are lines with
        // another number of fields.
        if (block && f.size() == 3)
            block->emplace_back(f[0].toDouble(), f[1].toDouble(), f[2].toDouble());
    }
    return blocks;
}

} // namespace

TEST(Particles, ShellGrowthsMakeClosedShells)
{
    // Running sums of one centre atom and 10 n^2 + 2 atoms per shell: 1 + 12 = 13, then + 42 = 55,
    // + 92 = 147, up to 923 for N = 6.
    const int totals[] = {13, 55, 147, 309, 561, 923};
    // The square faces of a cuboctahedron with circumradius 1 lie at 1/sqrt(2) from the centre,
    // the nearest its surface comes. It serves as the lower bound for the sites of a shell.
    const double inverseRootTwo = 1.0 / std::sqrt(2.0);
    const float rho = icosahedronCircumradius();
    for (int kind = 0; kind < 2; ++kind) {
        for (int N = 1; N <= 6; ++N) {
            SCOPED_TRACE(testing::Message() << (kind ? "icosahedral" : "cube-octahedral") << " N = " << N);
            const std::vector<ParticleSite> sites =
                kind ? growIcosahedralParticle(record(N)) : growCubeOctahedralParticle(record(N));
            ASSERT_EQ(static_cast<int>(sites.size()), totals[N - 1]);
            EXPECT_EQ(shellParticleAtomCount(N), totals[N - 1]);
            const std::map<int, int> shells = labelCounts(sites);
            // Exactly N + 1 labels, together with the lookups of 0 to N below, means no label
            // falls outside that range. This is what makes indexing byShell by label valid.
            ASSERT_EQ(static_cast<int>(shells.size()), N + 1);
            EXPECT_EQ(shells.at(0), 1);
            for (int n = 1; n <= N; ++n)
                EXPECT_EQ(shells.at(n), 10 * n * n + 2) << "shell " << n;

            // Shells come in order, the corner atoms n u_j / n q_j among them.
            std::vector<std::vector<Vector4>> byShell(N + 1);
            for (size_t i = 0; i < sites.size(); ++i) {
                if (i > 0) {
                    EXPECT_GE(sites[i].label, sites[i - 1].label);
                }
                byShell[sites[i].label].push_back(sites[i].vector);
            }
            const std::vector<Vector4>& corners =
                kind ? icosahedralReferenceVectors() : cubeOctahedralReferenceVectors();
            for (int n = 1; n <= N; ++n) {
                // Sites are in units of the bond length, so a corner of shell n is simply n times
                // its reference vector, although the record has L = 3.
                for (const Vector4& u : corners)
                    EXPECT_TRUE(containsPoint(byShell[n], Vector4(n * u.x, n * u.y, n * u.z), 1e-5));
                for (const Vector4& v : byShell[n]) {
                    // Cube-octahedral sites must lie between the nearest face point and the corner
                    // radius, for n = 2 between about 1.413 and 2.004. The icosahedral shells are
                    // held to the upper bound alone, the corner radius n rho.
                    if (kind == 0) {
                        EXPECT_GT(length(v), n * 0.999 * inverseRootTwo);
                        EXPECT_LT(length(v), n * 1.002);
                    } else {
                        EXPECT_LT(length(v), n * 1.002 * rho);
                    }
                }
            }
        }
    }
    // Shells 0 and 1 whatever the cardinality below 2.
    for (int N : {1, 0, -5})
        EXPECT_EQ(growCubeOctahedralParticle(record(N)).size(), 13u);
}

TEST(Particles, AgreeWithAnIndependentClusterBuilder)
{
    const auto reference = readReference();
    const double rho = icosahedronCircumradius();
    for (int N = 1; N <= 4; ++N) {
        for (const char* kind : {"cuboctahedron", "icosahedron"}) {
            SCOPED_TRACE(testing::Message() << kind << " N = " << N);
            const bool ico = std::string(kind) == "icosahedron";
            const auto it = reference.find({kind, N});
            // Iterators are compared before use: a block absent from the reference file ends the
            // test here rather than dereferencing end().
            ASSERT_NE(it, reference.end());
            const std::vector<ParticleSite> sites =
                ico ? growIcosahedralParticle(record(N)) : growCubeOctahedralParticle(record(N));
            ASSERT_EQ(sites.size(), it->second.size());
            // The reference icosahedra have outermost radius 1, ours N rho.
            const double scale = ico ? 1.0 / (N * rho) : 1.0;
            int matched = 0;
            // Each site adds 1 when some reference point lies within the tolerance, so the order
            // of the two lists does not matter. The sizes were asserted equal beforehand.
            for (const ParticleSite& s : sites)
                matched += containsPoint(it->second, Vector4(s.vector.x * scale, s.vector.y * scale, s.vector.z * scale),
                                         1e-4);
            EXPECT_EQ(matched, static_cast<int>(sites.size()));
        }
    }
}

TEST(Particles, TestModeGivesEachShellItsElement)
{
    // (10 n) mod 93 with 0 giving hydrogen: Ca Zn Zr Sn Nd Yb Hg Th N Cl for 2 .. 11.
    const int expected[] = {20, 30, 40, 50, 60, 70, 80, 90, 7, 17};
    const ParticleParameters test = record(3, 3.0f, 26, true);
    for (int n = 2; n <= 11; ++n)
        EXPECT_EQ(particleShellElement(test, n), expected[n - 2]) << n;
    // 10 * 93 = 930 is a multiple of 93, so the remainder is 0 and hydrogen takes its place.
    // Without test mode, the next check, the shell number has no influence and the record's
    // element comes back.
    EXPECT_EQ(particleShellElement(test, 93), 1);
    EXPECT_EQ(particleShellElement(record(3), 7), 26);
    // Two products with remainder 0, two around the signed 16-bit limit and a negative one, for
    // which the C++ remainder is itself not positive. Each must still end up as a valid atomic
    // number.
    for (int product : {0, 930, 32767, 32770, -8})
        EXPECT_TRUE(isValidAtomicNumber(particleTestElement(product))) << product;

    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<ParticleSite> sites = kind ? growIcosahedralParticle(test) : growCubeOctahedralParticle(test);
        // Indexed by shell label. The centre departs from the 10 n rule, which would give it 0 and
        // so hydrogen; it is oxygen instead.
        const int byShell[] = {8, 10, 20, 30}; // O, Ne, Ca, Zn
        for (const ParticleSite& s : sites)
            ASSERT_EQ(s.atomicNumber, byShell[s.label]) << "shell " << s.label;
    }
}

TEST(Particles, IcosidodecahedralRadiusClasses)
{
    // A particle of N = 1 has no centre atom: its 30 sites are the corners of one
    // icosidodecahedron and form class 1 by themselves. From N = 2 on, the centre takes class 1
    // and the others move up.
    const IcosidodecahedralParticle one = growIcosidodecahedralParticle(record(1));
    ASSERT_EQ(one.sites.size(), 30u);
    for (const ParticleSite& s : one.sites)
        EXPECT_EQ(s.label, 1);
    EXPECT_EQ(one.classSizes, std::vector<int>{30});

    const ParticleParameters test = record(2, 3.0f, 26, true);
    const IcosidodecahedralParticle two = growIcosidodecahedralParticle(test);
    ASSERT_EQ(two.sites.size(), 361u);
    // Radii are in units of the bond length, although L is 3 here. The entry at index c belongs to
    // label c + 1, and the sizes add up to the 361 sites.
    const double radii[] = {0, 0.618, 1, 1.1756, 1.4142, 1.618, 1.7321, 1.9021, 2};
    const std::vector<int> sizes = {1, 30, 30, 60, 60, 30, 60, 60, 30};
    ASSERT_EQ(two.classRadii.size(), 9u);
    for (int c = 0; c < 9; ++c)
        EXPECT_NEAR(two.classRadii[c], radii[c], 1e-4) << c;
    EXPECT_EQ(two.classSizes, sizes);
    // The outline uses the class at radius 1.9021 with 60 sites, not the outermost class at radius
    // 2, which has only 30.
    ASSERT_EQ(two.outline.size(), 60u);
    for (const Vector4& v : two.outline)
        EXPECT_NEAR(length(v), 1.9021, 1e-4);
    // The centre is class 1; test elements (8 rank) mod 93: O, S, Cr.
    for (const ParticleSite& s : two.sites) {
        // Labels start at 1, so entry 0 is a filler that is never expected. Only the three
        // innermost classes are compared.
        const int expected[] = {0, 8, 16, 24};
        if (s.label <= 3) {
            EXPECT_EQ(s.atomicNumber, expected[s.label]);
        }
        if (length(s.vector) < 1e-6) {
            EXPECT_EQ(s.label, 1);
        }
    }

    const IcosidodecahedralParticle three = growIcosidodecahedralParticle(record(3));
    EXPECT_EQ(three.sites.size(), 2215u);
    EXPECT_EQ(three.classRadii.size(), 30u);
    // The first three numbers equal the sizes grown above, tying the count function to the growth.
    // The last two are checked through the count function alone.
    const double counts[] = {30, 361, 2215, 9139, 29053};
    for (int N = 1; N <= 5; ++N)
        EXPECT_EQ(icosidodecahedralAtomCount(N), counts[N - 1]);

    int count = 0;
    TShape** shapes = createIcosidodecahedralShapes(2, &count);
    // One shape per class except the centre, which has no extent: 9 classes leave 8 shapes. The
    // first is therefore the class at radius 0.618, still in units of the bond length.
    ASSERT_EQ(count, 8);
    EXPECT_EQ(shapes[0]->vertexList().count, 30);
    EXPECT_NEAR(length(shapes[0]->vertexList().at(0)->position), 0.618, 1e-3);
    EXPECT_GT(shapes[0]->faceList().count, 0);
    // The caller owns both levels: the shapes are deleted one by one, then the array that held
    // them with delete[].
    for (int i = 0; i < count; ++i)
        delete shapes[i];
    delete[] shapes;

    shapes = createIcosidodecahedralShapes(1, &count);
    // With no centre class at N = 1, nothing is left out and the single class gives the single
    // shape. Its 30 vertices and 32 faces fit Euler's formula with 60 edges: 30 - 60 + 32 = 2.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(shapes[0]->vertexList().count, 30);
    EXPECT_EQ(shapes[0]->faceList().count, 32); // 20 triangles and 12 pentagons
    delete shapes[0];
    delete[] shapes;

    std::unique_ptr<TShape> icosahedron(createIcosahedronShape());
    EXPECT_EQ(icosahedron->vertexList().count, 12);
    EXPECT_EQ(icosahedron->faceList().count, 20);
}

TEST(Particles, LogListsShellsVectorsAndAtoms)
{
    std::string text;
    int pieces = 0;
    // The sink appends to a string that outlives each call, so the text must be cleared between
    // growths for the checks on its beginning to hold.
    const ParticleLog log = [&](const std::string& piece) {
        text += piece;
        ++pieces;
    };

    // Off: the sink is never called.
    growCubeOctahedralParticle(record(2), log);
    growIcosahedralParticle(record(2), log);
    growIcosidodecahedralParticle(record(2), log);
    EXPECT_EQ(pieces, 0);

    growCubeOctahedralParticle(record(2, 3.0f, 26, false, true), log);
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with this string.
    EXPECT_EQ(text.rfind("\nShell n = 0 \nVector[0] (n=0) \tx = 0.00 \ty = 0.00 \tz = 0.00\n", 0), 0u);
    EXPECT_NE(text.find("\nShell n = 1 \nVector[0] (n=1) \tx = 0.00 \t y = -0.71 \t z = -0.71\n"), std::string::npos);
    // The number in brackets is not the shell number: the first vector listed under shell 2
    // carries n=1.
    EXPECT_NE(text.find("\nShell n = 2 \nVector[0] (n=1) \t"), std::string::npos);
    // The vector list is in units of the bond length, but the atom list is in angstroms: -0.7071 *
    // 3 = -2.1213 for the first atom of shell 1.
    EXPECT_NE(text.find("55\nCube-Octahedral unit N = 2\nFe\t0.0000\t0.0000\t0.0000\nFe\t0.0000\t-2.1213\t-2.1213\n"),
              std::string::npos);
    size_t vectorLines = 0, atomLines = 0;
    for (size_t p = text.find("Vector["); p != std::string::npos; p = text.find("Vector[", p + 1))
        ++vectorLines;
    // The pattern includes the line break before the symbol, so the first atom is found through
    // the end of the title line. Searching on from p + 1 loses none, as each atom line has its own
    // leading break.
    for (size_t p = text.find("\nFe\t"); p != std::string::npos; p = text.find("\nFe\t", p + 1))
        ++atomLines;
    EXPECT_EQ(vectorLines, 55u);
    EXPECT_EQ(atomLines, 55u);

    text.clear();
    growIcosahedralParticle(record(1, 3.0f, 26, false, true), log);
    // The icosahedral log starts directly with the atom list, without the shell and vector
    // listing. The first corner has a length of sqrt(1.5^2 + 2.4271^2) = 2.853, which is 3 rho.
    EXPECT_EQ(text.rfind("13\nIcosahedral unit N = 1\nFe\t0.0000\t0.0000\t0.0000\nFe\t0.0000\t1.5000\t2.4271\n", 0), 0u);

    text.clear();
    growIcosidodecahedralParticle(record(1, 1.0f, 26, false, true), log);
    // The vector lines here give class, running number from 1, coordinates and bond length. The
    // last one, number 30, is followed directly by the atom list.
    EXPECT_EQ(text.rfind("1\t1\t1.0000\t0.0000\t0.0000\tL = 1.00\n1\t2\t0.0000\t1.0000\t0.0000\tL = 1.00\n", 0), 0u);
    EXPECT_NE(text.find("1\t30\t-0.8090\t0.5000\t-0.3090\tL = 1.00\n30\nIcosahedral unit radius = 1.00\n"
                        "N = 0 , Fe\t1.0000\t0.0000\t0.0000\tL = 1.00\n"),
              std::string::npos);
}

TEST(Particles, CrystalsCarryNameHookAndOutline)
{
    // The initial cube-octahedral record.
    std::unique_ptr<TCrystal> cube(buildCubeOctahedralCrystal(record(5)));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->basisAtomCount, 561);
    EXPECT_STREQ(cube->name, "Cube-OctahedralN5");
    EXPECT_EQ(cube->keyHook, &cubeOctahedralParticleKeyHook);
    EXPECT_EQ(cube->shapeMode, 0);
    EXPECT_EQ(cube->shape->opacity, 0.5f);
    EXPECT_EQ(cube->spaceGroupNumber, 1);
    // The outline runs through the corner atoms at N L along u_j.
    const std::vector<Vector4> vertices = outlineVertices(*cube, *cube->shape);
    ASSERT_EQ(vertices.size(), 12u);
    // The corner radius is N L = 5 * 3 = 15. Vertices must come in the order of the reference
    // vectors, and each carries N in its flag.
    for (size_t j = 0; j < 12; ++j) {
        const Vector4& u = cubeOctahedralReferenceVectors()[j];
        EXPECT_TRUE(near(vertices[j], Vector4(15 * u.x, 15 * u.y, 15 * u.z), 1e-4)) << j;
        EXPECT_EQ(cube->shape->vertexList().at(j)->flag, 5);
    }
    EXPECT_EQ(cube->shape->faceList().count, 14);
    ASSERT_TRUE(cube->shape->dual);
    // One dual vertex for each of the 14 faces. All are placed at the corner radius of 15,
    // although the square and triangular faces lie at different distances from the centre.
    const std::vector<Vector4> dual = outlineVertices(*cube, *cube->shape->dual);
    ASSERT_EQ(dual.size(), 14u);
    for (const Vector4& v : dual)
        EXPECT_NEAR(length(v), 15.0, 1e-3);
    // Test mode: the centre, and with it the first basis atom, is oxygen.
    std::unique_ptr<TCrystal> tested(buildCubeOctahedralCrystal(record(3, 3.0f, 26, true)));
    // Test mode changes elements, not sites, so the count stays that of three plain shells: 1 + 12
    // + 42 + 92.
    EXPECT_EQ(tested->basisAtomCount, 147);

    std::unique_ptr<TCrystal> ico(buildIcosahedralCrystal(record(2)));
    ASSERT_TRUE(ico);
    EXPECT_EQ(ico->basisAtomCount, 55);
    EXPECT_STREQ(ico->name, "IcosahedralUnitN2");
    EXPECT_EQ(ico->keyHook, &icosahedralParticleKeyHook);
    EXPECT_FALSE(ico->shape->dual);
    const std::vector<Vector4> icoVertices = outlineVertices(*ico, *ico->shape);
    ASSERT_EQ(icoVertices.size(), 12u);
    // N L rho = 2 * 3 * 0.95106 = 5.706.
    for (const Vector4& v : icoVertices)
        EXPECT_NEAR(length(v), 5.706, 1e-3);
    // The centre lands in the middle of the cell.
    int centres = 0;
    for (int i = 0; i < ico->basisAtomCount; ++i) {
        const AtomSite& atom = ico->basisAtoms[i];
        // The centre has fractional coordinates of 0.5 on each axis. Its label suffix is its shell
        // number, 0, and exactly one atom may qualify.
        if (std::fabs(atom.x - 0.5) < 1e-9 && std::fabs(atom.y - 0.5) < 1e-9 && std::fabs(atom.z - 0.5) < 1e-9) {
            ++centres;
            EXPECT_STREQ(atom.labelSuffix, "0");
        }
    }
    EXPECT_EQ(centres, 1);

    std::unique_ptr<TCrystal> ido(buildIcosidodecahedralCrystal(record(2)));
    ASSERT_TRUE(ido);
    EXPECT_STREQ(ido->name, "icosidodecahedraN2");
    EXPECT_EQ(ido->basisAtomCount, 361);
    // Both icosahedral kinds share one key hook; only the cube-octahedral crystals have their own.
    EXPECT_EQ(ido->keyHook, &icosahedralParticleKeyHook);
    const std::vector<Vector4> idoVertices = outlineVertices(*ido, *ido->shape);
    ASSERT_EQ(idoVertices.size(), 60u);
    EXPECT_NEAR(length(idoVertices[0]), 3.0 * 1.9021, 1e-3);

    // Fewer than one shell: the outline of shell 1; bond length 0: none.
    std::unique_ptr<TCrystal> small(buildCubeOctahedralCrystal(record(0)));
    // The name keeps the requested N, even though the particle and its outline are those of shell
    // 1.
    EXPECT_STREQ(small->name, "Cube-OctahedralN0");
    EXPECT_NEAR(length(outlineVertices(*small, *small->shape)[0]), 3.0, 1e-4);
    std::unique_ptr<TCrystal> flat(buildIcosahedralCrystal(record(2, 0.0f)));
    EXPECT_EQ(flat->basisAtomCount, 55);
    // With a bond length of 0 the atoms are still all built and the shape object still exists; it
    // merely has no vertices or faces.
    EXPECT_EQ(flat->shape->vertices.count, 0);
    EXPECT_EQ(flat->shape->faces.count, 0);
}

TEST(Particles, RefusesBadElementsAndOversizedParticles)
{
    // Elements run from 1 to 92. The builders answer a value outside this range with a null
    // pointer, whereas an oversized count throws.
    for (int z : {-1, 0, 93}) {
        EXPECT_EQ(buildCubeOctahedralCrystal(record(2, 3.0f, z)), nullptr) << z;
        EXPECT_EQ(buildIcosahedralCrystal(record(2, 3.0f, z)), nullptr) << z;
        EXPECT_EQ(buildIcosidodecahedralCrystal(record(2, 3.0f, z)), nullptr) << z;
    }
    // Refused before anything is grown, however large the count.
    for (int N : {200, 100000, 2147483647}) {
        EXPECT_THROW(growCubeOctahedralParticle(record(N)), std::length_error) << N;
        EXPECT_THROW(growIcosahedralParticle(record(N)), std::length_error) << N;
    }
    // The largest allowed particles, on a machine that can hold them (16.5
    // million atoms need about 22 GB by the half-of-free rule) and on one
    // that cannot.
    {
        // The cast comes before the shift because 32 << 30 does not fit an int. The braces end
        // these figures before the next set is put in place.
        const ScopedMemoryFigures roomy(qint64(32) << 30);
        EXPECT_NO_THROW(checkParticleSize(shellParticleAtomCount(170)));
        EXPECT_NO_THROW(checkParticleSize(icosidodecahedralAtomCount(15)));
    }
    {
        const ScopedMemoryFigures limited(MemoryFigures{qint64(20) << 30, qint64(2) << 30, qint64(1) << 29});
        // The same count that passed above now fails for lack of memory, with a different
        // exception from the fixed limit's length_error. N = 10, with 3871 atoms, still fits.
        EXPECT_THROW(checkParticleSize(shellParticleAtomCount(170)), OutOfMemory);
        EXPECT_NO_THROW(checkParticleSize(shellParticleAtomCount(10)));
    }
    EXPECT_THROW(growIcosidodecahedralParticle(record(16)), std::length_error);
    int count = -1;
    EXPECT_THROW(createIcosidodecahedralShapes(40, &count), std::length_error);
}

TEST(Octahedra, ShapeAndTestParticleFile)
{
    std::unique_ptr<TShape> octahedron(createOctahedronShape(5.0f));
    ASSERT_EQ(octahedron->vertices.count, 6);
    // The size is the full width, so the vertices sit at half of it. The order is +x, +y, -x, -y,
    // +z, -z, and each index equals the position in the list.
    const Vector4 expected[] = {{2.5, 0, 0}, {0, 2.5, 0}, {-2.5, 0, 0}, {0, -2.5, 0}, {0, 0, 2.5}, {0, 0, -2.5}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(near(octahedron->vertices.at(i)->position, expected[i], 1e-12)) << i;
        EXPECT_EQ(octahedron->vertices.at(i)->index, i);
    }
    ASSERT_EQ(octahedron->faces.count, 8);
    // (+y, -x, +z) is the second face; no equation is computed yet.
    EXPECT_EQ(octahedron->faces.at(1)->corners.at(1)->x, -2.5);
    EXPECT_FALSE(octahedron->faces.at(7)->equationValid);

    QTemporaryDir folder;
    const QString path = folder.filePath("test.xyz");
    // Reads the file afresh on each call. Empty parts are dropped, so the final line break adds no
    // line, and an unreadable file gives an empty list.
    auto linesOf = [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    };
    // Size 10: the 231 grid points with |x| + |y| + |z| <= 5, z-major.
    EXPECT_EQ(writeOctahedralTestParticle(10.0f, path), 231);
    QStringList lines = linesOf();
    // The count line and the title line precede the 231 atoms.
    ASSERT_EQ(lines.size(), 233);
    EXPECT_EQ(lines[0], "231");
    EXPECT_EQ(lines[1], "Test");
    // Grid steps are 3 angstroms, so z = -5 becomes -15. In the next layer the point with y = -1
    // comes before those with y = 0, which shows x varying fastest.
    EXPECT_EQ(lines[2], "Cu 0.000000 0.000000 -15.000000");
    EXPECT_EQ(lines[3], "Cu 0.000000 -3.000000 -12.000000");
    EXPECT_EQ(lines.last(), "Cu 0.000000 0.000000 15.000000");

    // Replaced by the next run; sizes in (-1, 1) give the origin alone.
    EXPECT_EQ(writeOctahedralTestParticle(0.5f, path), 1);
    EXPECT_EQ(linesOf(), QStringList({"1", "Test", "Cu 0.000000 0.000000 0.000000"}));
    EXPECT_EQ(writeOctahedralTestParticle(-0.5f, path), 1);

    // No grid point, or too many: no file.
    QFile::remove(path);
    // 1e30 and NaN cannot be converted to an int with a defined result, so they have to be turned
    // away before any such conversion.
    for (float size : {-1.0f, -7.0f, 501.0f, 1e30f, std::nanf("")})
        EXPECT_EQ(writeOctahedralTestParticle(size, path), 0) << size;
    EXPECT_FALSE(QFile::exists(path));
    // A file that cannot be created also returns 0, the same answer as for an unusable size.
    EXPECT_EQ(writeOctahedralTestParticle(10.0f, folder.filePath("missing/test.xyz")), 0);
}

TEST(Octahedra, ParticleCutFromACrystal)
{
    // One copper atom at the origin of a 4 angstrom P1 cell.
    TCrystal cubic;
    ASSERT_EQ(cubic.unitCellAtomCount, 1);
    // Two planes for half the height: an octahedron of size 5, vertices at 2.5.
    std::unique_ptr<TCrystal> particle(buildOctahedralParticleCrystal(cubic, 2));
    ASSERT_TRUE(particle);
    // The atoms with |i| + |j| + |k| <= 2: one at the centre, 6 at distance sum 1 and 18 at sum 2.
    EXPECT_EQ(particle->basisAtomCount, 25);
    EXPECT_TRUE(particle->modified);
    EXPECT_EQ(particle->spaceGroupNumber, 1);
    EXPECT_NEAR(particle->a, 4.0 * 4 + 4.0, 1e-4); // from -8 to 8 plus the margins
    for (int i = 0; i < particle->basisAtomCount; ++i)
        EXPECT_STREQ(particle->basisAtoms[i].symbol, "Cu");

    // Plane counts: 0 gives the atom itself, 3 gives |i| + |j| + |k| <= 3.
    std::unique_ptr<TCrystal> one(buildOctahedralParticleCrystal(cubic, 0));
    EXPECT_EQ(one->basisAtomCount, 1);
    std::unique_ptr<TCrystal> three(buildOctahedralParticleCrystal(cubic, 3));
    EXPECT_EQ(three->basisAtomCount, 63);
    // No atom taken: nothing.
    EXPECT_EQ(buildOctahedralParticleCrystal(cubic, -1), nullptr);
    EXPECT_EQ(buildOctahedralParticleCrystal(cubic, -1000), nullptr);
    // Far too many atoms: refused at once, without overflow.
    for (int planes : {1000, 2147483647})
        EXPECT_THROW(buildOctahedralParticleCrystal(cubic, planes), std::length_error) << planes;
}

// Saved as XYZ, a particle's atom lines start with the element alone, so
// that other programs read every atom: tests/data/nano/written/ holds what
// the writer makes (QUARVEX_UPDATE_WRITTEN=1 rewrites it) and
// particle_xyz_expected.txt what ASE reads from those files
// (tools/particle_reference.py xyz).
TEST(Particles, XyzFilesReadBackInOtherPrograms)
{
    // Maps a file name to its whole split line, with the name itself still in field 0.
    std::map<std::string, QStringList> expected;
    QFile table(QStringLiteral(QUARVEX_TEST_DATA_DIR "/particle_xyz_expected.txt"));
    EXPECT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&table);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (!f.isEmpty() && !f[0].startsWith('#'))
            expected[f[0].toStdString()] = f;
    }
    // The crystals are built as raw pointers along with the table; the loop takes ownership of
    // each one as it reaches it.
    struct Case {
        const char* file;
        TCrystal* crystal;
        double radius; // of the outermost corner atoms: 2 L, and 2 L sin(72 degrees)
    } cases[] = {
        {"cuboctahedron_cu_n2.xyz", buildCubeOctahedralCrystal(record(2, 2.556f, 29)), 2 * 2.556},
        {"icosahedron_shells_n2.xyz", buildIcosahedralCrystal(record(2, 2.556f, 29, true)), 2 * 2.556 * 0.9510565},
    };
    // Catches table rows that have no case here; a case without a row is reported inside the loop.
    EXPECT_EQ(expected.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<TCrystal> crystal(c.crystal);
        const QByteArray text = xyzFileText(*crystal, false);
        QFile written(QStringLiteral(QUARVEX_TEST_DATA_DIR "/written/") + c.file);
        // With the variable set, the file is rewritten and then read back, so the comparison below
        // cannot fail on changed output. The table of expected values is not renewed by this and
        // needs its own tool run.
        if (qEnvironmentVariableIsSet("QUARVEX_UPDATE_WRITTEN")) {
            ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
            written.write(text);
            written.close();
        }
        // Opened without the Text flag, so line endings take part in the comparison too.
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll().toStdString(), text.toStdString());

        // What ASE read from that text: every atom, with its element.
        std::map<std::string, int> elements;
        for (int i = 0; i < crystal->basisAtomCount; ++i)
            ++elements[crystal->basisAtoms[i].symbol];
        // Must come before the use of operator[], which would insert an empty entry for a missing
        // name.
        if (!expected.count(c.file)) {
            ADD_FAILURE() << "not in the table";
            continue;
        }
        const QStringList& ase = expected[c.file];
        // Name, atom count and radius make the 3 extra fields around one field per element. For
        // the icosahedron that is 6 fields, with the radius at index 5.
        ASSERT_EQ(ase.size(), int(elements.size()) + 3);
        EXPECT_EQ(ase[1].toInt(), crystal->basisAtomCount);
        int k = 2;
        // std::map goes through the symbols alphabetically, so the table has to list them that
        // way: Ca:42, Ne:12, O:1.
        for (const auto& [symbol, count] : elements)
            EXPECT_EQ(ase[k++].toStdString(), symbol + ":" + std::to_string(count));
        EXPECT_NEAR(ase[k].toDouble(), c.radius, 1e-3);

        // The program reads it back the same way.
        const StructureFileRecord back(text.constData(), kStructureFileXyz);
        ASSERT_TRUE(back.ok);
        std::map<std::string, int> read;
        for (int i = 0; i < back.atomCount; ++i)
            ++read[back.atoms[i].symbol];
        // Comparing the counts per symbol also covers the total number of atoms; positions are not
        // compared here.
        EXPECT_EQ(read, elements);
    }
}
