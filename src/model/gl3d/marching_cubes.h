#pragma once

// Iso-surfaces of a scalar field, one grid cell at a time: marching cubes and
// marching tetrahedra (the cube split into six tetrahedra around its main
// diagonal). The cell routines are written once, as templates over
//
//   a host  - float sample(float x, float y, float z) const: the field;
//             optionally void surfaceColor(float rgb[3], const float point[3],
//             const float normal[3]) const, which colours every vertex
//             (alpha 0.6); optionally float gridSample(int i, int j, int k)
//             const, the field at a grid point of the grid walkers below,
//             which must equal sample() at that point's coordinates;
//             optionally const float* gridRow(int j, int k) const, the
//             gridSample values of grid points (0 .. cells, j, k), contiguous;
//   a sink  - void vertex(const float point[3], const float normal[3]) and,
//             for colouring hosts, void color(float r, float g, float b,
//             float a), called just before the vertex it colours.
//
// Every call is resolved at compile time, so the OpenGL sink of the surface
// views (marching_cubes_gl.h) turns straight into glColor4f / glNormal3f /
// glVertex3f calls, and SurfaceRecorder collects the same triangles for tests
// and benchmarks.
//
// A corner is inside when its value is <= the iso value (a NaN is outside).
// Triangles come out as three vertices each, one unit normal per vertex,
// pointing down the field (towards the inside).

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <concepts>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/thread_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// --- tables -------------------------------------------------------------------------------------

// Offset of each cube corner from the cell origin, in cell edges.
inline constexpr int8_t cubeVertexOffset[8][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
};

// The two corners of each of the twelve cube edges, and the unit vector from
// the first to the second.
inline constexpr int8_t cubeEdgeConnection[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};
inline constexpr int8_t cubeEdgeDirection[12][3] = {
    {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0},
    {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1},
};

// Bit e of entry i is set when the corners of edge e lie on different sides
// in corner configuration i (bit v of i: corner v inside).
extern const uint16_t cubeEdgeFlags[256];
// Row i: the triangles of configuration i as triples of edge numbers (at most
// five), -1 after the last.
extern const int8_t triangleConnectionTable[256][16];

// The six tetrahedra of a cube, all sharing the diagonal from corner 0 to 6.
inline constexpr int8_t tetrahedraInCube[6][4] = {
    {0, 5, 1, 6}, {0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6},
};
inline constexpr int8_t tetrahedronEdgeConnection[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
inline constexpr uint8_t tetrahedronEdgeFlags[16] = {
    0x00, 0x0D, 0x13, 0x1E, 0x26, 0x2B, 0x35, 0x38, 0x38, 0x35, 0x2B, 0x26, 0x1E, 0x13, 0x0D, 0x00,
};
inline constexpr int8_t tetrahedronTriangles[16][7] = {
    {-1, -1, -1, -1, -1, -1, -1}, {0, 3, 2, -1, -1, -1, -1}, {0, 1, 4, -1, -1, -1, -1},
    {1, 4, 2, 2, 4, 3, -1},       {1, 2, 5, -1, -1, -1, -1}, {0, 3, 5, 0, 5, 1, -1},
    {0, 2, 5, 0, 5, 4, -1},       {5, 4, 3, -1, -1, -1, -1}, {3, 4, 5, -1, -1, -1, -1},
    {4, 5, 0, 5, 2, 0, -1},       {1, 5, 0, 5, 3, 0, -1},    {5, 2, 1, -1, -1, -1, -1},
    {3, 4, 2, 2, 4, 1, -1},       {4, 1, 0, -1, -1, -1, -1}, {2, 3, 0, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1},
};

// --- host and sink ------------------------------------------------------------------------------

template <class Host>
concept ColouringSurfaceHost = requires(const Host& host, float* rgb, const float* p) {
    host.surfaceColor(rgb, p, p);
};
template <class Host>
concept GridSamplingHost = requires(const Host& host, int i) {
    { host.gridSample(i, i, i) } -> std::convertible_to<float>;
};
template <class Host>
concept GridRowHost = requires(const Host& host, int i) {
    { host.gridRow(i, i) } -> std::convertible_to<const float*>;
};

// One emitted vertex.
struct SurfaceVertex {
    float point[3];
    float normal[3];
};

// Vertices kept in fixed-size blocks, so growing never copies (or touches
// again) what is already stored, and a whole list moves onto the end of
// another by handing over its blocks (append). A block holds whole
// triangles: the three vertices of a triangle are always adjacent in memory.
// Blocks are 2 MiB, aligned so that the system may back them with huge pages
// (a long recording then costs a page fault per block, not per 4 KiB).
class SurfaceVertexList {
    struct Block;

public:
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const SurfaceVertex& operator[](std::size_t i) const
    {
        // Blocks are full except where a list was appended: find the block
        // by its first index.
        const auto b = std::upper_bound(blocks.begin(), blocks.end(), i,
                                        [](std::size_t n, const Block& block) { return n < block.first; });
        return b[-1].data.get()[i - b[-1].first];
    }
    void push_back(const SurfaceVertex& v)
    {
        if (blocks.empty() || blocks.back().fill == kBlock)
            blocks.push_back(Block{BlockPtr(allocateBlock()), count, 0});
        Block& block = blocks.back();
        block.data.get()[block.fill++] = v;
        ++count;
    }
    // Moves every vertex of other, in order, onto the end of this list
    // without copying them; other is left empty.
    void append(SurfaceVertexList&& other)
    {
        blocks.reserve(blocks.size() + other.blocks.size());
        for (Block& block : other.blocks) {
            block.first = count;
            count += block.fill;
            blocks.push_back(std::move(block));
        }
        other.blocks.clear();
        other.count = 0;
    }

    class const_iterator {
    public:
        const_iterator(const Block* block, std::size_t i) : block(block), i(i) {}
        const SurfaceVertex& operator*() const { return block->data.get()[i]; }
        const_iterator& operator++()
        {
            if (++i == block->fill) {
                ++block;
                i = 0;
            }
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return block != other.block || i != other.i; }

    private:
        const Block* block;
        std::size_t i;
    };
    const_iterator begin() const { return const_iterator(blocks.data(), 0); }
    const_iterator end() const { return const_iterator(blocks.data() + blocks.size(), 0); }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
    static constexpr std::size_t kBlock = kBlockBytes / sizeof(SurfaceVertex) / 3 * 3;
    struct BlockFree {
        void operator()(SurfaceVertex* block) const;
    };
    using BlockPtr = std::unique_ptr<SurfaceVertex, BlockFree>;
    // Vertices first .. first + fill - 1 of the list; blocks are never
    // empty.
    struct Block {
        BlockPtr data;
        std::size_t first, fill;
    };
    // Throws std::bad_alloc.
    static SurfaceVertex* allocateBlock();

    std::vector<Block> blocks;
    std::size_t count = 0;
};

// A sink that keeps every emitted vertex (three per triangle, in order) and,
// for colouring hosts, every colour.
struct SurfaceRecorder {
    SurfaceVertexList vertices;
    std::vector<std::array<float, 4>> colors;

    void color(float r, float g, float b, float a) { colors.push_back({r, g, b, a}); }
    void vertex(const float p[3], const float n[3])
    {
        vertices.push_back(SurfaceVertex{{p[0], p[1], p[2]}, {n[0], n[1], n[2]}});
    }
    std::size_t triangleCount() const { return vertices.size() / 3; }
    // Moves everything other recorded onto the end of this recording.
    void append(SurfaceRecorder&& other)
    {
        vertices.append(std::move(other.vertices));
        colors.insert(colors.end(), other.colors.begin(), other.colors.end());
        other.colors.clear();
    }
};

// --- the cell algorithm -------------------------------------------------------------------------

// Fraction along an edge, from the corner holding value1 towards the one
// holding value2, where the field reaches isoValue; the midpoint when both
// ends are equal. Not clamped: it is asked only about cut edges.
inline float isoEdgeOffset(float value1, float value2, float isoValue)
{
    const float d = value2 - value1;
    if (d == 0.0f)
        return 0.5f;
    return (isoValue - value1) / d;
}

// Unit normal at (x, y, z) from central differences of the field, 0.01 either
// side on each axis (six samples, x then y then z), pointing towards lower
// values; the zero vector where the differences vanish.
template <class Host>
void surfaceNormal(const Host& host, float normal[3], float x, float y, float z)
{
    constexpr double h = 0.01;
    const float nx = host.sample(static_cast<float>(x - h), y, z) - host.sample(static_cast<float>(x + h), y, z);
    const float ny = host.sample(x, static_cast<float>(y - h), z) - host.sample(x, static_cast<float>(y + h), z);
    const float nz = host.sample(x, y, static_cast<float>(z - h)) - host.sample(x, y, static_cast<float>(z + h));
    normal[0] = nx;
    normal[1] = ny;
    normal[2] = nz;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length != 0.0f) {
        const float scale = 1.0f / length;
        normal[0] *= scale;
        normal[1] *= scale;
        normal[2] *= scale;
    }
}

namespace iso_detail {

template <class Host, class Sink>
inline void emitVertex(const Host& host, Sink& sink, const float point[3], const float normal[3])
{
    if constexpr (ColouringSurfaceHost<Host>) {
        float rgb[3];
        host.surfaceColor(rgb, point, normal);
        sink.color(rgb[0], rgb[1], rgb[2], 0.6f);
    }
    sink.vertex(point, normal);
}

inline int cubeIndex(const float value[8], float isoValue)
{
    int index = 0;
    for (int v = 0; v < 8; ++v)
        if (value[v] <= isoValue)
            index |= 1 << v;
    return index;
}

// Marching cubes on a cell whose eight corner values are known.
template <class Host, class Sink>
void marchCubeCorners(const Host& host, Sink& sink, const float value[8], float x, float y, float z, float scale,
                      float isoValue)
{
    const int index = cubeIndex(value, isoValue);
    const int flags = cubeEdgeFlags[index];
    if (flags == 0)
        return;
    const float origin[3] = {x, y, z};
    float point[12][3];
    float normal[12][3];
    for (int e = 0; e < 12; ++e) {
        if (!(flags & (1 << e)))
            continue;
        const int c0 = cubeEdgeConnection[e][0];
        const float t = isoEdgeOffset(value[c0], value[cubeEdgeConnection[e][1]], isoValue);
        for (int k = 0; k < 3; ++k)
            point[e][k] = origin[k] + (cubeVertexOffset[c0][k] + t * cubeEdgeDirection[e][k]) * scale;
        surfaceNormal(host, normal[e], point[e][0], point[e][1], point[e][2]);
    }
    const int8_t* row = triangleConnectionTable[index];
    for (int n = 0; n < 5 && row[3 * n] >= 0; ++n)
        for (int j = 3 * n; j < 3 * n + 3; ++j)
            emitVertex(host, sink, point[row[j]], normal[row[j]]);
}

// The six tetrahedra of a cell whose corner positions and values are known.
template <class Host, class Sink>
void marchTetrahedraCorners(const Host& host, Sink& sink, const float position[8][3], const float value[8],
                            float isoValue);

} // namespace iso_detail

// Polygonises one tetrahedron (corners and values in table order).
template <class Host, class Sink>
void marchTetrahedron(const Host& host, Sink& sink, const float position[4][3], const float value[4], float isoValue)
{
    int index = 0;
    for (int v = 0; v < 4; ++v)
        if (value[v] <= isoValue)
            index |= 1 << v;
    const int flags = tetrahedronEdgeFlags[index];
    if (flags == 0)
        return;
    float point[6][3];
    float normal[6][3];
    for (int e = 0; e < 6; ++e) {
        if (!(flags & (1 << e)))
            continue;
        const int c0 = tetrahedronEdgeConnection[e][0];
        const int c1 = tetrahedronEdgeConnection[e][1];
        const float t = isoEdgeOffset(value[c0], value[c1], isoValue);
        const float rest = static_cast<float>(1.0 - static_cast<double>(t));
        for (int k = 0; k < 3; ++k)
            point[e][k] = rest * position[c0][k] + t * position[c1][k];
        surfaceNormal(host, normal[e], point[e][0], point[e][1], point[e][2]);
    }
    const int8_t* row = tetrahedronTriangles[index];
    for (int n = 0; n < 2 && row[3 * n] >= 0; ++n)
        for (int j = 3 * n; j < 3 * n + 3; ++j)
            iso_detail::emitVertex(host, sink, point[row[j]], normal[row[j]]);
}

template <class Host, class Sink>
void iso_detail::marchTetrahedraCorners(const Host& host, Sink& sink, const float position[8][3],
                                        const float value[8], float isoValue)
{
    for (int t = 0; t < 6; ++t) {
        float p[4][3];
        float v[4];
        for (int c = 0; c < 4; ++c) {
            const int corner = tetrahedraInCube[t][c];
            for (int k = 0; k < 3; ++k)
                p[c][k] = position[corner][k];
            v[c] = value[corner];
        }
        marchTetrahedron(host, sink, p, v, isoValue);
    }
}

// Marching cubes on the cube with lowest corner (x, y, z) and edge scale: the
// eight corners are sampled in corner order, then every cut edge gets its
// point and normal, then the triangles of the configuration are emitted.
template <class Host, class Sink>
void marchCube(const Host& host, Sink& sink, float x, float y, float z, float scale, float isoValue)
{
    float value[8];
    for (int v = 0; v < 8; ++v)
        value[v] = host.sample(x + cubeVertexOffset[v][0] * scale, y + cubeVertexOffset[v][1] * scale,
                               z + cubeVertexOffset[v][2] * scale);
    iso_detail::marchCubeCorners(host, sink, value, x, y, z, scale, isoValue);
}

// The same cube as six tetrahedra (at most twelve triangles); the eight
// corner samples serve all six.
template <class Host, class Sink>
void marchTetrahedra(const Host& host, Sink& sink, float x, float y, float z, float scale, float isoValue)
{
    float position[8][3];
    float value[8];
    for (int v = 0; v < 8; ++v) {
        position[v][0] = x + cubeVertexOffset[v][0] * scale;
        position[v][1] = y + cubeVertexOffset[v][1] * scale;
        position[v][2] = z + cubeVertexOffset[v][2] * scale;
        value[v] = host.sample(position[v][0], position[v][1], position[v][2]);
    }
    iso_detail::marchTetrahedraCorners(host, sink, position, value, isoValue);
}

// --- whole grids --------------------------------------------------------------------------------

// A block of cubic cells: cell (i, j, k) has its lowest corner at
// origin + (i, j, k) x cellSize, each product taken in single precision.
struct IsoGrid {
    int cells[3] = {0, 0, 0};
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float cellSize = 0.0f;

    float coordinate(int axis, int index) const { return origin[axis] + static_cast<float>(index) * cellSize; }
    bool empty() const { return cells[0] <= 0 || cells[1] <= 0 || cells[2] <= 0; }
};

enum class IsoCellMethod { Cubes, Tetrahedra };

// Every cell of the grid, z outermost and x innermost, each one sampling its
// own corners: the plain loop over the cell routine.
template <class Host, class Sink>
void marchGridPerCell(const Host& host, Sink& sink, const IsoGrid& grid, float isoValue,
                      IsoCellMethod method = IsoCellMethod::Cubes)
{
    if (grid.empty())
        return;
    for (int k = 0; k < grid.cells[2]; ++k)
        for (int j = 0; j < grid.cells[1]; ++j)
            for (int i = 0; i < grid.cells[0]; ++i) {
                const float x = grid.coordinate(0, i), y = grid.coordinate(1, j), z = grid.coordinate(2, k);
                if (method == IsoCellMethod::Cubes)
                    marchCube(host, sink, x, y, z, grid.cellSize, isoValue);
                else
                    marchTetrahedra(host, sink, x, y, z, grid.cellSize, isoValue);
            }
}

namespace iso_detail {

// out[i] = 1 where value[i] <= iso, else 0 (NaN included).
inline void classifyRow(const float* __restrict value, int count, float iso, uint8_t* __restrict out)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 level = _mm_set1_ps(iso);
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_castps_si128(_mm_cmple_ps(_mm_loadu_ps(value + i), level));
        const __m128i b = _mm_castps_si128(_mm_cmple_ps(_mm_loadu_ps(value + i + 4), level));
        const __m128i c = _mm_castps_si128(_mm_cmple_ps(_mm_loadu_ps(value + i + 8), level));
        const __m128i d = _mm_castps_si128(_mm_cmple_ps(_mm_loadu_ps(value + i + 12), level));
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(bytes, one));
    }
#endif
    for (; i < count; ++i)
        out[i] = value[i] <= iso ? 1 : 0;
}

// Calls f(i) for every i < count where a[i] != b[i], in ascending order;
// the bytes are 0 or 1, so eight of them are compared at a time.
template <class F>
inline void forEachDifference(const uint8_t* a, const uint8_t* b, int count, F&& f)
{
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= count; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            for (uint64_t d = x ^ y; d != 0; d &= d - 1)
                f(i + std::countr_zero(d) / 8);
        }
    }
    for (; i < count; ++i)
        if (a[i] != b[i])
            f(i);
}

// Calls f(i) for every i < count where code[i] is neither 0 nor 255 (a
// cell the surface passes through), in ascending order, eight codes at a
// time.
template <class F>
inline void forEachCutCell(const uint8_t* code, int count, F&& f)
{
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        for (; i + 8 <= count; i += 8) {
            uint64_t x;
            std::memcpy(&x, code + i, 8);
            // High bit of each byte: set exactly where the byte is 0 (no
            // borrow between bytes), then the same for 255.
            const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
            const uint64_t full = ~(((~x & kLow7) + kLow7) | ~x | kLow7);
            for (uint64_t cut = ~(zero | full | kLow7); cut != 0; cut &= cut - 1)
                f(i + std::countr_zero(cut) / 8);
        }
    }
    for (; i < count; ++i)
        if (code[i] != 0 && code[i] != 255)
            f(i);
}

// The plane-sized arrays of a walk (see GridWalker). Each thread keeps its
// own from one walk to the next: a walk of a grid no wider than the last
// one allocates nothing and clears nothing (the walker writes every slot
// before reading it), where fresh arrays cost their clearing and, being
// large, fresh pages from the system and their unmapping afterwards, which
// stalls every thread of the process.
struct WalkerPlanes {
    std::vector<float> values[3];
    std::vector<uint8_t> inside[3];
    std::vector<uint8_t> faceCodes[3];
    std::vector<uint8_t> cellCodes;
    std::vector<int32_t> xEdges[2], yEdges[2], zEdges;
    std::vector<SurfaceVertex> planeVertices[2], layerVertices;

    std::size_t capacityBytes() const
    {
        std::size_t bytes = cellCodes.capacity() + zEdges.capacity() * sizeof(int32_t)
                            + layerVertices.capacity() * sizeof(SurfaceVertex);
        for (int p = 0; p < 3; ++p)
            bytes += values[p].capacity() * sizeof(float) + inside[p].capacity() + faceCodes[p].capacity();
        for (int p = 0; p < 2; ++p)
            bytes += (xEdges[p].capacity() + yEdges[p].capacity()) * sizeof(int32_t)
                     + planeVertices[p].capacity() * sizeof(SurfaceVertex);
        return bytes;
    }
};

// This thread's kept WalkerPlanes for the length of one walk, or a fresh
// set when they are already in use further up the stack. Planes beyond
// kKeptBytes (the walk of a very wide grid) are given back afterwards.
class WalkerPlanesLease {
public:
    WalkerPlanesLease()
    {
        Kept& kept = threadKept();
        if (kept.inUse) {
            own = std::make_unique<WalkerPlanes>();
            planes = own.get();
        } else {
            kept.inUse = true;
            planes = &kept.planes;
        }
    }
    ~WalkerPlanesLease()
    {
        if (own)
            return;
        Kept& kept = threadKept();
        if (kept.planes.capacityBytes() > kKeptBytes)
            kept.planes = WalkerPlanes();
        kept.inUse = false;
    }
    WalkerPlanesLease(const WalkerPlanesLease&) = delete;
    WalkerPlanesLease& operator=(const WalkerPlanesLease&) = delete;

    WalkerPlanes& get() { return *planes; }
    // Frees the arrays now (after running out of memory).
    void release() { *planes = WalkerPlanes(); }

private:
    static constexpr std::size_t kKeptBytes = std::size_t{8} << 20;
    struct Kept {
        WalkerPlanes planes;
        bool inUse = false;
    };
    static Kept& threadKept()
    {
        thread_local Kept kept;
        return kept;
    }

    WalkerPlanes* planes = nullptr;
    std::unique_ptr<WalkerPlanes> own;
};

// The walker behind marchGrid. It keeps the inside bits of three grid
// planes, packed per cell face, and the values of those planes unless the
// host can give a grid point's value itself. For marching cubes it computes the point
// and normal of every cut grid edge once, plane by plane in memory order
// before the cells of a layer are visited, for the up to four cells that
// share the edge.
template <class Host, class Sink>
class GridWalker {
    static constexpr bool kCacheValues = !GridSamplingHost<Host>;

public:
    // Sizes every plane-sized array in planes (std::bad_alloc when they do
    // not fit).
    GridWalker(const Host& host, Sink& sink, const IsoGrid& grid, float isoValue, IsoCellMethod method,
               WalkerPlanes& planes)
        : host(host), sink(sink), grid(grid), iso(isoValue), cubes(method == IsoCellMethod::Cubes),
          nx(grid.cells[0]), ny(grid.cells[1]), nz(grid.cells[2]), rowPoints(static_cast<std::size_t>(nx) + 1),
          planePoints(rowPoints * (static_cast<std::size_t>(ny) + 1)), values(planes.values),
          inside(planes.inside), faceCodes(planes.faceCodes), cellCodes(planes.cellCodes), xEdges(planes.xEdges),
          yEdges(planes.yEdges), zEdges(planes.zEdges), planeVertices(planes.planeVertices),
          layerVertices(planes.layerVertices)
    {
        for (int p = 0; p < 3; ++p) {
            if (kCacheValues)
                values[p].resize(planePoints);
            inside[p].resize(planePoints);
            faceCodes[p].resize(static_cast<std::size_t>(nx) * ny);
        }
        for (int p = 0; p < 2 && cubes; ++p) {
            xEdges[p].resize(planePoints);
            yEdges[p].resize(planePoints);
        }
        cellCodes.resize(static_cast<std::size_t>(nx) * ny);
        if (cubes)
            zEdges.resize(planePoints);
    }

    // The cell layers [kBegin, kEnd) (all of them by default). A slab
    // computes its own boundary planes, from the same grid points, so
    // consecutive slabs emit exactly what one walk over both emits.
    void run(int kBegin = 0, int kEnd = -1)
    {
        if (kEnd < 0 || kEnd > nz)
            kEnd = nz;
        if (kBegin >= kEnd)
            return;
        // Planes are sampled one ahead of the edges that need them: the
        // normals of a plane's edges look into both neighbouring planes,
        // which are then fresh in the cache.
        samplePlane(kBegin);
        samplePlane(kBegin + 1);
        if (cubes)
            cutPlaneEdges(kBegin);
        for (int k = kBegin; k < kEnd; ++k) {
            if (k + 2 <= kEnd)
                samplePlane(k + 2);
            if (cubes) {
                cutPlaneEdges(k + 1);
                cutLayerEdges(k);
            }
            // Cell configurations of the layer: bottom face bits, top face
            // bits shifted up by four (bytes of at most 15 each, so eight
            // cells combine in one 64-bit word).
            const uint8_t* bottom = faceCodes[k % 3].data();
            const uint8_t* top = faceCodes[(k + 1) % 3].data();
            uint8_t* code = cellCodes.data();
            const std::size_t cells = cellCodes.size();
            std::size_t n = 0;
            for (; n + 8 <= cells; n += 8) {
                uint64_t b, t;
                std::memcpy(&b, bottom + n, 8);
                std::memcpy(&t, top + n, 8);
                const uint64_t c = b | (t << 4);
                std::memcpy(code + n, &c, 8);
            }
            for (; n < cells; ++n)
                code[n] = static_cast<uint8_t>(bottom[n] | (top[n] << 4));

            for (int j = 0; j < ny; ++j) {
                const uint8_t* row = code + static_cast<std::size_t>(j) * nx;
                forEachCutCell(row, nx, [&](int i) {
                    if (cubes)
                        cubeCell(i, j, k, row[i]);
                    else
                        tetrahedraCell(i, j, k);
                });
            }
        }
    }

private:
    std::size_t at(int i, int j) const { return static_cast<std::size_t>(j) * rowPoints + i; }

    float pointValue(int i, int j, int z) const
    {
        if constexpr (kCacheValues)
            return values[z % 3][at(i, j)];
        else
            return host.gridSample(i, j, z);
    }

    // Inside bits (and values) of grid plane z; the face codes pack the four
    // inside bits of every cell face of the plane in cube-corner order.
    void samplePlane(int z)
    {
        uint8_t* __restrict in = inside[z % 3].data();
        if constexpr (kCacheValues) {
            float* __restrict value = values[z % 3].data();
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i) {
                    const float v = host.sample(grid.coordinate(0, i), grid.coordinate(1, j), grid.coordinate(2, z));
                    value[at(i, j)] = v;
                    in[at(i, j)] = v <= iso ? 1 : 0;
                }
        } else if constexpr (GridRowHost<Host>) {
            for (int j = 0; j <= ny; ++j)
                classifyRow(host.gridRow(j, z), nx + 1, iso, in + at(0, j));
        } else {
            for (int j = 0; j <= ny; ++j) {
                uint8_t* __restrict row = in + at(0, j);
                for (int i = 0; i <= nx; ++i)
                    row[i] = host.gridSample(i, j, z) <= iso ? 1 : 0;
            }
        }
        uint8_t* __restrict code = faceCodes[z % 3].data();
        for (int j = 0; j < ny; ++j) {
            const uint8_t* lower = in + at(0, j);
            const uint8_t* upper = in + at(0, j + 1);
            uint8_t* out = code + static_cast<std::size_t>(j) * nx;
            int i = 0;
            // Bytes of 0 or 1: eight faces at a time in 64-bit words.
            for (; i + 8 <= nx; i += 8) {
                uint64_t l0, l1, u0, u1;
                std::memcpy(&l0, lower + i, 8);
                std::memcpy(&l1, lower + i + 1, 8);
                std::memcpy(&u0, upper + i, 8);
                std::memcpy(&u1, upper + i + 1, 8);
                const uint64_t c = l0 | (l1 << 1) | (u1 << 2) | (u0 << 3);
                std::memcpy(out + i, &c, 8);
            }
            for (; i < nx; ++i)
                out[i] = static_cast<uint8_t>(lower[i] | (lower[i + 1] << 1) | (upper[i + 1] << 2) | (upper[i] << 3));
        }
    }

    // Point and normal of the cut edge from grid point (i, j, z) one step
    // along axis, computed from its lower end; its index in pool.
    int32_t computeEdge(std::vector<SurfaceVertex>& pool, int axis, int i, int j, int z)
    {
        const float v0 = pointValue(i, j, z);
        const float v1 = pointValue(i + (axis == 0), j + (axis == 1), z + (axis == 2));
        const float t = isoEdgeOffset(v0, v1, iso);
        SurfaceVertex vertex;
        vertex.point[0] = grid.coordinate(0, i);
        vertex.point[1] = grid.coordinate(1, j);
        vertex.point[2] = grid.coordinate(2, z);
        vertex.point[axis] += t * grid.cellSize;
        surfaceNormal(host, vertex.normal, vertex.point[0], vertex.point[1], vertex.point[2]);
        pool.push_back(vertex);
        return static_cast<int32_t>(pool.size() - 1);
    }

    // The cut x and y edges of grid plane z. Only cut edges are ever looked
    // up, so the slots of the others may hold anything.
    void cutPlaneEdges(int z)
    {
        const uint8_t* in = inside[z % 3].data();
        int32_t* xs = xEdges[z & 1].data();
        int32_t* ys = yEdges[z & 1].data();
        std::vector<SurfaceVertex>& pool = planeVertices[z & 1];
        pool.clear();
        for (int j = 0; j <= ny; ++j) {
            const uint8_t* row = in + at(0, j);
            forEachDifference(row, row + 1, nx, [&](int i) { xs[at(i, j)] = computeEdge(pool, 0, i, j, z); });
            if (j < ny)
                forEachDifference(row, row + rowPoints, nx + 1,
                                  [&](int i) { ys[at(i, j)] = computeEdge(pool, 1, i, j, z); });
        }
    }

    // The cut z edges between grid planes k and k + 1.
    void cutLayerEdges(int k)
    {
        const uint8_t* lower = inside[k % 3].data();
        const uint8_t* upper = inside[(k + 1) % 3].data();
        layerVertices.clear();
        for (int j = 0; j <= ny; ++j)
            forEachDifference(lower + at(0, j), upper + at(0, j), nx + 1,
                              [&](int i) { zEdges[at(i, j)] = computeEdge(layerVertices, 2, i, j, k); });
    }

    void cubeCell(int i, int j, int k, int index)
    {
        // Cube edge e is the grid edge along kEdgeAxis[e] from the cell's
        // corner 0 moved by (kEdgeDi, kEdgeDj) in the bottom or top plane.
        static constexpr int8_t kEdgeAxis[12] = {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2};
        static constexpr int8_t kEdgeDi[12] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0};
        static constexpr int8_t kEdgeDj[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1};
        static constexpr int8_t kEdgeTop[12] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
        const int flags = cubeEdgeFlags[index];
        const SurfaceVertex* edge[12];
        for (int e = 0; e < 12; ++e) {
            if (!(flags & (1 << e)))
                continue;
            const std::size_t n = at(i + kEdgeDi[e], j + kEdgeDj[e]);
            const int plane = (k + kEdgeTop[e]) & 1;
            edge[e] = kEdgeAxis[e] == 0   ? &planeVertices[plane][xEdges[plane][n]]
                      : kEdgeAxis[e] == 1 ? &planeVertices[plane][yEdges[plane][n]]
                                          : &layerVertices[zEdges[n]];
        }
        const int8_t* row = triangleConnectionTable[index];
        for (int n = 0; n < 5 && row[3 * n] >= 0; ++n)
            for (int c = 3 * n; c < 3 * n + 3; ++c)
                emitVertex(host, sink, edge[row[c]]->point, edge[row[c]]->normal);
    }

    void tetrahedraCell(int i, int j, int k)
    {
        const float x = grid.coordinate(0, i), y = grid.coordinate(1, j), z = grid.coordinate(2, k);
        const float scale = grid.cellSize;
        float position[8][3];
        float value[8];
        for (int v = 0; v < 8; ++v) {
            position[v][0] = x + cubeVertexOffset[v][0] * scale;
            position[v][1] = y + cubeVertexOffset[v][1] * scale;
            position[v][2] = z + cubeVertexOffset[v][2] * scale;
            value[v] = pointValue(i + cubeVertexOffset[v][0], j + cubeVertexOffset[v][1], k + cubeVertexOffset[v][2]);
        }
        marchTetrahedraCorners(host, sink, position, value, iso);
    }

    const Host& host;
    Sink& sink;
    const IsoGrid& grid;
    const float iso;
    const bool cubes;
    const int nx, ny, nz;
    const std::size_t rowPoints, planePoints;
    // Three grid planes (z % 3): a layer's two and the next.
    std::vector<float> (&values)[3];
    std::vector<uint8_t> (&inside)[3];
    std::vector<uint8_t> (&faceCodes)[3];
    std::vector<uint8_t>& cellCodes;
    // The cut edge from each grid point, as an index into the vertices of
    // its plane (along x and y, two planes) or of the current layer (along
    // z). The vectors are cleared, not freed, as planes and layers move on.
    std::vector<int32_t> (&xEdges)[2], (&yEdges)[2], &zEdges;
    std::vector<SurfaceVertex> (&planeVertices)[2], &layerVertices;
};

} // namespace iso_detail

namespace iso_detail {

// The output of one slab, kept for replay into the real sink in slab order
// (a sink such as the OpenGL one may only be fed from the calling thread).
// Vertices go into fixed-size blocks: growing never copies, and fresh pages
// are faulted in a block at a time.
template <bool kColours>
struct SlabBuffer {
    SurfaceVertexList vertices;
    std::vector<std::array<float, 4>> colors;

    void color(float r, float g, float b, float a) { colors.push_back({r, g, b, a}); }
    void vertex(const float p[3], const float n[3])
    {
        vertices.push_back(SurfaceVertex{{p[0], p[1], p[2]}, {n[0], n[1], n[2]}});
    }
    template <class Sink>
    void replay(Sink& sink) const
    {
        std::size_t i = 0;
        for (const SurfaceVertex& v : vertices) {
            if constexpr (kColours)
                sink.color(colors[i][0], colors[i][1], colors[i][2], colors[i][3]);
            sink.vertex(v.point, v.normal);
            ++i;
        }
    }
};

// Grids of fewer cells than this are walked on the calling thread: handing
// out slabs costs more than it saves.
inline constexpr int64_t kSlabbedGridCells = 64 * 64 * 32;

// Marching cubes on the pool's threads: the layers cut into slabs, each
// walked into its own buffer, the buffers replayed in slab order. False
// (nothing emitted) when a slab's planes do not fit in memory, or when
// waiting() (see ThreadPool::parallelFor) stopped the walk.
template <class Host, class Sink>
bool marchGridInSlabs(const Host& host, Sink& sink, const IsoGrid& grid, float isoValue, IsoCellMethod method,
                      const std::function<bool(double)>& waiting, bool& stopped)
{
    // A recording sink takes the slabs' vertex blocks as they are; any
    // other sink is fed a copy of every vertex.
    constexpr bool kSplice = std::is_same_v<Sink, SurfaceRecorder>;
    using Buffer = std::conditional_t<kSplice, SurfaceRecorder, SlabBuffer<ColouringSurfaceHost<Host>>>;
    ThreadPool& pool = ThreadPool::shared();
    const int nz = grid.cells[2];
    // Two slabs a thread even out slabs of different surface area; more
    // would cost each its own plane arrays.
    const int slabs = std::min(nz, 2 * pool.threadCount());
    std::vector<Buffer> buffers(static_cast<std::size_t>(slabs));
    std::atomic<bool> outOfMemory{false};
    std::atomic<int> slabsDone{0};
    auto walkSlab = [&](int64_t begin, int64_t end) {
        for (int64_t s = begin; s < end; ++s) {
            const int kBegin = static_cast<int>(s * nz / slabs), kEnd = static_cast<int>((s + 1) * nz / slabs);
            WalkerPlanesLease planes;
            try {
                GridWalker<Host, Buffer> walker(host, buffers[static_cast<std::size_t>(s)], grid, isoValue, method,
                                                planes.get());
                walker.run(kBegin, kEnd);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                buffers[static_cast<std::size_t>(s)] = Buffer();
                planes.release();
            }
            ++slabsDone;
        }
    };
    std::function<bool()> poll;
    if (waiting)
        poll = [&] { return waiting(static_cast<double>(slabsDone.load()) / slabs); };
    stopped = !pool.parallelFor(slabs, 1, walkSlab, poll, 100);
    if (stopped || outOfMemory)
        return false;
    for (Buffer& buffer : buffers) {
        if constexpr (kSplice) {
            sink.append(std::move(buffer));
        } else {
            buffer.replay(sink);
            buffer = Buffer(); // give the memory back as the replay moves on
        }
    }
    return true;
}

} // namespace iso_detail

// Every cell of the grid in the order of marchGridPerCell, with the same
// triangles in the same order, but each grid point sampled once (through
// gridSample when the host has it) and, for marching cubes, each cut grid
// edge's point and normal computed once. A shared edge point is computed from
// the edge's lower end, so it may differ from the per-cell one in the last
// bits.
//
// Large grids are walked in slabs of layers on the program's thread pool
// (the host's const functions must then be safe to call from several
// threads); the sink still receives every vertex on the calling thread, in
// the same order. With waiting, the calling thread calls waiting(fraction
// done) about every 100 ms while the slabs are walked; when it returns false
// the walk stops, nothing is emitted and marchGrid returns false.
template <class Host, class Sink>
bool marchGrid(const Host& host, Sink& sink, const IsoGrid& grid, float isoValue,
               IsoCellMethod method = IsoCellMethod::Cubes, const std::function<bool(double)>& waiting = {})
{
    if (grid.empty())
        return true;
    const int64_t cells = static_cast<int64_t>(grid.cells[0]) * grid.cells[1] * grid.cells[2];
    if (cells >= iso_detail::kSlabbedGridCells && grid.cells[2] >= 2 && !ThreadPool::shared().onWorkerThread()
        && (ThreadPool::shared().threadCount() > 1 || waiting)) {
        bool stopped = false;
        if (iso_detail::marchGridInSlabs(host, sink, grid, isoValue, method, waiting, stopped))
            return true;
        if (stopped)
            return false;
        // Out of memory in a slab: one walk (or cell by cell) below.
    }
    iso_detail::WalkerPlanesLease planes;
    std::optional<iso_detail::GridWalker<Host, Sink>> walker;
    try {
        walker.emplace(host, sink, grid, isoValue, method, planes.get());
    } catch (const std::bad_alloc&) {
        // A grid too wide for its planes in memory still gets its surface,
        // cell by cell.
        planes.release();
        marchGridPerCell(host, sink, grid, isoValue, method);
        return true;
    }
    walker->run();
    return true;
}
