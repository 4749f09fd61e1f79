#include "model/diffraction/zone_lattice.h"

#include <cmath>
#include <numeric>
#include <utility>

namespace {

constexpr int64_t kLargestWholeIndex = 1'000'000;

double dotOf(const double g[3][3], const int64_t a[3], const int64_t b[3])
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sum += static_cast<double>(a[i]) * g[i][j] * static_cast<double>(b[j]);
    return sum;
}

// x, y with x a + y b = gcd(a, b) (a, b >= 0, not both 0).
int64_t extendedGcd(int64_t a, int64_t b, int64_t& x, int64_t& y)
{
    if (b == 0) {
        x = 1;
        y = 0;
        return a;
    }
    int64_t x1 = 0, y1 = 0;
    const int64_t d = extendedGcd(b, a % b, x1, y1);
    x = y1;
    y = x1 - (a / b) * y1;
    return d;
}

} // namespace

bool wholeDirection(const Vector4& uvw, int64_t out[3])
{
    const double c[3] = {uvw.x, uvw.y, uvw.z};
    double largest = 0.0;
    for (double v : c) {
        if (!std::isfinite(v))
            return false;
        largest = std::max(largest, std::fabs(v));
    }
    if (!(largest > 0.0))
        return false;
    bool found = false;
    for (int q = 1; q <= 1000 && !found; ++q) {
        found = true;
        for (int i = 0; i < 3; ++i) {
            const double scaled = c[i] * q;
            if (std::fabs(scaled - std::round(scaled)) > 1e-3 || std::fabs(scaled) > kLargestWholeIndex) {
                found = false;
                break;
            }
        }
        if (found)
            for (int i = 0; i < 3; ++i)
                out[i] = static_cast<int64_t>(std::llround(c[i] * q));
    }
    if (!found)
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<int64_t>(std::llround(c[i] * 1000.0 / largest));
    const int64_t common = std::gcd(std::gcd(out[0], out[1]), out[2]);
    if (common == 0)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] /= common;
    return true;
}

bool reducedZoneBasis(const int64_t uvw[3], const double metric[3][3], ZoneBasis& out)
{
    const int64_t common = std::gcd(std::gcd(uvw[0], uvw[1]), uvw[2]);
    if (common == 0)
        return false;
    const int64_t u = uvw[0] / common, v = uvw[1] / common, w = uvw[2] / common;
    int64_t p[3], q[3];
    if (u == 0 && v == 0) {
        const int64_t a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
        std::copy(a, a + 3, p);
        std::copy(b, b + 3, q);
    } else {
        // p = (v', -u', 0) with u = d u', v = d v'; q = (w x, w y, -d) with
        // x u' + y v' = 1. Then p x q = (u, v, w): together they span every
        // reflection of the zone.
        int64_t x = 0, y = 0;
        const int64_t d = extendedGcd(std::llabs(u), std::llabs(v), x, y);
        if (u < 0)
            x = -x;
        if (v < 0)
            y = -y;
        const int64_t up = u / d, vp = v / d;
        p[0] = vp;
        p[1] = -up;
        p[2] = 0;
        q[0] = w * x;
        q[1] = w * y;
        q[2] = -d;
    }
    // Lagrange's reduction: subtract the nearest whole multiple of the
    // shorter from the longer until neither shortens the other.
    double pp = dotOf(metric, p, p), qq = dotOf(metric, q, q);
    if (!(pp > 0.0) || !(qq > 0.0) || !std::isfinite(pp) || !std::isfinite(qq))
        return false;
    for (int step = 0; step < 200; ++step) {
        if (qq < pp) {
            std::swap(p, q);
            std::swap(pp, qq);
        }
        const double m = std::round(dotOf(metric, p, q) / pp);
        if (m == 0.0 || !std::isfinite(m))
            break;
        const int64_t k = static_cast<int64_t>(m);
        for (int i = 0; i < 3; ++i)
            q[i] -= k * p[i];
        const double shorter = dotOf(metric, q, q);
        if (!(shorter < qq))
            break; // rounding alone: it shortens no more
        qq = shorter;
    }
    if (qq < pp) {
        std::swap(p, q);
        std::swap(pp, qq);
    }
    std::copy(p, p + 3, out.first);
    std::copy(q, q + 3, out.second);
    return true;
}
