#include "crystal/display_depth_sort.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "crystal/atom_site.h"

namespace {

struct SortScratch {
    std::vector<float> keys;
    std::vector<uint64_t> pairs;
    std::vector<uint64_t> spare;
};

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

// Moves a record into another slot; the polyhedron pointer travels with it
// (record assignment leaves it behind). The source keeps a stale copy of the
// pointer until it is overwritten or cleared.
inline void moveRecord(DisplayAtom& destination, DisplayAtom& source)
{
    TCoordinationShape* shape = source.atom.shape;
    destination = source;
    destination.atom.shape = shape;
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

void sortDisplayAtomsByKeys(DisplayAtom* atoms, const float* keys, int count, DisplayAtom** current)
{
    if (!atoms || !keys || count < 2)
        return;
    int i = 1;
    while (i < count && !(keys[i] < keys[i - 1]))
        ++i;
    if (i == count)
        return; // already in order

    SortScratch& buffers = scratch();
    std::vector<uint64_t>& pairs = buffers.pairs;
    pairs.resize(size_t(count));
    for (int k = 0; k < count; ++k)
        pairs[k] = (uint64_t(orderedBits(keys[k])) << 32) | uint32_t(k);
    radixSortPairs(pairs, buffers.spare);

    // pairs[p] now names (in its low half) the record that belongs at p.
    // Where the current record goes:
    DisplayAtom* newCurrent = nullptr;
    const bool tracksCurrent = current && *current >= atoms && *current < atoms + count;
    if (tracksCurrent) {
        const uint32_t index = uint32_t(*current - atoms);
        for (int p = 0; p < count; ++p)
            if (uint32_t(pairs[p]) == index) {
                newCurrent = atoms + p;
                break;
            }
    }

    // Apply the permutation cycle by cycle, each record moved once.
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
