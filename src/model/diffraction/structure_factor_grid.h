#pragma once

// The phase sums S(h, k, l) = sum_j w_j exp(-2 pi i (h x_j + k y_j + l z_j))
// of many atoms for every index of a box, from the atoms spread on a grid
// and one fast Fourier transform instead of a sum per reflection.
//
// Each atom is spread over a few grid points around it with a Kaiser-Bessel
// window; the transform of the grid is the phase sums times the window's
// transform, which is divided out. The grid is 5/4 as fine as the largest
// index needs along each axis, and the window is wide enough that the result
// holds to about 1e-6 of sum |w_j| (single-precision transforms), so a
// reflection of the cell's order of strength keeps 1e-4 of its value. The
// cost is that of the transform (grid points x log) plus the window's points
// per atom, whatever the number of reflections: for cells of thousands of
// atoms it is far below the direct sum.
//
// Coordinates are fractional; the cell's shape does not enter.

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class GriddedPhaseSums
{
public:
    // Reports the work done of the total; returning false cancels.
    using Progress = std::function<bool(int64_t done, int64_t total)>;

    // The sums for |h| <= hMax, |k| <= kMax, |l| <= lMax over the atoms
    // (count of them). Runs on the program's thread pool, calling progress
    // now and then from the calling thread. Returns false when cancelled or
    // when the grid does not fit in memory (then nothing is held).
    bool compute(const double* x, const double* y, const double* z, const float* w, int count, int hMax, int kMax,
                 int lMax, const Progress& progress = {});

    // S(h, k, l) inside the box computed.
    std::complex<float> at(int h, int k, int l) const
    {
        if (l < 0)
            return std::conj(at(-h, -k, -l));
        const int a = h < 0 ? h + m_[0] : h, b = k < 0 ? k + m_[1] : k;
        const std::complex<float> v = grid_.get()[(static_cast<size_t>(a) * m_[1] + b) * half_ + l];
        return v * (deconvolve_[0][static_cast<size_t>(h + hMax_)] * deconvolve_[1][static_cast<size_t>(k + kMax_)]
                    * deconvolve_[2][static_cast<size_t>(l)]);
    }

    // Grid points along each axis for a largest index there (for cost estimates).
    static int gridSize(int indexMax);
    // A rough count of the operations of compute, to weigh it against the
    // direct sum's atoms x reflections.
    static double estimatedCost(int atoms, int hMax, int kMax, int lMax);

private:
    int m_[3] = {0, 0, 0};
    int half_ = 0; // complex values per row of the last axis: m_[2] / 2 + 1
    int hMax_ = 0, kMax_ = 0, lMax_ = 0;
    // A large buffer (core/large_buffer.h), left uninitialised until the
    // threads that spread the atoms clear their planes.
    struct Release {
        void operator()(std::complex<float>* p) const;
    };
    std::unique_ptr<std::complex<float>, Release> grid_;
    // 1 / the window's transform, per index: [-hMax, hMax], [-kMax, kMax], [0, lMax].
    std::vector<float> deconvolve_[3];
};
