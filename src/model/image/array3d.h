#pragma once

// A three-dimensional block of float or interleaved complex samples: an MRC
// volume, the density volume of a crystal, a voxelised surface. Voxel
// (x, y, z) is element x + nx (y + ny z), a pair when complex.

#include "core/object.h"

#include <cstddef>
#include <cstdint>

// Value ranges of a complex volume.
struct ComplexRange {
    double minimumModulus = 0.0, maximumModulus = 0.0;
    double minimumReal = 0.0, maximumReal = 0.0;
    double minimumImaginary = 0.0, maximumImaginary = 0.0;
    float minimumPhase = 0.0f, maximumPhase = 0.0f; // radians
};

// A sub-volume; each maximum is exclusive.
struct Box3D {
    std::int32_t minX = 0, minY = 0, minZ = 0;
    std::int32_t maxX = 0, maxY = 0, maxZ = 0;
};

class TArray3D : public TObject
{
public:
    // kind 2 complex, else real; data (null: zeros) gives count or 2 x count
    // floats. Throws OutOfMemory naming the volume when the samples cannot be
    // held, or would take more than the process can still be given.
    TArray3D(int nx, int ny, int nz, int kind, const void* data);
    // A complex volume pairing two real ones of one size; it takes the real
    // part's size and order.
    TArray3D(const TArray3D& realPart, const TArray3D& imaginaryPart);
    TArray3D(const TArray3D& other);
    TArray3D& operator=(const TArray3D&) = delete;
    ~TArray3D() override;

    float* voxelAt(int x, int y, int z) const
    {
        return data + (static_cast<std::ptrdiff_t>(z) * ny * nx + static_cast<std::ptrdiff_t>(y) * nx + x) *
                          (isComplex ? 2 : 1);
    }
    std::size_t floatCount() const { return static_cast<std::size_t>(count) * (isComplex ? 2 : 1); }

    // Smallest and largest float of a real volume (from 1e20 and -1e20).
    void valueRange(double range[2]) const;
    // Ranges of modulus, real and imaginary part and phase of a complex volume.
    void complexRange(ComplexRange& out) const;
    // The extreme value (modulus when complex) and the position of its first
    // occurrence in z, y, x order; any position pointer may be null.
    float maximum(int* x, int* y, int* z) const;
    float minimum(int* x, int* y, int* z) const;
    // The section (z index) whose samples add up to the most in magnitude,
    // the first of equal ones; 0 for a volume of zeros.
    int fullestSection() const;

    float* data = nullptr; // owned
    std::int32_t count = 0;
    std::int32_t nx = 0, ny = 0, nz = 0;
    bool isComplex = false;
    std::int32_t isWrapped = 0;

private:
    void allocate();
};
