#include "model/image/array2d.h"

#include "core/log.h"
#include "core/system_memory.h"
#include "model/image/vector_kernels.h"
#include "core/numeric.h"
#include "core/thread_pool.h"

#include <fftw3.h>
#include <sys/mman.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

float* tryAllocatePixelFloats(std::size_t n)
{
    if (n == 0 || n > std::numeric_limits<std::size_t>::max() / sizeof(float))
        return nullptr;
    auto* p = static_cast<float*>(fftwf_malloc(n * sizeof(float)));
#ifdef MADV_HUGEPAGE
    // Large stores are fresh mappings that every pass first faults in page
    // by page; huge pages take a 512th of the faults.
    constexpr std::size_t kHugeFrom = std::size_t(4) << 20;
    if (p && n * sizeof(float) >= kHugeFrom) {
        const std::size_t page = 4096;
        const auto begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(p) + n * sizeof(float)) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return p;
}

float* allocatePixelFloats(std::size_t n)
{
    if (n == 0)
        return nullptr;
    float* p = tryAllocatePixelFloats(n);
    if (!p) // the command that asked says how much could not be held
        throw OutOfMemory(QStringLiteral("%1 pixel values").arg(qulonglong(n)), qint64(n * sizeof(float)));
    return p;
}

void freePixelFloats(float* p)
{
    if (p)
        fftwf_free(p);
}

namespace {

// width x height as a pixel count; a count beyond 32 bits cannot be held.
std::int32_t checkedPixelCount(int width, int height)
{
    const long long n = static_cast<long long>(width) * height;
    if (n > std::numeric_limits<std::int32_t>::max())
        throw std::bad_alloc();
    return static_cast<std::int32_t>(n);
}

constexpr float kNotComputedF = static_cast<float>(kStatisticNotComputed);

// Loads one element of type T from a buffer that need not be aligned for it
// (readers hand in buffers at arbitrary byte offsets).
template <typename T>
inline float loadAsFloat(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v);
}

// Converts width x height elements of `components` values of type T each.
template <typename T>
void convertElements(const void* buffer, float* dst, int width, int height, int components, bool columnMajor)
{
    const auto* src = static_cast<const unsigned char*>(buffer);
    const std::size_t n = static_cast<std::size_t>(width) * height * components;
    if (!columnMajor) {
        for (std::size_t k = 0; k < n; ++k)
            dst[k] = loadAsFloat<T>(src + k * sizeof(T));
        return;
    }
    for (int x = 0; x < width; ++x) {
        const unsigned char* column = src + static_cast<std::size_t>(x) * height * components * sizeof(T);
        for (int y = 0; y < height; ++y) {
            float* out = dst + (static_cast<std::size_t>(y) * width + x) * components;
            for (int c = 0; c < components; ++c)
                out[c] = loadAsFloat<T>(column + (static_cast<std::size_t>(y) * components + c) * sizeof(T));
        }
    }
}

void convertRGBA(const void* buffer, float* dst, int width, int height, bool columnMajor)
{
    const auto* src = static_cast<const unsigned char*>(buffer);
    const std::size_t n = static_cast<std::size_t>(width) * height;
    if (!columnMajor) {
        for (std::size_t k = 0; k < n; ++k)
            dst[k] = greyOfRGBA(src + 4 * k);
        return;
    }
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            dst[static_cast<std::size_t>(y) * width + x] =
                greyOfRGBA(src + 4 * (static_cast<std::size_t>(x) * height + y));
}

// Rows r0..r1-1 and columns c0..c1-1 of a region given in fractions,
// truncated toward zero and clipped to the store.
struct PixelRegion {
    int r0, r1, c0, c1;
    long pixels() const { return r1 > r0 && c1 > c0 ? static_cast<long>(r1 - r0) * (c1 - c0) : 0; }
};

PixelRegion regionOf(const DoubleRect& rect, int width, int height)
{
    PixelRegion r;
    r.r0 = std::max(0, saturatingCast<int>(height * rect.top));
    r.r1 = std::min(height, saturatingCast<int>(height * rect.bottom));
    r.c0 = std::max(0, saturatingCast<int>(width * rect.left));
    r.c1 = std::min(width, saturatingCast<int>(width * rect.right));
    return r;
}

inline float modulusSquare(float re, float im)
{
    return re * re + im * im;
}

inline float modulusOf(const float* pair)
{
    return std::sqrt(pair[0] * pair[0] + pair[1] * pair[1]);
}

// Largest and smallest re^2 + im^2 of n pairs; sqrt is monotonic and
// correctly rounded, so the extreme modulus is the root of the extreme square.
float largestModulus(const float* pairs, long n)
{
    float best = -std::numeric_limits<float>::infinity();
    for (long i = 0; i < n; ++i) {
        const float sq = pairs[2 * i] * pairs[2 * i] + pairs[2 * i + 1] * pairs[2 * i + 1];
        best = sq > best ? sq : best;
    }
    const float m = std::sqrt(best);
    return m > -1e20f ? m : -1e20f;
}

float smallestModulus(const float* pairs, long n)
{
    float best = std::numeric_limits<float>::infinity();
    for (long i = 0; i < n; ++i) {
        const float sq = pairs[2 * i] * pairs[2 * i] + pairs[2 * i + 1] * pairs[2 * i + 1];
        best = sq < best ? sq : best;
    }
    const float m = std::sqrt(best);
    return m < 1e20f ? m : 1e20f;
}

double sumOfModuli(const float* pairs, long n)
{
    double s0 = 0.0, s1 = 0.0;
    long i = 0;
    for (; i + 2 <= n; i += 2) {
        s0 += modulusOf(pairs + 2 * i);
        s1 += modulusOf(pairs + 2 * i + 2);
    }
    for (; i < n; ++i)
        s0 += modulusOf(pairs + 2 * i);
    return s0 + s1;
}

double sumOfSquaredDeviations(const float* values, long n, float m)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    long i = 0;
    for (; i + 4 <= n; i += 4) {
        const double d0 = values[i] - m, d1 = values[i + 1] - m, d2 = values[i + 2] - m, d3 = values[i + 3] - m;
        s0 += d0 * d0;
        s1 += d1 * d1;
        s2 += d2 * d2;
        s3 += d3 * d3;
    }
    for (; i < n; ++i) {
        const double d = values[i] - m;
        s0 += d * d;
    }
    return (s0 + s1) + (s2 + s3);
}

double sumOfSquaredModulusDeviations(const float* pairs, long n, float m)
{
    double s = 0.0;
    for (long i = 0; i < n; ++i) {
        const double d = static_cast<double>(modulusOf(pairs + 2 * i)) - m;
        s += d * d;
    }
    return s;
}

float phaseOf(float re, float im)
{
    if (re != 0.0f)
        return std::atan2(im, re);
    if (im > 0.0f)
        return static_cast<float>(M_PI / 2);
    return im < 0.0f ? static_cast<float>(-M_PI / 2) : 0.0f;
}

} // namespace

// --- construction -------------------------------------------------------------

TArray2D::TArray2D(int w, int h, int kind, const float* values)
    : isComplex(kind == 2), width(std::max(0, w)), height(std::max(0, h))
{
    count = checkedPixelCount(width, height);
    data = allocatePixelFloats(floatCount());
    if (!data)
        return;
    if (values)
        std::memcpy(data, values, floatCount() * sizeof(float));
    else
        std::memset(data, 0, floatCount() * sizeof(float));
}

TArray2D::TArray2D(int w, int h, const void* buffer, PixelType type)
    : isComplex(isComplexPixelType(type)), width(std::max(0, w)), height(std::max(0, h))
{
    count = checkedPixelCount(width, height);
    data = allocatePixelFloats(floatCount());
    if (data)
        std::memset(data, 0, floatCount() * sizeof(float));
    setData(buffer, type, false);
}

TArray2D::TArray2D(const TArray2D& realPart, const TArray2D& imaginaryPart)
    : isComplex(true), count(realPart.count), width(realPart.width), height(realPart.height),
      isWrapped(realPart.isWrapped)
{
    data = allocatePixelFloats(floatCount());
    for (int i = 0; i < count; ++i) {
        data[2 * i] = realPart.data[i];
        data[2 * i + 1] = imaginaryPart.data[i];
    }
}

TArray2D::TArray2D(const TArray2D& source, const IntRect* rect)
{
    isComplex = source.isComplex;
    if (!rect) {
        width = source.width;
        height = source.height;
        count = source.count;
        isWrapped = source.isWrapped;
        cachedMean = source.cachedMean;
        cachedMinimum = source.cachedMinimum;
        cachedMaximum = source.cachedMaximum;
        cachedStandardDeviation = source.cachedStandardDeviation;
        data = allocatePixelFloats(floatCount());
        if (data)
            std::memcpy(data, source.data, floatCount() * sizeof(float));
        return;
    }
    width = std::max(0, rect->right - rect->left);
    height = std::max(0, rect->bottom - rect->top);
    count = checkedPixelCount(width, height);
    data = allocatePixelFloats(floatCount());
    const int ps = isComplex ? 2 : 1;
    for (int y = 0; y < height && width > 0; ++y)
        std::memcpy(data + static_cast<std::size_t>(y) * width * ps, source.pixelAt(rect->left, rect->top + y),
                    static_cast<std::size_t>(width) * ps * sizeof(float));
}

TArray2D::~TArray2D()
{
    if (ownsData)
        freePixelFloats(data);
}

void TArray2D::replaceData(float* fresh)
{
    if (ownsData)
        freePixelFloats(data);
    data = fresh;
    ownsData = true;
}

void TArray2D::borrowData(float* memory)
{
    if (ownsData)
        freePixelFloats(data);
    data = memory;
    ownsData = false;
}

void TArray2D::assign(const TArray2D& other)
{
    if (count != other.count) {
        showMessage(QString::asprintf("Trying to equate two arrays of unequal size [%d,%d] = [%d,%d]", width,
                                      height, other.width, other.height));
        return;
    }
    if (&other == this)
        return;
    if (isComplex != other.isComplex) {
        replaceData(allocatePixelFloats(other.floatCount()));
        isComplex = other.isComplex;
    }
    if (data)
        std::memcpy(data, other.data, floatCount() * sizeof(float));
    cachedMean = other.cachedMean;
    cachedMinimum = other.cachedMinimum;
    cachedMaximum = other.cachedMaximum;
    cachedStandardDeviation = other.cachedStandardDeviation;
    isWrapped = other.isWrapped;
}

// --- whole-store edits --------------------------------------------------------

void TArray2D::fill(float value)
{
    if (!data)
        return;
    if (isComplex) {
        vectorFill(&value, data, 2, count);
        vectorClear(data + 1, 2, count);
    } else {
        vectorFill(&value, data, 1, count);
    }
}

void TArray2D::fillComplex(const float value[2])
{
    makeComplex();
    if (!data)
        return;
    vectorFill(&value[0], data, 2, count);
    vectorFill(&value[1], data + 1, 2, count);
}

void TArray2D::addScalar(float value)
{
    if (value == 0.0f || !data)
        return;
    const int stride = isComplex ? 2 : 1;
    vectorAddScalar(data, stride, &value, data, stride, count);
}

void TArray2D::subtractScalar(float value)
{
    addScalar(-value);
}

// --- representation changes ---------------------------------------------------

void TArray2D::reallocate(bool complex)
{
    replaceData(nullptr);
    isComplex = complex;
    data = allocatePixelFloats(floatCount());
}

void TArray2D::makeComplex()
{
    if (isComplex)
        return;
    float* fresh = allocatePixelFloats(2 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        fresh[2 * i] = data[i];
        fresh[2 * i + 1] = 0.0f;
    }
    replaceData(fresh);
    isComplex = true;
}

// Replaces a complex store by a real one of f(re, im) per pixel.
template <typename F>
static void complexToReal(TArray2D& a, F f)
{
    float* fresh = allocatePixelFloats(static_cast<std::size_t>(a.count));
    for (int i = 0; i < a.count; ++i)
        fresh[i] = f(a.data[2 * i], a.data[2 * i + 1]);
    a.replaceData(fresh);
    a.isComplex = false;
}

void TArray2D::toRealPart()
{
    if (isComplex)
        complexToReal(*this, [](float re, float) { return re; });
}

void TArray2D::toImaginaryPart()
{
    if (isComplex)
        complexToReal(*this, [](float, float im) { return im; });
}

void TArray2D::toModulus()
{
    if (isComplex)
        complexToReal(*this, [](float re, float im) { return std::sqrt(re * re + im * im); });
}

void TArray2D::toModulusSquare()
{
    if (isComplex)
        complexToReal(*this, modulusSquare);
    else if (data)
        squareArray(data, count, data);
}

void TArray2D::toPhase(bool positive)
{
    if (!isComplex) {
        fill(0.0f);
        return;
    }
    if (!positive) {
        complexToReal(*this, phaseOf);
        return;
    }
    float largest = -1e10f;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, phaseOf(data[2 * i], data[2 * i + 1]));
    const float threeHalvesPi = static_cast<float>(1.5 * M_PI);
    if (largest >= 3.0f) {
        complexToReal(*this, [&](float re, float im) {
            if (re == 0.0f && im < 0.0f)
                return threeHalvesPi;
            const float p = phaseOf(re, im);
            return p < 0.0f ? static_cast<float>(p + 2.0 * M_PI) : p;
        });
    } else {
        complexToReal(*this, [&](float re, float im) {
            if (re == 0.0f)
                return im > 0.0f ? static_cast<float>(M_PI / 2) : im < 0.0f ? threeHalvesPi : 0.0f;
            const float p = phaseOf(re, im);
            return p < 0.0f ? 0.0f : p;
        });
    }
}

void TArray2D::toLogScale()
{
    if (!data)
        return;
    if (isComplex) {
        for (int i = 0; i < count; ++i) {
            const float re = data[2 * i], im = data[2 * i + 1];
            data[2 * i] = std::log(std::sqrt(re * re + im * im));
            data[2 * i + 1] = std::atan2(im, re);
        }
        return;
    }
    const float lowest = minimum();
    if (lowest < 1.0f)
        addScalar(1.0f - lowest);
    logArray(data, count, data);
}

// --- order and transforms -----------------------------------------------------

// Moves pixel (x, y) to ((x + dx) mod width, (y + dy) mod height), with dx
// and dy in 0..width-1 and 0..height-1. In place: rows move along the cycles
// of the row permutation through one spare row, each rotated as it moves,
// so every pixel is read and written once.
void TArray2D::shiftOrigin(int dx, int dy)
{
    if (!data || (dx == 0 && dy == 0))
        return;
    const std::size_t ps = isComplex ? 2 : 1;
    const std::size_t rowFloats = static_cast<std::size_t>(width) * ps;
    const std::size_t head = static_cast<std::size_t>(width - dx) * ps * sizeof(float);
    const std::size_t tail = static_cast<std::size_t>(dx) * ps * sizeof(float);
    std::vector<float> spare(rowFloats);
    auto row = [&](int y) { return data + static_cast<std::size_t>(y) * rowFloats; };
    auto rotateInto = [&](float* dst, const float* src) {
        std::memcpy(dst + dx * ps, src, head);
        std::memcpy(dst, src + (width - dx) * ps, tail);
    };
    const int cycles = dy == 0 ? height : std::gcd(height, dy);
    for (int start = 0; start < cycles; ++start) {
        std::memcpy(spare.data(), row(start), rowFloats * sizeof(float));
        int current = start;
        for (;;) {
            const int previous = (current - dy + height) % height;
            if (previous == start) {
                rotateInto(row(current), spare.data());
                break;
            }
            rotateInto(row(current), row(previous));
            current = previous;
        }
    }
}

void TArray2D::centreOrigin()
{
    if (!isWrapped)
        return;
    isWrapped = 0;
    shiftOrigin(width / 2, height / 2);
}

void TArray2D::wrapOrigin()
{
    if (isWrapped == 1)
        return;
    isWrapped = 1;
    if (width > 0 && height > 0)
        shiftOrigin((width - width / 2) % width, (height - height / 2) % height);
}

namespace {

// Columns are transformed this many at a time, copied into a small buffer of
// rows of kColumnBlock pixels (one cache line): the 2-D in-place plan that
// FFTW_ESTIMATE picks walks the columns at the full row stride, which for
// power-of-two widths thrashes the cache and is five to eight times slower.
// Rows and columns use the same FFTW codelets either way.
constexpr int kColumnBlock = 8;

// FFTW's own threads run their loops on the program's thread pool, so a
// transform uses every core without a second set of threads.
void runFftwLoop(void* (*work)(char*), char* jobs, std::size_t jobSize, int jobCount, void*)
{
    ThreadPool::shared().parallelFor(jobCount, 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i)
            work(jobs + jobSize * static_cast<std::size_t>(i));
    });
}

// Plans made with FFTW_ESTIMATE (no measuring, the data untouched while
// planning), kept for the next transform of the same shape: a plan is
// executed on new arrays of the same alignment (fftwf_execute_dft), so the
// key holds the alignment of the arrays it was made for. The planner is not
// thread-safe; plans are made under the lock, executed without it.
class PlanCache {
public:
    static PlanCache& instance()
    {
        static PlanCache cache;
        return cache;
    }

    // n-point complex transforms of `howmany` vectors, stride apart, dist
    // between them; threaded over the pool when `threaded`.
    fftwf_plan many(int n, int howmany, fftwf_complex* c, int stride, int dist, int sign, bool threaded)
    {
        const Key key{0, n, howmany, stride, dist, sign, threaded ? threads() : 1, fftwf_alignment_of(&c[0][0]), 0};
        return find(key, [&] {
            return fftwf_plan_many_dft(1, &n, howmany, c, nullptr, stride, dist, c, nullptr, stride, dist, sign,
                                       FFTW_ESTIMATE);
        });
    }

    // Real-input transforms of `howmany` rows of n floats (dist n apart) into
    // n / 2 + 1 complex values each, outDist apart.
    fftwf_plan realRows(int n, int howmany, float* in, fftwf_complex* out, int outDist)
    {
        const Key key{1, n, howmany, 1, outDist, FFTW_FORWARD, threads(), fftwf_alignment_of(in),
                      fftwf_alignment_of(&out[0][0])};
        return find(key, [&] {
            return fftwf_plan_many_dft_r2c(1, &n, howmany, in, nullptr, 1, n, out, nullptr, 1, outDist,
                                           FFTW_ESTIMATE);
        });
    }

    ~PlanCache()
    {
        for (Entry& e : entries)
            fftwf_destroy_plan(e.plan);
    }

private:
    struct Key {
        int kind, n, howmany, stride, dist, sign, threads, inAlignment, outAlignment;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        fftwf_plan plan;
    };
    // A handful of shapes are in use at a time; the oldest plan goes when
    // the cache is full.
    static constexpr std::size_t kCapacity = 24;

    PlanCache()
    {
        fftwf_init_threads();
        fftwf_threads_set_callback(runFftwLoop, nullptr);
    }

    static int threads() { return ThreadPool::shared().threadCount(); }

    template <class Make>
    fftwf_plan find(const Key& key, Make make)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Entry& e : entries)
            if (e.key == key)
                return e.plan;
        fftwf_plan_with_nthreads(key.threads);
        fftwf_plan plan = make();
        if (!plan)
            throw std::bad_alloc();
        if (entries.size() == kCapacity) {
            // Plans are only executed on the thread that asked for them
            // (or on the pool while it waits), so the oldest is idle.
            fftwf_destroy_plan(entries.front().plan);
            entries.erase(entries.begin());
        }
        entries.push_back({key, plan});
        return plan;
    }

public:
    void runPlanner(const std::function<void()>& plan)
    {
        std::lock_guard<std::mutex> lock(mutex);
        plan();
    }

private:
    std::mutex mutex;
    std::vector<Entry> entries;
};

// Transforms columns [0, columns) of height rows of rowLength complex
// values, kColumnBlock columns at a time through a small buffer; the blocks
// are shared out among the pool's threads. deliver(buffer, stride, x0, n)
// takes each transformed block (columns x0 .. x0 + n - 1, rows stride
// values apart) while it is in cache: by default it goes back to its own
// columns, the transform in place.
template <class Deliver>
void transformColumns(fftwf_complex* c, int rowLength, int columns, int height, int sign, Deliver&& deliver)
{
    if (columns <= 0 || height <= 0)
        return;
    const int block = std::min(kColumnBlock, columns);
    const int blocks = (columns + block - 1) / block;
    const std::size_t bufferBytes = sizeof(fftwf_complex) * std::size_t(height) * block;
    // Plans are made on a buffer of the kind every piece allocates.
    auto* probe = static_cast<fftwf_complex*>(fftwf_malloc(bufferBytes));
    if (!probe)
        throw std::bad_alloc();
    PlanCache& cache = PlanCache::instance();
    fftwf_plan full = nullptr, rest = nullptr;
    try {
        full = cache.many(height, block, probe, block, 1, sign, false);
        if (columns % block)
            rest = cache.many(height, columns % block, probe, block, 1, sign, false);
    } catch (...) {
        fftwf_free(probe);
        throw;
    }
    fftwf_free(probe);
    const std::size_t rowBytes = sizeof(fftwf_complex) * std::size_t(rowLength);
    // Pieces of a few blocks, so that each thread allocates its buffer once
    // for several of them.
    const int64_t grain = std::max<int64_t>(1, blocks / (4 * ThreadPool::shared().threadCount()));
    ThreadPool::shared().parallelFor(blocks, grain, [&](int64_t first, int64_t last) {
        auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(bufferBytes));
        if (!buffer)
            throw std::bad_alloc();
        for (int64_t b = first; b < last; ++b) {
            const int x0 = static_cast<int>(b) * block;
            const int n = std::min(block, columns - x0);
            const std::size_t bytes = sizeof(fftwf_complex) * n;
            const char* src = reinterpret_cast<const char*>(c + x0);
            for (int y = 0; y < height; ++y)
                std::memcpy(buffer + std::size_t(y) * block, src + y * rowBytes, bytes);
            fftwf_execute_dft(n == block ? full : rest, buffer, buffer);
            deliver(static_cast<const fftwf_complex*>(buffer), std::size_t(block), x0, n);
        }
        fftwf_free(buffer);
    });
}

void transformColumns(fftwf_complex* c, int rowLength, int columns, int height, int sign)
{
    const std::size_t rowBytes = sizeof(fftwf_complex) * std::size_t(rowLength);
    transformColumns(c, rowLength, columns, height, sign, [&](const fftwf_complex* buffer, std::size_t stride, int x0, int n) {
        char* dst = reinterpret_cast<char*>(c + x0);
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + y * rowBytes, buffer + y * stride, sizeof(fftwf_complex) * n);
    });
}

// Complex rows are transformed kRowBlock at a time, the blocks shared out
// among the pool's threads, each through a kept single-threaded plan. FFTW's
// own threaded plan for many complex rows threads inside each row instead:
// a wake-up of every thread per row, which made a 2048 x 2048 transform
// several times slower than one thread. Each row meets the same codelets
// either way, so the values are the same. A multiple of 8 rows keeps every
// block at the alignment its plan was made for.
constexpr int kRowBlock = 8;

// The 2-D transform of height rows by width columns in place: every row,
// then every column.
void transform2D(fftwf_complex* c, int width, int height, int sign)
{
    PlanCache& cache = PlanCache::instance();
    const int block = std::min(kRowBlock, height);
    const int blocks = (height + block - 1) / block;
    fftwf_plan full = cache.many(width, block, c, 1, width, sign, false);
    fftwf_plan rest = height % block ? cache.many(width, height % block, c, 1, width, sign, false) : nullptr;
    const int64_t grain = std::max<int64_t>(1, blocks / (4 * ThreadPool::shared().threadCount()));
    ThreadPool::shared().parallelFor(blocks, grain, [&](int64_t first, int64_t last) {
        for (int64_t b = first; b < last; ++b) {
            fftwf_complex* rows = c + std::size_t(b) * block * std::size_t(width);
            const int n = std::min<int64_t>(block, height - b * block);
            fftwf_execute_dft(n == block ? full : rest, rows, rows);
        }
    });
    transformColumns(c, width, width, height, sign);
}

// The forward 2-D transform of a real image of height rows by width columns
// into out (width x height complex values): real-input transforms of the
// rows give columns 0 .. width / 2, the columns of those are transformed,
// and the rest follows from the symmetry of a real image's transform,
// F(width - u, v) = conj F(u, (height - v) % height), filled in afterwards
// row by row: writing it from each block of columns instead scatters the
// stores across every row of a fresh array, which cost more than the column
// transforms. Half the arithmetic of the complex transform.
void realTransform2D(float* in, fftwf_complex* out, int width, int height)
{
    const int half = width / 2 + 1;
    fftwf_plan rows = PlanCache::instance().realRows(width, height, in, out, width);
    fftwf_execute_dft_r2c(rows, in, out);
    transformColumns(out, width, half, height, FFTW_FORWARD);
    // The mirrored half row by row, each written front to back from the
    // transformed half of its partner row.
    const int lastMirrored = width - half;
    ThreadPool::shared().parallelFor(height, 64, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            fftwf_complex* row = out + std::size_t(y) * width;
            const fftwf_complex* from = out + std::size_t((height - y) % height) * width;
            for (int x = width - lastMirrored; x < width; ++x) {
                row[x][0] = from[width - x][0];
                row[x][1] = -from[width - x][1];
            }
        }
    });
}

// The centred power spectrum of a real image (what forwardFFT, centreOrigin
// and toModulusSquare leave, value for value) into power (width x height).
// The rows go through the same kept plan as in forwardFFT, into a buffer of
// full-width rows (a plan for half-width rows may round differently), the
// columns of the half spectrum are transformed, and each row of the result
// takes the modulus squares of its own half row and of its mirror image
// straight to their centred places: the other half of the transform is
// never written, nor moved.
void realPowerSpectrum(float* in, float* power, int width, int height)
{
    const int half = width / 2 + 1;
    auto* spectrum = reinterpret_cast<fftwf_complex*>(allocatePixelFloats(2 * std::size_t(width) * height));
    try {
        fftwf_plan rows = PlanCache::instance().realRows(width, height, in, spectrum, width);
        fftwf_execute_dft_r2c(rows, in, spectrum);
        transformColumns(spectrum, width, half, height, FFTW_FORWARD);
        // Each row of the result from the transformed half of its own row and
        // of its partner row, written in the order of the result.
        const int dx = width / 2, dy = height / 2, lastMirrored = width - half;
        ThreadPool::shared().parallelFor(height, 64, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) {
                float* row = power + std::size_t((y + dy) % height) * width;
                const fftwf_complex* from = spectrum + std::size_t(y) * width;
                for (int u = 0; u < half; ++u) {
                    const int x = u + dx < width ? u + dx : u + dx - width;
                    row[x] = modulusSquare(from[u][0], from[u][1]);
                }
                const fftwf_complex* mirror = spectrum + std::size_t((height - y) % height) * width;
                for (int u = 1; u <= lastMirrored; ++u) {
                    const int x = width - u + dx < width ? width - u + dx : dx - u;
                    row[x] = modulusSquare(mirror[u][0], -mirror[u][1]);
                }
            }
        });
    } catch (...) {
        freePixelFloats(reinterpret_cast<float*>(spectrum));
        throw;
    }
    freePixelFloats(reinterpret_cast<float*>(spectrum));
}

} // namespace

void runFftwPlanner(const std::function<void()>& plan)
{
    PlanCache::instance().runPlanner(plan);
}

// In place on the store: a 1-D transform when it is one row high, else the
// 2-D transform.
void TArray2D::transform(int sign)
{
    makeComplex();
    if (count <= 0)
        return;
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    if (height == 1) {
        fftwf_plan plan = PlanCache::instance().many(width, 1, c, 1, width, sign, true);
        fftwf_execute_dft(plan, c, c);
    } else {
        transform2D(c, width, height, sign);
    }
}

void TArray2D::forwardFFT()
{
    if (!isComplex && height > 1 && count > 0) {
        float* fresh = allocatePixelFloats(2 * static_cast<std::size_t>(count));
        try {
            realTransform2D(data, reinterpret_cast<fftwf_complex*>(fresh), width, height);
        } catch (...) {
            freePixelFloats(fresh);
            throw;
        }
        replaceData(fresh);
        isComplex = true;
    } else {
        transform(FFTW_FORWARD);
    }
    isWrapped = 1;
}

void TArray2D::toPowerSpectrum()
{
    if (!isComplex && height > 1 && count > 0) {
        float* fresh = allocatePixelFloats(static_cast<std::size_t>(count));
        try {
            realPowerSpectrum(data, fresh, width, height);
        } catch (...) {
            freePixelFloats(fresh);
            throw;
        }
        replaceData(fresh);
        isWrapped = 0;
        return;
    }
    forwardFFT();
    centreOrigin();
    toModulusSquare();
}

void TArray2D::inverseFFT(bool keepComplex, bool normalise)
{
    transform(FFTW_BACKWARD);
    const float factor = static_cast<float>(1.0 / (static_cast<double>(width) * height));
    if (!keepComplex && count > 0) {
        // The real part and the scaling in one pass.
        float* fresh = allocatePixelFloats(static_cast<std::size_t>(count));
        const float f = normalise ? factor : 1.0f;
        for (int i = 0; i < count; ++i)
            fresh[i] = data[2 * i] * f;
        replaceData(fresh);
        isComplex = false;
    } else if (normalise && data) {
        vectorMultiplyScalar(data, 1, &factor, data, 1, static_cast<int>(floatCount()));
    }
    isWrapped = 0;
}

// --- resampling and loading ---------------------------------------------------

bool TArray2D::resize(int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return true;
    if (newWidth < 0 || newHeight < 0)
        return false;
    const long long newCount = static_cast<long long>(newWidth) * newHeight;
    if (newCount > std::numeric_limits<std::int32_t>::max())
        return false;
    const int ps = isComplex ? 2 : 1;
    float* fresh = tryAllocatePixelFloats(static_cast<std::size_t>(newCount) * ps);
    if (!fresh && newCount > 0)
        return false;

    if (newCount > 0 && count > 0) {
        const float sx = static_cast<float>(width) / static_cast<float>(newWidth);
        const float sy = static_cast<float>(height) / static_cast<float>(newHeight);
        for (int i = 0; i < newHeight; ++i) {
            const float fy = i * sy;
            const int iy = std::min(static_cast<int>(fy), height - 1);
            const float ty = fy - iy;
            const int below = iy + 1 < height ? iy + 1 : 0;
            for (int j = 0; j < newWidth; ++j) {
                const float fx = j * sx;
                const int ix = std::min(static_cast<int>(fx), width - 1);
                const float tx = fx - ix;
                const int right = ix + 1 < width ? ix + 1 : 0;
                const float* p = pixelAt(ix, iy);
                const float* r = pixelAt(right, iy);
                const float* lo = pixelAt(ix, below);
                const float* lr = pixelAt(right, below);
                float* out = fresh + (static_cast<std::size_t>(i) * newWidth + j) * ps;
                for (int c = 0; c < ps; ++c)
                    out[c] = static_cast<float>(ty * (tx * lr[c] + (1 - tx) * lo[c]) +
                                                (1.0 - ty) * (tx * r[c] + (1 - tx) * p[c]));
            }
        }
    } else if (fresh) {
        std::memset(fresh, 0, static_cast<std::size_t>(newCount) * ps * sizeof(float));
    }
    replaceData(fresh);
    width = newWidth;
    height = newHeight;
    count = static_cast<std::int32_t>(newCount);
    return true;
}

void TArray2D::setData(const void* buffer, PixelType type, bool columnMajor)
{
    const bool complex = isComplexPixelType(type);
    if (buffer && pixelTypeBytes(type) > 0 && complex != isComplex)
        reallocate(complex); // every pixel is overwritten below
    else if (complex)
        makeComplex();
    else
        toRealPart();
    if (!buffer || !data)
        return;
    convertPixels(buffer, type, width, height, columnMajor, data);
}

void convertPixels(const void* buffer, PixelType type, int width, int height, bool columnMajor, float* data)
{
    if ((type == kPixelFloat || type == kPixelComplexFloat) && !columnMajor) {
        std::memcpy(data, buffer, static_cast<std::size_t>(width) * height * sizeof(float) * (type == kPixelFloat ? 1 : 2));
        return;
    }
    switch (type) {
    case kPixelInt8: convertElements<std::int8_t>(buffer, data, width, height, 1, columnMajor); break;
    case kPixelUInt8: convertElements<std::uint8_t>(buffer, data, width, height, 1, columnMajor); break;
    case kPixelInt16: convertElements<std::int16_t>(buffer, data, width, height, 1, columnMajor); break;
    case kPixelUInt16: convertElements<std::uint16_t>(buffer, data, width, height, 1, columnMajor); break;
    case kPixelInt32: convertElements<std::int32_t>(buffer, data, width, height, 1, columnMajor); break;
    case kPixelUInt32: convertElements<std::uint32_t>(buffer, data, width, height, 1, columnMajor); break;
    case kPixelFloat: convertElements<float>(buffer, data, width, height, 1, columnMajor); break;
    case kPixelDouble: convertElements<double>(buffer, data, width, height, 1, columnMajor); break;
    case kPixelComplexFloat: convertElements<float>(buffer, data, width, height, 2, columnMajor); break;
    case kPixelComplexDouble: convertElements<double>(buffer, data, width, height, 2, columnMajor); break;
    case kPixelRGBA: convertRGBA(buffer, data, width, height, columnMajor); break;
    default: break;
    }
}

// --- statistics ---------------------------------------------------------------

void TArray2D::resetStatistics()
{
    cachedMean = kStatisticNotComputed;
    cachedMinimum = kNotComputedF;
    cachedMaximum = kNotComputedF;
    cachedStandardDeviation = kStatisticNotComputed;
}

namespace {

// The extreme of a region of fractions, row by row: the largest (or
// smallest) value, or modulus for complex data, from the start value.
template <bool largest>
float regionExtreme(const TArray2D& a, const PixelRegion& r)
{
    float m = largest ? -1e20f : 1e20f;
    const int n = r.c1 - r.c0;
    for (int y = r.r0; y < r.r1 && n > 0; ++y) {
        float row;
        if (a.isComplex)
            row = largest ? largestModulus(a.pixelAt(r.c0, y), n) : smallestModulus(a.pixelAt(r.c0, y), n);
        else if (largest)
            vectorMaximum(a.realPixelAt(r.c0, y), 1, &row, n);
        else
            vectorMinimum(a.realPixelAt(r.c0, y), 1, &row, n);
        m = (largest ? row > m : row < m) ? row : m;
    }
    return m;
}

} // namespace

float TArray2D::maximum(const DoubleRect* region)
{
    if (region)
        return regionExtreme<true>(*this, regionOf(*region, width, height));
    if (cachedMaximum == kNotComputedF)
        cachedMaximum = regionExtreme<true>(*this, PixelRegion{0, height, 0, width});
    return cachedMaximum;
}

float TArray2D::minimum(const DoubleRect* region)
{
    if (region)
        return regionExtreme<false>(*this, regionOf(*region, width, height));
    cachedMinimum = regionExtreme<false>(*this, PixelRegion{0, height, 0, width});
    return cachedMinimum;
}

double TArray2D::mean(const DoubleRect* region)
{
    if (!region) {
        if (cachedMean != kStatisticNotComputed)
            return cachedMean;
        if (isComplex) {
            cachedMean = sumOfModuli(data, count) / count;
        } else {
            float m;
            vectorMean(data, 1, &m, count);
            cachedMean = m;
        }
        return cachedMean;
    }
    const PixelRegion r = regionOf(*region, width, height);
    double sum = 0.0;
    for (int y = r.r0; y < r.r1 && r.c1 > r.c0; ++y) {
        const int n = r.c1 - r.c0;
        if (isComplex) {
            sum += sumOfModuli(pixelAt(r.c0, y), n);
        } else {
            const float* row = realPixelAt(r.c0, y);
            for (int i = 0; i < n; ++i)
                sum += row[i];
        }
    }
    return sum / static_cast<double>(r.pixels());
}

double TArray2D::standardDeviation(const DoubleRect* region)
{
    if (!region) {
        if (cachedStandardDeviation != kStatisticNotComputed)
            return cachedStandardDeviation;
        const float m = static_cast<float>(mean(nullptr));
        const double sum =
            isComplex ? sumOfSquaredModulusDeviations(data, count, m) : sumOfSquaredDeviations(data, count, m);
        cachedStandardDeviation = std::sqrt(sum / count);
        return cachedStandardDeviation;
    }
    const PixelRegion r = regionOf(*region, width, height);
    const float m = static_cast<float>(mean(region));
    double sum = 0.0;
    for (int y = r.r0; y < r.r1 && r.c1 > r.c0; ++y) {
        const int n = r.c1 - r.c0;
        sum += isComplex ? sumOfSquaredModulusDeviations(pixelAt(r.c0, y), n, m)
                         : sumOfSquaredDeviations(realPixelAt(r.c0, y), n, m);
    }
    return std::sqrt(sum / static_cast<double>(r.pixels()));
}
