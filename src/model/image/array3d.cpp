/*
 * Allocates, fills, copies and frees the sample block of a volume, and finds the ranges, extremes
 * and fullest section of its values. Each constructor sets the dimensions and the complex flag
 * first, because allocate() works out count and the block's size from them, and copies samples
 * only afterwards. The queries walk the block as one flat run in storage order, taking two floats
 * per voxel when it is complex. Allocation failures leave as an OutOfMemory exception, so a
 * constructed volume has a null block only when it has no voxels.
 */
#include "model/image/array3d.h"

#include "model/image/array2d.h"
#include "core/system_memory.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

void TArray3D::allocate()
{
    const long long n = static_cast<long long>(nx) * ny * nz;
    const qint64 bytes = n * qint64(sizeof(float)) * (isComplex ? 2 : 1);
    // Leaves by throwing, so the code after each call can rely on the condition having been false.
    const auto refuse = [&](qint64 need) {
        throw OutOfMemory(QStringLiteral("a volume of %1 x %2 x %3 voxels").arg(nx).arg(ny).arg(nz), need);
    };
    // The signs are tested one by one because two negative sides give a positive product. The
    // upper limit keeps count within 32 bits: 2048 x 1024 x 1024 is 2147483648, one too many.
    if (nx < 0 || ny < 0 || nz < 0 || n > std::numeric_limits<std::int32_t>::max())
        refuse(nx < 0 || ny < 0 || nz < 0 ? -1 : bytes);
    // The system may promise memory it cannot give (overcommit), and the
    // program would end when the voxels are first written: a volume beyond
    // what the process can still be given is refused now.
    const qint64 available = availableMemory();
    // A negative answer from availableMemory() skips this test.
    if (available >= 0 && bytes > available)
        refuse(bytes);
    // Has to be set before floatCount() is called, which multiplies it by the floats per voxel.
    count = static_cast<std::int32_t>(n);
    data = tryAllocatePixelFloats(floatCount());
    if (!data && count > 0)
        refuse(bytes);
}

TArray3D::TArray3D(int x, int y, int z, int kind, const void* values)
    : nx(x), ny(y), nz(z), isComplex(kind == 2)
{
    allocate();
    if (!data)
        return;
    if (values)
        std::memcpy(data, values, floatCount() * sizeof(float));
    else
        std::memset(data, 0, floatCount() * sizeof(float));
}

TArray3D::TArray3D(const TArray3D& re, const TArray3D& im)
    : TObject(), nx(re.nx), ny(re.ny), nz(re.nz), isComplex(true), isWrapped(re.isWrapped)
{
    // Both sources must be real and of equal count: the loop runs to the count taken from re and
    // reads both at the same index.
    allocate();
    for (std::int32_t i = 0; i < count; ++i) {
        data[2 * i] = re.data[i];
        data[2 * i + 1] = im.data[i];
    }
}

TArray3D::TArray3D(const TArray3D& other)
    : TObject(other), nx(other.nx), ny(other.ny), nz(other.nz), isComplex(other.isComplex),
      isWrapped(other.isWrapped)
{
    allocate();
    if (data)
        std::memcpy(data, other.data, floatCount() * sizeof(float));
}

TArray3D::~TArray3D()
{
    freePixelFloats(data);
}

void TArray3D::valueRange(double range[2]) const
{
    // NaN samples fail both comparisons and are passed over. An empty volume keeps these start
    // values, so its low end lies above its high end.
    float lo = 1e20f, hi = -1e20f;
    for (std::int32_t i = 0; i < count; ++i) {
        lo = data[i] < lo ? data[i] : lo;
        hi = data[i] > hi ? data[i] : hi;
    }
    range[0] = lo;
    range[1] = hi;
}

void TArray3D::complexRange(ComplexRange& out) const
{
    // Squared moduli are compared so that the root is taken once per limit: 3 + 4i counts as 25
    // and is reported as 5.
    float sqLo = 1e20f, sqHi = -1e20f, reLo = 1e20f, reHi = -1e20f, imLo = 1e20f, imHi = -1e20f;
    float phLo = 1e20f, phHi = -1e20f;
    for (std::int32_t i = 0; i < count; ++i) {
        const float re = data[2 * i], im = data[2 * i + 1];
        const float sq = re * re + im * im;
        const float phase = std::atan2(im, re);
        sqLo = sq < sqLo ? sq : sqLo;
        sqHi = sq > sqHi ? sq : sqHi;
        reLo = re < reLo ? re : reLo;
        reHi = re > reHi ? re : reHi;
        imLo = im < imLo ? im : imLo;
        imHi = im > imHi ? im : imHi;
        phLo = phase < phLo ? phase : phLo;
        phHi = phase > phHi ? phase : phHi;
    }
    out.minimumModulus = std::sqrt(static_cast<double>(sqLo));
    // Without voxels sqHi is still -1e20, whose root would be NaN, so it is handed on as it is.
    out.maximumModulus = sqHi >= 0.0f ? std::sqrt(static_cast<double>(sqHi)) : static_cast<double>(sqHi);
    out.minimumReal = reLo;
    out.maximumReal = reHi;
    out.minimumImaginary = imLo;
    out.maximumImaginary = imHi;
    out.minimumPhase = phLo;
    out.maximumPhase = phHi;
}

namespace {

// The first voxel in storage (z, y, x) order whose value (squared modulus
// when complex) beats the running one strictly.
template <typename Better>
float extremeOf(const TArray3D& a, float start, Better better, int* x, int* y, int* z)
{
    float best = start;
    // Stays 0 when no voxel beats the start value, which then reports position (0, 0, 0).
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < a.count; ++i) {
        const float v = a.isComplex ? a.data[2 * i] * a.data[2 * i] + a.data[2 * i + 1] * a.data[2 * i + 1] : a.data[i];
        if (better(v, best)) {
            best = v;
            at = i;
        }
    }
    // Undoes x + nx (y + ny z): with nx = 4 and ny = 3, index 17 gives x = 1, y = 5 / 4 = 1 and z
    // = 17 / 12 = 1. The zero tests below avoid dividing by an empty side.
    const int nxy = a.nx * a.ny;
    if (x)
        *x = a.nx ? at % a.nx : 0;
    if (y)
        *y = a.nx ? (at % (nxy ? nxy : 1)) / a.nx : 0;
    if (z)
        *z = nxy ? at / nxy : 0;
    return a.isComplex && best >= 0.0f ? std::sqrt(best) : best;
}

} // namespace

int TArray3D::fullestSection() const
{
    if (!data || nx <= 0 || ny <= 0)
        return 0;
    // Counted in floats, so a complex section adds up |re| + |im| of each voxel, not its modulus.
    const std::size_t perSection = static_cast<std::size_t>(nx) * ny * (isComplex ? 2 : 1);
    int fullest = 0;
    double most = 0.0;
    for (int k = 0; k < nz; ++k) {
        const float* v = data + k * perSection;
        double sum = 0.0;
        for (std::size_t i = 0; i < perSection; ++i)
            sum += std::fabs(v[i]);
        if (sum > most) {
            most = sum;
            fullest = k;
        }
    }
    return fullest;
}

float TArray3D::maximum(int* x, int* y, int* z) const
{
    return extremeOf(*this, -1e20f, [](float v, float best) { return v > best; }, x, y, z);
}

float TArray3D::minimum(int* x, int* y, int* z) const
{
    return extremeOf(*this, 1e20f, [](float v, float best) { return v < best; }, x, y, z);
}
