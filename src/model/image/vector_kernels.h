#pragma once

// Strided float kernels behind the pixel store's loops. A stride counts
// floats; each kernel visits the n elements 0, stride, ..., (n - 1) x stride.

// Largest element, starting from -1e20 (an element wins only when greater,
// so NaN never does); n <= 0 gives -1e20.
void vectorMaximum(const float* src, int stride, float* result, int n);
// Smallest element, starting from 1e20; n <= 0 gives 1e20.
void vectorMinimum(const float* src, int stride, float* result, int n);
// Sum in double divided by n, rounded to float; n <= 0 gives NaN.
void vectorMean(const float* src, int stride, float* result, int n);
void vectorClear(float* dst, int stride, int n);
void vectorFill(const float* value, float* dst, int stride, int n);
// dst element k = src element k + *value (src and dst may be the same).
void vectorAddScalar(const float* src, int srcStride, const float* value, float* dst, int dstStride, int n);
// dst element k = src element k x *value (src and dst may be the same).
void vectorMultiplyScalar(const float* src, int srcStride, const float* value, float* dst, int dstStride,
                          int n);
// dst[i] = ln(src[i]) in single precision (within about one unit in the
// last place; 0 gives -inf, negative values NaN).
void logArray(const float* src, int n, float* dst);
// dst[i] = ln((src[i] + first) + second), each sum rounded to float: two
// scalar shifts and the logarithm in one pass. src and dst may be the same.
void vectorShiftedLog(const float* src, long n, float first, float second, float* dst);
// dst[i] = sign(src[i]) x ln(1 + |src[i]|), formed in double: a logarithm
// that keeps the order of values of either sign and each value's own
// magnitude, where shifting by a large negative minimum would fold every
// smaller value into one. src and dst may be the same.
void vectorSignedLog(const float* src, long n, float* dst);
// dst[i] = src[i] x src[i]; src and dst may be the same array.
void squareArray(const float* src, int n, float* dst);

// Contiguous kernels of the image statistics, explicitly vectorised where
// the processor offers SSE2.
// The running extremes of n values update lo and hi in place (a value
// replaces them only when smaller or greater, so NaN never does); the
// result is the sum in double.
double vectorExtremesAndSum(const float* src, long n, float& lo, float& hi);
// Sum in double of d x d, d = src[i] - mean formed in double and rounded to
// float, the square taken in single precision.
double vectorSquaredDeviations(const float* src, long n, double mean);
// Sum in double of the values above the threshold; their number is added
// to count.
double vectorSumAbove(const float* src, long n, float threshold, long& count);
// dst[i] = sqrt(re^2 + im^2) of the pair i, in single precision.
void vectorModulus(const float* pairs, long n, float* dst);

// Ascending Shell sort in place (gaps n/2, n/4, ..., 1); equal elements are
// never swapped.
void shellSortFloats(float* values, int n);
