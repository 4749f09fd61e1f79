#include "model/crystal/display_depth_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/crystal/atom_site.h"

namespace {

struct SortScratch {
    std::vector<float> keys;
    std::vector<uint64_t> pairs;
    std::vector<uint64_t> spare;
    std::vector<uint32_t> destination; // where each record goes
    // Records waiting for a later slot; their polyhedra are kept apart so
    // that the buffer never owns one.
    std::vector<DisplayAtom> waiting;
    std::vector<TCoordinationShape*> waitingShapes;
};

// The most records the moving window holds (about 5 MB); lists that move
// records farther go cycle by cycle instead.
constexpr uint32_t kMaxWindow = 1u << 15;

SortScratch& scratch()
{
    thread_local SortScratch buffers;
    return buffers;
}

// The bits of a float as an unsigned number of the same order (-0 and +0
// alike, so that they stay equal).
inline uint32_t orderedBits(float key)
{
    key += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Copies every field of a record except the polyhedron pointer, which the
// callers move themselves. Written out (rather than through the records'
// assignment operators) so that the copy inlines: rotating a large view
// moves every record of the list on every mouse move.
static_assert(sizeof(AtomSite) == 120 && sizeof(DisplayAtom) == 192,
              "a field was added to the atom records: copy it in copyRecordFields");
inline void copyRecordFields(DisplayAtom& d, const DisplayAtom& s)
{
    AtomSite& a = d.atom;
    const AtomSite& b = s.atom;
    a.symbol = b.symbol;
    std::memcpy(a.labelSuffix, b.labelSuffix, sizeof a.labelSuffix);
    a.atomicNumber = b.atomicNumber;
    a.typeIndex = b.typeIndex;
    a.siteTag = b.siteTag;
    a.x = b.x;
    a.y = b.y;
    a.z = b.z;
    a.B = b.B;
    a.displacementGiven = b.displacementGiven;
    std::memcpy(a.coordinateUncertainty, b.coordinateUncertainty, sizeof a.coordinateUncertainty);
    a.occupancyUncertainty = b.occupancyUncertainty;
    a.displacementUncertainty = b.displacementUncertainty;
    a.displacementGivenAsB = b.displacementGivenAsB;
    a.occupancy = b.occupancy;
    a.radius = b.radius;
    a.color = b.color;
    a.state = b.state;
    a.opacity = b.opacity;
    a.basisIndex = b.basisIndex;
    d.screenX = s.screenX;
    d.screenY = s.screenY;
    d.screenZ = s.screenZ;
    d.viewX = s.viewX;
    d.viewY = s.viewY;
    d.viewZ = s.viewZ;
    d.pixelRadius = s.pixelRadius;
    d.cellAtomIndex = s.cellAtomIndex;
    d.owner = s.owner;
    d.state = s.state;
}

// Moves a record into another slot, its polyhedron with it. The source
// keeps a stale copy of the pointer until it is overwritten or cleared.
inline void moveRecord(DisplayAtom& destination, const DisplayAtom& source)
{
    copyRecordFields(destination, source);
    destination.atom.shape = source.atom.shape;
}

// Stable LSD radix sort of (key << 32 | index) values on their upper 32 bits,
// in three passes of 11, 11 and 10 bits; a pass in which every value has the
// same digit is skipped.
void radixSortPairs(std::vector<uint64_t>& values, std::vector<uint64_t>& spare)
{
    const size_t n = values.size();
    constexpr int kShifts[3] = {32, 43, 54};
    constexpr uint32_t kMasks[3] = {0x7FF, 0x7FF, 0x3FF};
    uint32_t counts[3 * 2048] = {};
    for (uint64_t v : values)
        for (int p = 0; p < 3; ++p)
            ++counts[p * 2048 + ((v >> kShifts[p]) & kMasks[p])];
    spare.resize(n);
    uint64_t* from = values.data();
    uint64_t* to = spare.data();
    for (int p = 0; p < 3; ++p) {
        uint32_t* bucket = &counts[p * 2048];
        const uint64_t firstDigit = (from[0] >> kShifts[p]) & kMasks[p];
        if (bucket[firstDigit] == n)
            continue;
        uint32_t sum = 0;
        for (int d = 0; d < 2048; ++d) {
            const uint32_t c = bucket[d];
            bucket[d] = sum;
            sum += c;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint64_t v = from[i];
            to[bucket[(v >> kShifts[p]) & kMasks[p]]++] = v;
        }
        std::swap(from, to);
    }
    if (from != values.data())
        values.swap(spare);
}

} // namespace

float* displaySortKeys(int count)
{
    std::vector<float>& keys = scratch().keys;
    if (count > 0 && keys.size() < size_t(count))
        keys.resize(size_t(count));
    return keys.data();
}

void sortDisplayAtomsByKeys(DisplayAtom* atoms, const float* keys, int count, DisplayAtom** current,
                            DisplayAtomFinisher finish, void* context)
{
    if (!atoms || !keys || count < 1)
        return;
    int i = 1;
    while (i < count && !(keys[i] < keys[i - 1]))
        ++i;
    if (i >= count) {
        // Already in order.
        if (finish)
            for (int k = 0; k < count; ++k)
                finish(atoms[k], context);
        return;
    }

    SortScratch& buffers = scratch();
    std::vector<uint64_t>& pairs = buffers.pairs;
    pairs.resize(size_t(count));
    for (int k = 0; k < count; ++k)
        pairs[k] = (uint64_t(orderedBits(keys[k])) << 32) | uint32_t(k);
    radixSortPairs(pairs, buffers.spare);

    // pairs[p] now names (in its low half) the record that belongs at p.
    std::vector<uint32_t>& destination = buffers.destination;
    destination.resize(size_t(count));
    uint32_t farthestBack = 0;
    for (int p = 0; p < count; ++p) {
        const uint32_t source = uint32_t(pairs[p]);
        destination[source] = uint32_t(p);
        if (source < uint32_t(p))
            farthestBack = std::max(farthestBack, uint32_t(p) - source);
    }
    const bool tracksCurrent = current && *current >= atoms && *current < atoms + count;
    DisplayAtom* newCurrent = tracksCurrent ? atoms + destination[size_t(*current - atoms)] : nullptr;

    if (farthestBack < kMaxWindow) {
        // After a small turn every record moves only a little: fill the
        // slots in order, parking each record that a later slot still needs
        // in a small ring (it is needed at most farthestBack slots later).
        uint32_t window = 1;
        while (window <= farthestBack)
            window <<= 1;
        const uint32_t mask = window - 1;
        if (buffers.waiting.size() < window) {
            buffers.waiting.resize(window);
            buffers.waitingShapes.resize(window);
        }
        DisplayAtom* waiting = buffers.waiting.data();
        TCoordinationShape** waitingShapes = buffers.waitingShapes.data();
        for (uint32_t p = 0; p < uint32_t(count); ++p) {
            const uint32_t source = uint32_t(pairs[p]);
            if (source == p) {
                if (finish)
                    finish(atoms[p], context);
                continue;
            }
            if (destination[p] > p) {
                waitingShapes[p & mask] = atoms[p].atom.shape;
                copyRecordFields(waiting[p & mask], atoms[p]); // the ring never holds a polyhedron
            }
            if (source > p) {
                moveRecord(atoms[p], atoms[source]);
            } else {
                copyRecordFields(atoms[p], waiting[source & mask]);
                atoms[p].atom.shape = waitingShapes[source & mask];
            }
            if (finish)
                finish(atoms[p], context);
        }
    } else {
        // Cycle by cycle, each record moved once.
        DisplayAtom held;
        for (int start = 0; start < count; ++start) {
            if (uint32_t(pairs[start]) == uint32_t(start))
                continue;
            moveRecord(held, atoms[start]);
            int position = start;
            for (;;) {
                const int source = int(uint32_t(pairs[position]));
                pairs[position] = uint64_t(uint32_t(position));
                if (source == start) {
                    moveRecord(atoms[position], held);
                    break;
                }
                moveRecord(atoms[position], atoms[source]);
                position = source;
            }
        }
        held.atom.shape = nullptr; // its polyhedron now belongs to a record of the list
        if (finish)
            for (int k = 0; k < count; ++k)
                finish(atoms[k], context);
    }
    if (tracksCurrent)
        *current = newCurrent;
}

void sortDisplayAtomsByDepth(DisplayAtom* atoms, int count, DisplayAtom** current)
{
    if (!atoms || count < 2)
        return;
    float* keys = displaySortKeys(count);
    for (int k = 0; k < count; ++k)
        keys[k] = static_cast<float>(atoms[k].viewZ);
    sortDisplayAtomsByKeys(atoms, keys, count, current);
}
