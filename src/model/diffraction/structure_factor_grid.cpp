#include "model/diffraction/structure_factor_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <fftw3.h>

#include "core/large_buffer.h"
#include "core/thread_pool.h"
#include "model/image/array2d.h"

namespace {

// Grid points per index range, and the window: its width in grid points and
// its shape parameter (the usual choice for this oversampling, which puts
// the aliased part of the window's transform at about 1e-7 of its peak).
constexpr double kOversampling = 1.25;
constexpr int kWindowWidth = 10;

double windowShape()
{
    const double w = kWindowWidth, s = kOversampling;
    return M_PI * std::sqrt((w / s) * (w / s) * (s - 0.5) * (s - 0.5) - 0.8);
}

// The modified Bessel function I0 by its series; the arguments here stay
// below 20, where 40 terms reach the last bit of a double.
double besselI0(double x)
{
    const double q = x * x / 4.0;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 40 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// The window at d grid points from the atom (|d| <= W/2).
double window(double d, double beta)
{
    const double r = 2.0 * d / kWindowWidth;
    return besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r)));
}

// Its continuous transform at nu cycles per grid point.
double windowTransform(double nu, double beta)
{
    const double w = kWindowWidth;
    const double t = M_PI * w * nu;
    const double d = beta * beta - t * t;
    if (d > 1e-12) {
        const double r = std::sqrt(d);
        return w * std::sinh(r) / r;
    }
    if (d < -1e-12) {
        const double r = std::sqrt(-d);
        return w * std::sin(r) / r;
    }
    return w;
}

// The smallest n' >= n whose only prime factors are 2, 3, 5 and 7 (sizes the
// transform library does fastest).
int smoothSize(int n)
{
    for (int m = std::max(n, 1);; ++m) {
        int r = m;
        for (int p : {2, 3, 5, 7})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

} // namespace

void GriddedPhaseSums::Release::operator()(std::complex<float>* p) const
{
    releaseLargeBuffer(p);
}

int GriddedPhaseSums::gridSize(int indexMax)
{
    const int modes = 2 * std::max(0, indexMax) + 1;
    return smoothSize(std::max(static_cast<int>(std::ceil(kOversampling * modes)), 2 * kWindowWidth));
}

double GriddedPhaseSums::estimatedCost(int atoms, int hMax, int kMax, int lMax)
{
    const double points = static_cast<double>(gridSize(hMax)) * gridSize(kMax) * gridSize(lMax);
    const double spread = static_cast<double>(atoms) * kWindowWidth * kWindowWidth * kWindowWidth;
    // The transform's passes, and the deconvolution and reading of every reflection.
    return 3.0 * points * std::log2(std::max(points, 2.0)) + spread
           + 20.0 * (2.0 * hMax + 1.0) * (2.0 * kMax + 1.0) * (lMax + 1.0);
}

bool GriddedPhaseSums::compute(const double* x, const double* y, const double* z, const float* w, int count, int hMax,
                               int kMax, int lMax, const Progress& progress)
{
    grid_.reset();
    hMax_ = std::max(0, hMax);
    kMax_ = std::max(0, kMax);
    lMax_ = std::max(0, lMax);
    const int ma = gridSize(hMax_), mb = gridSize(kMax_), mc = gridSize(lMax_);
    m_[0] = ma;
    m_[1] = mb;
    m_[2] = mc;
    half_ = mc / 2 + 1;
    const size_t rowFloats = 2 * static_cast<size_t>(half_);
    grid_.reset(static_cast<std::complex<float>*>(
        allocateLargeBuffer(sizeof(std::complex<float>) * static_cast<size_t>(ma) * mb * half_)));
    if (!grid_)
        return false;
    float* real = reinterpret_cast<float*>(grid_.get());
    auto* complex = reinterpret_cast<fftwf_complex*>(grid_.get());
    const double beta = windowShape();

    ThreadPool& pool = ThreadPool::shared();
    const int64_t pieces = 4 * static_cast<int64_t>(pool.threadCount());
    // Work units for the progress: the window values, the spreading, and
    // the three passes of the transform.
    const int64_t neededB = std::min<int64_t>(mb, 2 * static_cast<int64_t>(kMax_) + 1);
    const int64_t total = count / 64 + 1 + ma + static_cast<int64_t>(ma) * mb / 64 + ma + neededB;
    std::atomic<int64_t> done{0};
    auto waiting = [&]() { return !progress || progress(done.load(std::memory_order_relaxed), total); };
    auto cancelled = [&]() {
        grid_.reset();
        return false;
    };
    if (progress && !progress(0, total))
        return cancelled();

    // The window's values and first grid point on each axis, per atom.
    const int width = kWindowWidth;
    std::vector<float> weights(static_cast<size_t>(count) * 3 * width);
    std::vector<int> first(static_cast<size_t>(count) * 3);
    const double* coords[3] = {x, y, z};
    const int sizes[3] = {ma, mb, mc};
    if (!pool.parallelFor(
            count, 64,
            [&](int64_t begin, int64_t end) {
                for (int64_t i = begin; i < end; ++i) {
                    for (int axis = 0; axis < 3; ++axis) {
                        const double f = coords[axis][i] - std::floor(coords[axis][i]);
                        const double u = f * sizes[axis];
                        const int j0 = static_cast<int>(std::floor(u - 0.5 * width)) + 1;
                        first[static_cast<size_t>(3 * i + axis)] = j0;
                        float* v = &weights[(static_cast<size_t>(i) * 3 + axis) * width];
                        for (int j = 0; j < width; ++j)
                            v[j] = static_cast<float>(window(j0 + j - u, beta));
                    }
                    weights[static_cast<size_t>(i) * 3 * width] *= w[i];
                    for (int j = 1; j < width; ++j)
                        weights[static_cast<size_t>(i) * 3 * width + j] *= w[i];
                }
                done.fetch_add((end - begin) / 64, std::memory_order_relaxed);
            },
            waiting))
        return cancelled();

    // Spreading: each piece owns a run of planes along a and adds every
    // atom's share that falls in them, so no two threads write one point.
    const int64_t planeRuns = std::min<int64_t>(ma, pieces);
    if (!pool.parallelFor(
            planeRuns, 1,
            [&](int64_t begin, int64_t end) {
                for (int64_t run = begin; run < end; ++run) {
                    const int p0 = static_cast<int>(run * ma / planeRuns), p1 = static_cast<int>((run + 1) * ma / planeRuns);
                    std::memset(real + p0 * mb * rowFloats, 0, sizeof(float) * (p1 - p0) * mb * rowFloats);
                    for (int i = 0; i < count; ++i) {
                        const int* j0 = &first[static_cast<size_t>(3 * i)];
                        const float* v = &weights[static_cast<size_t>(i) * 3 * width];
                        for (int da = 0; da < width; ++da) {
                            int a = j0[0] + da;
                            a = ((a % ma) + ma) % ma;
                            if (a < p0 || a >= p1)
                                continue;
                            for (int db = 0; db < width; ++db) {
                                int b = j0[1] + db;
                                b = ((b % mb) + mb) % mb;
                                const float vab = v[da] * v[width + db];
                                float* row = real + (static_cast<size_t>(a) * mb + b) * rowFloats;
                                int c = ((j0[2] % mc) + mc) % mc;
                                for (int dc = 0; dc < width; ++dc) {
                                    row[c] += vab * v[2 * width + dc];
                                    if (++c == mc)
                                        c = 0;
                                }
                            }
                        }
                    }
                    done.fetch_add(p1 - p0, std::memory_order_relaxed);
                }
            },
            waiting))
        return cancelled();
    weights = {};
    first = {};

    // The transform, one axis at a time, each pass shared out among the
    // pool's threads (plans executed on their rows): real to complex along
    // c, then along b for the columns c <= lMax, then along a for the
    // columns the box reaches.
    fftwf_plan alongC = nullptr, alongB = nullptr, alongA = nullptr;
    const int columns = std::min(half_, lMax_ + 1);
    runFftwPlanner([&]() {
        // Each plan runs on one thread: the pool shares out the rows.
        fftwf_plan_with_nthreads(1);
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        int n = mc;
        alongC = fftwf_plan_many_dft_r2c(1, &n, 1, real, nullptr, 1, static_cast<int>(rowFloats), complex, nullptr, 1,
                                         half_, flags);
        n = mb;
        alongB = fftwf_plan_many_dft(1, &n, columns, complex, nullptr, half_, 1, complex, nullptr, half_, 1,
                                     FFTW_FORWARD, flags);
        n = ma;
        alongA = fftwf_plan_many_dft(1, &n, columns, complex, nullptr, mb * half_, 1, complex, nullptr, mb * half_, 1,
                                     FFTW_FORWARD, flags);
    });
    auto destroyPlans = [&]() {
        runFftwPlanner([&]() {
            for (fftwf_plan p : {alongC, alongB, alongA})
                if (p)
                    fftwf_destroy_plan(p);
        });
    };
    if (!alongC || !alongB || !alongA) {
        destroyPlans();
        return cancelled();
    }
    const int64_t rows = static_cast<int64_t>(ma) * mb;
    bool finished = pool.parallelFor(
        rows, 64,
        [&](int64_t begin, int64_t end) {
            for (int64_t r = begin; r < end; ++r)
                fftwf_execute_dft_r2c(alongC, real + r * rowFloats, complex + r * half_);
            done.fetch_add((end - begin) / 64, std::memory_order_relaxed);
        },
        waiting);
    finished = finished && pool.parallelFor(
                               ma, 1,
                               [&](int64_t begin, int64_t end) {
                                   for (int64_t a = begin; a < end; ++a) {
                                       fftwf_complex* plane = complex + a * mb * half_;
                                       fftwf_execute_dft(alongB, plane, plane);
                                   }
                                   done.fetch_add(end - begin, std::memory_order_relaxed);
                               },
                               waiting);
    finished = finished && pool.parallelFor(
                               neededB, 1,
                               [&](int64_t begin, int64_t end) {
                                   for (int64_t i = begin; i < end; ++i) {
                                       // k = 0 .. kMax, then the negative ones at the far end.
                                       const int64_t b = i <= kMax_ ? i : mb - (neededB - i);
                                       fftwf_complex* column = complex + b * half_;
                                       fftwf_execute_dft(alongA, column, column);
                                   }
                                   done.fetch_add(end - begin, std::memory_order_relaxed);
                               },
                               waiting);
    destroyPlans();
    if (!finished)
        return cancelled();

    // What the window's transform makes of each index, divided out on reading.
    const int maxima[3] = {hMax_, kMax_, lMax_};
    for (int axis = 0; axis < 3; ++axis) {
        const int lowest = axis == 2 ? 0 : -maxima[axis];
        deconvolve_[axis].resize(static_cast<size_t>(maxima[axis] - lowest + 1));
        for (int i = lowest; i <= maxima[axis]; ++i)
            deconvolve_[axis][static_cast<size_t>(i - lowest)] =
                static_cast<float>(1.0 / windowTransform(static_cast<double>(i) / sizes[axis], beta));
    }
    return !progress || progress(total, total) || cancelled();
}
