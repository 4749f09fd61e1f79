#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Program-wide handler of out-of-range indexes in the CIF containers. The
// default, cifIndexOutOfRange, writes a " Subscript of ..." line to standard
// output and throws the C string "Index out of range in reading CIF file".
// A replacement that returns has its result used as the index.
using CifIndexErrorHandler = unsigned (*)(const char* kind, unsigned index, unsigned length);
extern CifIndexErrorHandler gCifIndexErrorHandler;
unsigned cifIndexOutOfRange(const char* kind, unsigned index, unsigned length);

// The array family of the CIF library. Elements are built in place by their
// copy constructor, destroyed in place, and relocated by moving their bytes,
// so element types must never point into themselves.
//
// CifArray: a fixed-length view over count elements (it frees nothing).
// VarCifArray: intermediate base.
// DymVarCifArray: owns storage for capacity elements, of which count live.
// ReVarCifArray: grows by a step that doubles on every growth.
template <class T>
class CifArray
{
public:
    T* data = nullptr;
    uint32_t count = 0;

    CifArray() = default;
    CifArray(T* storage, unsigned n) : data(storage), count(n) {}
    CifArray(const CifArray&) = delete;
    CifArray& operator=(const CifArray&) = delete;
    virtual ~CifArray() {}

    // Makes the array a copy of the n elements at src.
    virtual void assign(const T* src, unsigned n)
    {
        const unsigned m = n < length() ? n : length();
        for (unsigned i = 0; i < m; ++i)
            data[i] = src[i];
    }
    // count for a plain array, the capacity for the growable ones.
    virtual unsigned length() const { return count; }

    T& operator[](unsigned i)
    {
        if (i >= length())
            i = gCifIndexErrorHandler("CifArray", i, length());
        return data[i];
    }
    const T& operator[](unsigned i) const
    {
        if (i >= length())
            i = gCifIndexErrorHandler("CifArray", i, length());
        return data[i];
    }

    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    // Removes up to n elements from at; returns the number removed.
    unsigned removeRange(unsigned at, unsigned n)
    {
        if (at >= count || n == 0)
            return 0;
        const unsigned removed = (count - at < n) ? count - at : n;
        destroyRange(at, at + removed);
        std::memmove(static_cast<void*>(data + at), static_cast<const void*>(data + at + removed),
                     sizeof(T) * (count - at - removed));
        count -= removed;
        return removed;
    }
    // Runs the element destructor on places from to to-1, nothing else.
    void destroyRange(unsigned from, unsigned to)
    {
        for (unsigned i = from; i < to; ++i)
            data[i].~T();
    }

protected:
    // Storage comes from malloc, so that it can grow and shrink in place
    // (elements move by their bytes anyway): a large array then grows
    // without a second copy beside it, and its unused room stays unmapped.
    static T* allocateStorage(unsigned n)
    {
        if (n == 0)
            return nullptr;
        if (uint64_t(n) * sizeof(T) > uint64_t(SIZE_MAX) / 2)
            throw std::bad_alloc();
        void* p = std::malloc(sizeof(T) * size_t(n));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    // Most arrays of an item never get storage: no call for those.
    static void freeStorage(T* p)
    {
        if (p)
            std::free(static_cast<void*>(p));
    }
    bool holds(const T* p) const { return data && p >= data && p < data + length(); }
};

template <class T>
class VarCifArray : public CifArray<T>
{
public:
    VarCifArray() = default;
};

template <class T>
class DymVarCifArray : public VarCifArray<T>
{
public:
    uint32_t capacity = 0;

    // Room for one element; the storage itself is allocated when the first
    // element arrives, since most arrays of a block stay small or empty.
    DymVarCifArray() { capacity = 1; }
    DymVarCifArray(const DymVarCifArray& other) : DymVarCifArray() { DymVarCifArray::assign(other.data, other.count); }
    DymVarCifArray& operator=(const DymVarCifArray& other)
    {
        if (this != &other)
            this->assign(other.data, other.count);
        return *this;
    }
    ~DymVarCifArray() override
    {
        this->destroyRange(0, this->count);
        this->freeStorage(this->data);
        this->data = nullptr;
        this->count = 0;
        capacity = 0;
    }

    void assign(const T* src, unsigned n) override
    {
        if (n > 0 && this->holds(src)) {
            DymVarCifArray copy;
            copy.reserveExactly(n);
            copy.insert(0, src, n);
            assignFrom(copy.data, n);
            return;
        }
        assignFrom(src, n);
    }
    unsigned length() const override { return capacity; }

    // Inserts copies of n elements at at (at the end when at >= count);
    // returns the number inserted. This class never grows.
    virtual unsigned insert(unsigned at, const T* src, unsigned n)
    {
        if (n > capacity - this->count)
            n = capacity - this->count;
        if (n == 0)
            return 0;
        if (!this->data)
            this->data = this->allocateStorage(capacity);
        T* d = this->data;
        if (at < this->count) {
            std::memmove(static_cast<void*>(d + at + n), static_cast<const void*>(d + at),
                         sizeof(T) * (this->count - at));
        } else {
            at = this->count;
        }
        unsigned built = 0;
        try {
            for (; built < n; ++built)
                new (d + at + built) T(src[built]);
        } catch (...) {
            // Close the gap again so that the array stays consistent.
            std::memmove(static_cast<void*>(d + at + built), static_cast<const void*>(d + at + n),
                         sizeof(T) * (this->count - at));
            this->count += built;
            throw;
        }
        this->count += n;
        return n;
    }

protected:
    void assignFrom(const T* src, unsigned n)
    {
        if (this->count > n) {
            this->destroyRange(n, this->count);
            this->count = n;
        }
        const unsigned m = this->count < n ? this->count : n;
        for (unsigned i = 0; i < m; ++i)
            this->data[i] = src[i];
        if (n > m)
            this->insert(this->count, src + m, n - m);
    }
    // Replaces the (empty) storage by room for exactly n elements.
    void reserveExactly(unsigned n)
    {
        if (this->count != 0 || (n <= capacity && this->data))
            return;
        T* fresh = this->allocateStorage(n);
        this->freeStorage(this->data);
        this->data = fresh;
        capacity = n;
    }
    // Moves the live elements into storage for newCapacity elements.
    void relocate(unsigned newCapacity)
    {
        if (newCapacity == 0 || !this->data) {
            T* fresh = this->allocateStorage(newCapacity);
            this->freeStorage(this->data);
            this->data = fresh;
            capacity = newCapacity;
            return;
        }
        if (uint64_t(newCapacity) * sizeof(T) > uint64_t(SIZE_MAX) / 2)
            throw std::bad_alloc();
        void* moved = std::realloc(static_cast<void*>(this->data), sizeof(T) * size_t(newCapacity));
        if (!moved)
            throw std::bad_alloc();
        this->data = static_cast<T*>(moved);
        capacity = newCapacity;
    }
};

template <class T>
class ReVarCifArray : public DymVarCifArray<T>
{
public:
    uint32_t growIncrement = 1;

    ReVarCifArray() = default;
    ReVarCifArray(const ReVarCifArray& other) : DymVarCifArray<T>() { ReVarCifArray::assign(other.data, other.count); }
    ReVarCifArray& operator=(const ReVarCifArray& other)
    {
        if (this != &other)
            this->assign(other.data, other.count);
        return *this;
    }
    ~ReVarCifArray() override = default;

    void assign(const T* src, unsigned n) override
    {
        if (n > 0 && this->holds(src)) {
            ReVarCifArray copy;
            copy.insert(0, src, n);
            assign(copy.data, n);
            return;
        }
        if (this->capacity < n && growIncrement != 0) {
            if (n < this->capacity + 2 * growIncrement)
                growBy(2 * growIncrement);
            else
                growBy(n - this->capacity);
        }
        this->assignFrom(src, n);
    }

    unsigned insert(unsigned at, const T* src, unsigned n) override
    {
        if (n > 0 && this->holds(src)) {
            // The source lives in this array and would move under our feet.
            ReVarCifArray copy;
            copy.insert(0, src, n);
            return insert(at, copy.data, n);
        }
        const unsigned room = this->capacity - this->count;
        if (room < n && growIncrement != 0) {
            const uint64_t doubled = uint64_t(growIncrement) * 2;
            const uint64_t shortfall = n - room;
            uint64_t step = doubled > shortfall ? doubled : shortfall;
            if (uint64_t(this->capacity) + step > 0xFFFFFFF0u)
                throw std::bad_alloc();
            growBy(unsigned(step));
        }
        return DymVarCifArray<T>::insert(at, src, n);
    }

    virtual unsigned append(const T& x) { return insert(this->count, &x, 1); }

    // Inserts *src at at (at the end when at >= count) by taking over its
    // bytes instead of copying it; *src is left default-constructed. Returns
    // the number inserted (0 or 1). Elements relocate by their bytes, so the
    // moved element stays valid.
    unsigned insertMoved(unsigned at, T* src)
    {
        if (!src || this->holds(src))
            return src ? insert(at, src, 1) : 0;
        if (this->capacity == this->count) {
            if (this->growIncrement == 0)
                return 0;
            const uint64_t step = uint64_t(this->growIncrement) * 2;
            if (uint64_t(this->capacity) + step > 0xFFFFFFF0u)
                throw std::bad_alloc();
            growBy(unsigned(step));
        }
        if (!this->data)
            this->data = this->allocateStorage(this->capacity);
        T* d = this->data;
        if (at < this->count)
            std::memmove(static_cast<void*>(d + at + 1), static_cast<const void*>(d + at),
                         sizeof(T) * (this->count - at));
        else
            at = this->count;
        std::memcpy(static_cast<void*>(d + at), static_cast<const void*>(src), sizeof(T));
        new (src) T();
        ++this->count;
        return 1;
    }
    unsigned appendMoved(T* src) { return insertMoved(this->count, src); }

    // Appends a default-constructed element built in place; null when the
    // array cannot grow.
    T* appendNew()
    {
        if (this->capacity == this->count) {
            if (this->growIncrement == 0)
                return nullptr;
            const uint64_t step = uint64_t(this->growIncrement) * 2;
            if (uint64_t(this->capacity) + step > 0xFFFFFFF0u)
                throw std::bad_alloc();
            growBy(unsigned(step));
        }
        if (!this->data)
            this->data = this->allocateStorage(this->capacity);
        T* slot = new (this->data + this->count) T();
        ++this->count;
        return slot;
    }

    // New storage for capacity + n elements; the growth step becomes n.
    int growBy(unsigned n)
    {
        if (n == 0)
            return 0;
        this->relocate(this->capacity + n);
        growIncrement = n;
        return 1;
    }
    // Like growBy, but keeps the growth step; nothing for a fixed array.
    int extendBy(unsigned n)
    {
        if (growIncrement == 0 || n == 0)
            return 0;
        this->relocate(this->capacity + n);
        return 1;
    }
    // Storage of exactly newCapacity elements. With keep, elements beyond it
    // are destroyed and the rest kept; without, all are destroyed.
    int setCapacity(unsigned newCapacity, int keep)
    {
        if (growIncrement == 0)
            return 0;
        if (keep) {
            if (this->count > newCapacity) {
                this->destroyRange(newCapacity, this->count);
                this->count = newCapacity;
            }
        } else {
            this->destroyRange(0, this->count);
            this->count = 0;
        }
        this->relocate(newCapacity);
        return 1;
    }
    // Empties the array, keeping its storage.
    void removeAll() { this->removeRange(0, this->count); }
    // Storage of exactly the live elements, and the growth step back to its
    // start: a step kept from before would double again with the next
    // growth, and again after every trim.
    void trim()
    {
        if (growIncrement == 0)
            return;
        setCapacity(this->count, 1);
        growIncrement = 1;
    }
};

// Exchanges the contents of two growable arrays without copying elements.
template <class T>
void cifSwapArrays(ReVarCifArray<T>& a, ReVarCifArray<T>& b)
{
    T* data = a.data;
    a.data = b.data;
    b.data = data;
    const uint32_t count = a.count;
    a.count = b.count;
    b.count = count;
    const uint32_t capacity = a.capacity;
    a.capacity = b.capacity;
    b.capacity = capacity;
    const uint32_t grow = a.growIncrement;
    a.growIncrement = b.growIncrement;
    b.growIncrement = grow;
}
