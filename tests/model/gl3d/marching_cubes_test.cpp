// The marching-cubes and marching-tetrahedra tables and cell routines, run
// through the recording sink, and whole sphere surfaces compared with the
// counts and areas an independent implementation gives (reference file).

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "model/gl3d/marching_cubes.h"

namespace {

// --- fields -------------------------------------------------------------------------------------

struct PlaneField { // x + y + z
    float sample(float x, float y, float z) const { return x + y + z; }
};

// Trilinear blend of eight corner values over the unit cube.
struct CornerField {
    float corner[8];
    // Each corner's weight is a product of x or 1 - x, y or 1 - y, z or 1 - z, picked by its
    // offset. At a corner one weight is 1 and the other seven are 0, so the field returns exactly
    // the value stored there.
    float sample(float x, float y, float z) const
    {
        float sum = 0.0f;
        for (int v = 0; v < 8; ++v)
            sum += corner[v] * (cubeVertexOffset[v][0] ? x : 1 - x) * (cubeVertexOffset[v][1] ? y : 1 - y) *
                   (cubeVertexOffset[v][2] ? z : 1 - z);
        return sum;
    }
};

// No square root is taken, so an iso value for this field is a squared radius.
struct SphereField { // squared distance from the centre of the unit cube
    float sample(float x, float y, float z) const
    {
        return (x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) + (z - 0.5f) * (z - 0.5f);
    }
};

// The sphere with colours, and grid points read through gridSample.
struct ColouredSphere : SphereField {
    // Cells per unit length; it has to equal the grid's n, or gridSample reads other places than
    // the walk means.
    int n = 1;
    float gridSample(int i, int j, int k) const
    {
        const float h = 1.0f / n;
        return sample(i * h, j * h, k * h);
    }
    // The colour depends on the normal alone, so a wrong normal also shows up as a wrong colour.
    // Only three components are written; alpha is not the field's business.
    void surfaceColor(float rgb[3], const float*, const float* normal) const
    {
        for (int k = 0; k < 3; ++k)
            rgb[k] = std::fabs(normal[k]);
    }
};

// Radius 0.37 about the centre 0.5 reaches from 0.13 to 0.87, so the sphere stays inside the unit
// cube and its mesh has no open rim.
constexpr float kSphereIso = 0.37f * 0.37f;

IsoGrid unitGrid(int n)
{
    IsoGrid grid;
    grid.cells[0] = grid.cells[1] = grid.cells[2] = n;
    grid.cellSize = 1.0f / n;
    return grid;
}

// Half the length of the cross product of two sides. The three corners are read through one
// pointer, so they have to lie next to each other in memory.
double triangleArea(const SurfaceVertex* v)
{
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = v[1].point[k] - v[0].point[k];
        b[k] = v[2].point[k] - v[0].point[k];
    }
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

double meshArea(const SurfaceRecorder& mesh)
{
    double area = 0.0;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
        area += triangleArea(&mesh.vertices[3 * t]);
    return area;
}

// Reference counts and areas: "method N triangles area" per line.
struct Reference {
    long triangles = -1;
    double area = 0.0;
};
// Returns an empty map when the file can't be opened, which the caller has to check. A later line
// with the same method and N replaces an earlier one.
std::map<std::pair<std::string, int>, Reference> readReference()
{
    std::map<std::pair<std::string, int>, Reference> out;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/marching_cubes_reference.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The size test comes first, so f[0] is not touched on a blank line. Comments and lines
        // without exactly four fields are passed over silently.
        if (f.size() == 4 && !f[0].startsWith(QLatin1Char('#')))
            out[{f[0].toStdString(), f[1].toInt()}] = Reference{f[2].toLong(), f[3].toDouble()};
    }
    return out;
}

} // namespace

// --- tables -------------------------------------------------------------------------------------

TEST(MarchingCubesTables, TriangleTableMatchesEdgeFlagsAndPrintedRows)
{
    int triangles = 0;
    // Bit v of i stands for corner v, so the 256 values cover every inside/outside pattern of a
    // cell.
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // Flags from their definition: edge e is cut when its corners differ.
        int expectedFlags = 0;
        for (int e = 0; e < 12; ++e)
            if (((i >> cubeEdgeConnection[e][0]) & 1) != ((i >> cubeEdgeConnection[e][1]) & 1))
                expectedFlags |= 1 << e;
        EXPECT_EQ(cubeEdgeFlags[i], expectedFlags);
        // Swapping inside and outside cuts the same edges.
        EXPECT_EQ(cubeEdgeFlags[255 - i], cubeEdgeFlags[i]);

        const int8_t* row = triangleConnectionTable[i];
        int n = 0;
        // The row ends at its first negative entry. Five triangles take 15 of the 16 places, so
        // there is always room for the end mark, and n = 16 would mean it is missing.
        while (n < 16 && row[n] >= 0)
            ++n;
        EXPECT_LT(n, 16);
        EXPECT_EQ(n % 3, 0);
        EXPECT_LE(n / 3, 5);
        int named = 0;
        for (int j = 0; j < 16; ++j) {
            if (j < n) {
                // Asserted before the shift below, so that an edge number out of range can't set a
                // stray bit.
                ASSERT_LT(row[j], 12);
                named |= 1 << row[j];
            } else {
                EXPECT_EQ(row[j], -1);
            }
        }
        // The triangles use every cut edge and no uncut one.
        EXPECT_EQ(named, cubeEdgeFlags[i]);
        triangles += n / 3;
    }
    EXPECT_EQ(triangles, 820);
    // Bits 1, 2, 4, 7, 9 and 11: the edges cut when corners 0, 1, 3 and 4 are inside. The plane
    // cell test below runs this same configuration.
    EXPECT_EQ(cubeEdgeFlags[0x1B], 0xA96);

    // Literal values, because the flags computed above rest on cubeEdgeConnection: a renumbering
    // of edges made in both tables would pass that check but not this one.
    const int firstFlags[18] = {0x000, 0x109, 0x203, 0x30A, 0x406, 0x50F, 0x605, 0x70C, 0x80C,
                                0x905, 0xA0F, 0xB06, 0xC0A, 0xD03, 0xE09, 0xF00, 0x190, 0x099};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(cubeEdgeFlags[i], firstFlags[i]) << i;

    // The order within a row matters, as it sets the winding. Rows 127 and 128 are complements and
    // name the same three edges, but in opposite order.
    const std::map<int, std::vector<int>> printed = {
        {0, {}},
        {1, {0, 8, 3}},
        {2, {0, 1, 9}},
        {3, {1, 8, 3, 9, 8, 1}},
        {4, {1, 2, 10}},
        {5, {0, 8, 3, 1, 2, 10}},
        {6, {9, 2, 10, 0, 2, 9}},
        {7, {2, 8, 3, 2, 10, 8, 10, 9, 8}},
        {8, {3, 11, 2}},
        {9, {0, 11, 2, 8, 11, 0}},
        {10, {1, 9, 0, 2, 3, 11}},
        {11, {1, 11, 2, 1, 9, 11, 9, 8, 11}},
        {12, {3, 10, 1, 11, 10, 3}},
        {13, {0, 10, 1, 0, 8, 10, 8, 11, 10}},
        {14, {3, 9, 0, 3, 11, 9, 11, 10, 9}},
        {15, {9, 8, 10, 10, 8, 11}},
        {16, {4, 7, 8}},
        {127, {7, 11, 6}},
        {128, {7, 6, 11}},
        {253, {0, 9, 1}},
        {254, {0, 3, 8}},
        {255, {}},
    };
    for (const auto& [i, edges] : printed) {
        std::vector<int> row;
        for (int j = 0; j < 16 && triangleConnectionTable[i][j] >= 0; ++j)
            row.push_back(triangleConnectionTable[i][j]);
        EXPECT_EQ(row, edges) << "row " << i;
    }
}

TEST(MarchingCubesTables, TetrahedronTablesFollowTheirDefinition)
{
    const int printedFlags[16] = {0x00, 0x0D, 0x13, 0x1E, 0x26, 0x2B, 0x35, 0x38,
                                  0x38, 0x35, 0x2B, 0x26, 0x1E, 0x13, 0x0D, 0x00};
    // The same scheme with four corners and six edges: bit v of i is corner v of the tetrahedron.
    for (int i = 0; i < 16; ++i) {
        int flags = 0;
        for (int e = 0; e < 6; ++e)
            if (((i >> tetrahedronEdgeConnection[e][0]) & 1) != ((i >> tetrahedronEdgeConnection[e][1]) & 1))
                flags |= 1 << e;
        EXPECT_EQ(tetrahedronEdgeFlags[i], flags) << i;
        EXPECT_EQ(tetrahedronEdgeFlags[i], printedFlags[i]) << i;
        int named = 0, n = 0;
        while (n < 7 && tetrahedronTriangles[i][n] >= 0)
            named |= 1 << tetrahedronTriangles[i][n++];
        EXPECT_EQ(named, flags) << i;
        // Two corners on each side cut four edges, a quadrilateral made of two triangles, hence 6
        // entries. One corner against three cuts three edges and gives one triangle; all on one
        // side gives none. For i = 3 the flags are 0x1E, four bits, so n is 6.
        EXPECT_EQ(n, std::popcount(static_cast<unsigned>(flags)) == 4 ? 6 : (flags ? 3 : 0)) << i;
        for (int j = n; j < 7; ++j)
            EXPECT_EQ(tetrahedronTriangles[i][j], -1);
    }
    // Every tetrahedron holds the main diagonal from corner 0 to corner 6.
    for (const auto& t : tetrahedraInCube) {
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[3], 6);
    }
}

// --- single cells -------------------------------------------------------------------------------

TEST(MarchingCubesCells, ConfigurationsAndEdgeRules)
{
    // Equal end values would make the interpolation divide by zero; the middle is expected
    // instead. The others are (iso - a) / (b - a): (1 - 0) / 2 = 0.5 and (0.5 - 2) / -2 = 0.75.
    EXPECT_EQ(isoEdgeOffset(0.5f, 0.5f, 0.1f), 0.5f);
    EXPECT_EQ(isoEdgeOffset(0.0f, 2.0f, 1.0f), 0.5f);
    EXPECT_EQ(isoEdgeOffset(2.0f, 0.0f, 0.5f), 0.75f);

    // Everything above or everything at/below the iso value: nothing.
    for (float iso : {-1.0f, 3.0f}) {
        // The corner sums run from 0 to 3. At iso -1 all are above; at iso 3 the far corner is
        // equal to it and counts as inside, so the whole cell is inside.
        SurfaceRecorder cube, tetrahedra;
        marchCube(PlaneField{}, cube, 0, 0, 0, 1, iso);
        marchTetrahedra(PlaneField{}, tetrahedra, 0, 0, 0, 1, iso);
        EXPECT_EQ(cube.vertices.size(), 0u);
        EXPECT_EQ(tetrahedra.vertices.size(), 0u);
    }

    // Only corner 0 at the iso value (inside), the others above: one
    // triangle on edges 0, 8, 3, all at corner 0.
    {
        // The crossing lies at offset (0 - 0) / (1 - 0) = 0 on each of the three edges, so the
        // triangle has no area, yet it is still sent to the sink.
        SurfaceRecorder out;
        marchCube(PlaneField{}, out, 0, 0, 0, 1, 0.0f);
        ASSERT_EQ(out.triangleCount(), 1u);
        for (const SurfaceVertex& v : out.vertices)
            for (float c : v.point)
                EXPECT_EQ(c, 0.0f);
    }

    // x + y + z at 1.5 on the unit cell: configuration 0x1B, cut edges 1, 2,
    // 4, 7, 9, 11, all normals (-1, -1, -1)/sqrt(3).
    {
        SurfaceRecorder out;
        marchCube(PlaneField{}, out, 0, 0, 0, 1, 1.5f);
        EXPECT_EQ(out.triangleCount(), 4u);
        std::set<std::tuple<float, float, float>> points;
        const float n = -1.0f / std::sqrt(3.0f);
        for (const SurfaceVertex& v : out.vertices) {
            // Four triangles give 12 vertices, which the set folds into the six distinct cut
            // points. Comparing floats exactly works here because each cut lies between sums 1 and
            // 2, at offset 0.5.
            points.insert({v.point[0], v.point[1], v.point[2]});
            for (float c : v.normal)
                EXPECT_NEAR(c, n, 1e-6f);
        }
        const std::set<std::tuple<float, float, float>> cutEdges = {
            {1, 0.5f, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0, 0.5f, 1}, {1, 0, 0.5f}, {0, 1, 0.5f}};
        EXPECT_EQ(points, cutEdges);
        // PlaneField has no surfaceColor, so no colours may be recorded.
        EXPECT_TRUE(out.colors.empty());
    }
}

TEST(MarchingCubesCells, EveryConfigurationStaysWithinItsTriangleBudget)
{
    for (int config = 0; config < 256; ++config) {
        CornerField field;
        // Opposite values of equal size with iso 0 put each cut at the middle of its edge, away
        // from the corners.
        for (int v = 0; v < 8; ++v)
            field.corner[v] = (config >> v) & 1 ? -1.0f : 1.0f;
        SurfaceRecorder cube, tetrahedra;
        marchCube(field, cube, 0, 0, 0, 1, 0.0f);
        marchTetrahedra(field, tetrahedra, 0, 0, 0, 1, 0.0f);
        int rowTriangles = 0;
        // At most five triangles fit in a row, so the index stays at or below 12 when the end mark
        // is looked for.
        while (rowTriangles < 5 && triangleConnectionTable[config][3 * rowTriangles] >= 0)
            ++rowTriangles;
        EXPECT_EQ(cube.triangleCount(), static_cast<std::size_t>(rowTriangles)) << config;
        // A tetrahedron gives two triangles at most, so six of them give 12. This is only an upper
        // bound, while the cube count has to match its row exactly.
        EXPECT_LE(tetrahedra.triangleCount(), 12u) << config;
        EXPECT_EQ(cube.vertices.size() % 3, 0u);
    }
}

// --- sphere surfaces ----------------------------------------------------------------------------

TEST(MarchingCubesSphere, CountsAndAreasMatchTheReference)
{
    const auto reference = readReference();
    // Stops the test with a clear message, since without the file each lookup below would fail for
    // no visible reason.
    ASSERT_FALSE(reference.empty()) << "marching_cubes_reference.txt is missing";
    for (int n : {10, 20, 64}) {
        SCOPED_TRACE(n);
        const auto it = reference.find({"cubes", n});
        ASSERT_NE(it, reference.end());
        SurfaceRecorder perCell, shared;
        marchGridPerCell(SphereField{}, perCell, unitGrid(n), kSphereIso);
        marchGrid(SphereField{}, shared, unitGrid(n), kSphereIso);
        EXPECT_EQ(static_cast<long>(perCell.triangleCount()), it->second.triangles);
        EXPECT_EQ(shared.triangleCount(), perCell.triangleCount());
        // The tolerance is relative, as summing many float triangles need not reproduce the last
        // digits.
        EXPECT_NEAR(meshArea(perCell), it->second.area, 1e-5 * it->second.area);
    }
    // The finest mesh is within 0.1 % of the sphere's own area.
    SurfaceRecorder fine;
    marchGrid(SphereField{}, fine, unitGrid(64), kSphereIso);
    EXPECT_NEAR(meshArea(fine), 4.0 * M_PI * 0.37 * 0.37, 1e-3 * 4.0 * M_PI * 0.37 * 0.37);

    // These counts are written here and don't come from the reference file, which is only asked
    // for cubes in this test.
    const std::pair<int, std::size_t> tetrahedraCounts[] = {{10, 1512}, {20, 6288}};
    for (const auto& [n, count] : tetrahedraCounts) {
        SurfaceRecorder perCell;
        marchGridPerCell(SphereField{}, perCell, unitGrid(n), kSphereIso, IsoCellMethod::Tetrahedra);
        EXPECT_EQ(perCell.triangleCount(), count) << n;
    }
}

// Vertices are compared by index, so both walks have to emit the same triangles in the same order,
// not just the same surface. Small rounding differences in points and normals are allowed.
TEST(MarchingCubesSphere, SharedGridWalkMatchesThePerCellLoop)
{
    for (IsoCellMethod method : {IsoCellMethod::Cubes, IsoCellMethod::Tetrahedra})
        for (int n : {10, 20}) {
            SCOPED_TRACE(n);
            SurfaceRecorder perCell, shared;
            const ColouredSphere field{{}, n};
            marchGridPerCell(field, perCell, unitGrid(n), kSphereIso, method);
            marchGrid(field, shared, unitGrid(n), kSphereIso, method);
            // The sizes are asserted first because the loop indexes both recordings, and the
            // colours, with one counter.
            ASSERT_EQ(shared.vertices.size(), perCell.vertices.size());
            ASSERT_EQ(shared.colors.size(), shared.vertices.size());
            for (std::size_t i = 0; i < shared.vertices.size(); ++i) {
                for (int k = 0; k < 3; ++k) {
                    ASSERT_NEAR(shared.vertices[i].point[k], perCell.vertices[i].point[k], 1e-6f) << i;
                    ASSERT_NEAR(shared.vertices[i].normal[k], perCell.vertices[i].normal[k], 1e-5f) << i;
                }
                EXPECT_EQ(shared.colors[i][3], 0.6f);
            }
        }
}

TEST(MarchingCubesSphere, SlabsOnThePoolGiveTheSameMeshAsOneWalk)
{
    // One thread walks the grid in one go; five walk it in slabs, whose
    // outputs are replayed in order: the same vertices, normals and colours,
    // bit for bit, for both cell methods. A 70 x 64 x 61 grid is large
    // enough to be cut into slabs, with slab edges at uneven layers.
    IsoGrid grid = unitGrid(64);
    // The cell size stays 1/64, so x now runs to about 1.09 and z to about 0.95. The sphere ends
    // at 0.87 and still fits.
    grid.cells[0] = 70;
    grid.cells[2] = 61;
    const ColouredSphere field{{}, 64};
    ThreadPool& pool = ThreadPool::shared();
    // Kept for the resize at the end of the test, because the pool is shared with other users in
    // the process.
    const int threads = pool.threadCount();
    for (IsoCellMethod method : {IsoCellMethod::Cubes, IsoCellMethod::Tetrahedra}) {
        SurfaceRecorder meshes[2];
        for (int run = 0; run < 2; ++run) {
            pool.resize(run == 0 ? 1 : 5);
            EXPECT_TRUE(marchGrid(field, meshes[run], grid, kSphereIso, method));
        }
        // Guards against two empty meshes passing as equal.
        ASSERT_GT(meshes[0].vertices.size(), 1000u);
        ASSERT_EQ(meshes[1].vertices.size(), meshes[0].vertices.size());
        ASSERT_EQ(meshes[1].colors, meshes[0].colors);
        // Compares the stored bytes, which is stricter than ==: 0.0 and -0.0 count as different.
        for (std::size_t i = 0; i < meshes[0].vertices.size(); ++i)
            ASSERT_EQ(std::memcmp(&meshes[0].vertices[i], &meshes[1].vertices[i], sizeof(SurfaceVertex)), 0) << i;
        // The slabs' vertices are taken over as they were stored, in blocks
        // of different fill: walking them gives the same sequence, and a
        // recording that goes on afterwards continues it.
        std::size_t walked = 0;
        // Compares addresses, not values, so the iterator and the index operator have to reach the
        // very same element, also where one block ends and the next begins.
        for (const SurfaceVertex& v : meshes[1].vertices)
            ASSERT_EQ(&v, &meshes[1].vertices[walked++]);
        EXPECT_EQ(walked, meshes[1].vertices.size());
        const float p[3] = {1, 2, 3};
        // The new vertex has to land at index walked, directly after the last one taken over from
        // the slabs.
        meshes[1].vertex(p, p);
        EXPECT_EQ(meshes[1].vertices[walked].point[2], 3.0f);
    }

    // A caller that stops the walk gets nothing, and false. The field holds
    // every slab back until the caller has been asked once.
    static std::atomic<bool> released{false};
    struct HeldSphere : SphereField {
        float gridSample(int i, int j, int k) const
        {
            // Spins until the callback has run. marchGrid therefore has to ask its caller before
            // it waits for a slab to finish, or the test would hang.
            while (!released)
                std::this_thread::yield();
            return sample(i / 64.0f, j / 64.0f, k / 64.0f);
        }
    };
    SurfaceRecorder stopped;
    std::vector<double> fractions;
    EXPECT_FALSE(marchGrid(HeldSphere{}, stopped, unitGrid(64), kSphereIso, IsoCellMethod::Cubes, [&](double f) {
        fractions.push_back(f);
        // Set before returning, so the slabs already held can run to their end and marchGrid can
        // return.
        released = true;
        return false;
    }));
    EXPECT_EQ(stopped.vertices.size(), 0u);
    // One call with fraction 0: no slab could finish before it, and after the answer false the
    // caller isn't asked again.
    ASSERT_EQ(fractions.size(), 1u);
    EXPECT_EQ(fractions[0], 0.0);
    pool.resize(threads);
}

TEST(MarchingCubesSphere, MeshIsClosedConsistentlyWoundAndNormalsPointInward)
{
    for (IsoCellMethod method : {IsoCellMethod::Cubes, IsoCellMethod::Tetrahedra}) {
        SCOPED_TRACE(method == IsoCellMethod::Cubes ? "cubes" : "tetrahedra");
        SurfaceRecorder mesh;
        marchGridPerCell(SphereField{}, mesh, unitGrid(20), kSphereIso, method);
        ASSERT_GT(mesh.triangleCount(), 0u);

        // Merge vertices within 1e-6 of each other (points of one edge
        // computed by neighbouring cells may differ in the last bits).
        std::map<std::tuple<long, long, long>, std::vector<std::pair<const float*, int>>> buckets;
        int nextId = 0;
        // Gives each vertex a number, the same one for points that coincide. Points are sorted
        // into buckets 1e-6 wide, but two close points can round to different buckets: 0.1234994
        // goes to 123499 and 0.1234996 to 123500. So the 27 buckets around a point are searched
        // before a new number is given.
        auto idOf = [&](const SurfaceVertex& v) {
            const long b[3] = {std::lround(v.point[0] * 1e6), std::lround(v.point[1] * 1e6),
                               std::lround(v.point[2] * 1e6)};
            for (long dx = -1; dx <= 1; ++dx)
                for (long dy = -1; dy <= 1; ++dy)
                    for (long dz = -1; dz <= 1; ++dz) {
                        const auto it = buckets.find({b[0] + dx, b[1] + dy, b[2] + dz});
                        if (it == buckets.end())
                            continue;
                        for (const auto& [p, id] : it->second)
                            if (std::fabs(p[0] - v.point[0]) <= 1e-6f && std::fabs(p[1] - v.point[1]) <= 1e-6f &&
                                std::fabs(p[2] - v.point[2]) <= 1e-6f)
                                return id;
                    }
            // Keeps a pointer into the mesh, not a copy, so the mesh must not change while the
            // buckets are in use.
            buckets[{b[0], b[1], b[2]}].push_back({v.point, nextId});
            return nextId++;
        };
        // Counts how often the triangles run along each edge in each direction, by vertex number.
        std::map<std::pair<int, int>, int> directed;
        int inward = 0, degenerate = 0;
        for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
            const SurfaceVertex* v = &mesh.vertices[3 * t];
            const int a = idOf(v[0]), b = idOf(v[1]), c = idOf(v[2]);
            // A triangle with two merged corners would add an edge from a vertex to itself and
            // upset the edge count, so it is counted apart and expected not to occur.
            if (a == b || b == c || a == c) {
                ++degenerate;
                continue;
            }
            ++directed[{a, b}];
            ++directed[{b, c}];
            ++directed[{c, a}];
            for (int k = 0; k < 3; ++k) {
                double radial = 0.0;
                // Dot product of the normal with the direction from the centre to the point; a
                // negative value means the normal points towards the centre, where the field is
                // lower.
                for (int q = 0; q < 3; ++q)
                    radial += v[k].normal[q] * (v[k].point[q] - 0.5);
                inward += radial < 0.0;
            }
        }
        EXPECT_EQ(degenerate, 0);
        EXPECT_EQ(inward, static_cast<int>(3 * mesh.triangleCount()));
        // Closed and consistently wound: every edge once in each direction.
        for (const auto& [edge, count] : directed) {
            // Neighbours (a, b, c) and (b, a, d) run along their shared edge as a-b and b-a, once
            // each. A count of 2 means one of them is wound the other way or too many triangles
            // meet there; a missing reverse edge means a hole.
            ASSERT_EQ(count, 1);
            ASSERT_EQ(directed.count({edge.second, edge.first}), 1u);
        }
    }
}
