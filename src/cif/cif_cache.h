#pragma once

// The reading side of the compiled caches: a cursor over the whole cache
// file in memory. Every count and length is checked against what is left of
// the file before anything is allocated, so a damaged or truncated cache is
// refused (and the file parsed instead) rather than trusted.

#include "cif/cif_array.h"

#include <cstddef>
#include <cstdint>
#include <new>

class CifString;

class CifCacheReader
{
public:
    // Upper bound of any count in a cache (blocks, categories, items, rows).
    static const uint32_t kMaxCount = 0x0FFFFFFFu;
    // Deepest nesting of list values.
    static const int kMaxListDepth = 8;

    CifCacheReader(const char* data, size_t size) : p_(data), end_(data + size) {}

    // A decimal integer in 32-bit range, after white space.
    bool integer(int32_t& out);
    // A count from 0 to kMaxCount of records that take at least minBytes
    // each, all of which must fit into what is left.
    bool count(uint32_t& out, size_t minBytes);
    // A text record: a length, and when it is positive one skipped
    // character and that many bytes.
    bool text(CifString& out);
    // Nothing but white space is left.
    bool atEnd();
    size_t remaining() const { return size_t(end_ - p_); }

private:
    const char* p_;
    const char* end_;
};

namespace cifcache {

// Room for n more elements of a growable array.
template <class T>
inline bool reserveFor(ReVarCifArray<T>& array, uint32_t n)
{
    if (n == 0)
        return true;
    // An empty array may have room but no storage yet.
    if (!array.data)
        array.growBy(n);
    else if (array.capacity - array.count < n)
        array.growBy(n - (array.capacity - array.count));
    return array.data != nullptr;
}

// A default element built in place at the end; the caller then fills it.
template <class T>
inline T* appendDefault(ReVarCifArray<T>& array)
{
    if (!array.data || array.count >= array.capacity)
        array.growBy(array.growIncrement ? array.growIncrement * 2 : 1);
    T* slot = new (array.data + array.count) T();
    ++array.count;
    return slot;
}

} // namespace cifcache
