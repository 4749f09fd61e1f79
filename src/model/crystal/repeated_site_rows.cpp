#include "model/crystal/repeated_site_rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

// A row's bucket: its label and the cell of a grid over the unit cell
// whose side is a few times the tolerance, so that a row's repeat lies in
// its own bucket or, for a row near a bucket's face, in the one beyond it.
struct BucketKey {
    uint64_t label; // a hash of the label, ignoring case
    int64_t i, j, k;
    bool operator==(const BucketKey&) const = default;
};

struct BucketHash {
    size_t operator()(const BucketKey& key) const
    {
        uint64_t h = key.label;
        for (const int64_t v : {key.i, key.j, key.k})
            h = (h ^ uint64_t(v)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
        return size_t(h ^ (h >> 29));
    }
};

double wrapped(double f)
{
    return f - std::floor(f);
}

// The shortest difference of two fractional coordinates across the cell edge.
double cellDifference(double p, double q)
{
    const double d = p - q;
    return std::fabs(d - std::nearbyint(d));
}

uint64_t labelHash(const std::string& label)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char ch : label)
        h = (h ^ uint64_t(std::toupper(static_cast<unsigned char>(ch)))) * 0x100000001b3ull;
    return h;
}

bool sameLabel(const std::string& p, const std::string& q)
{
    return p.size() == q.size() && std::equal(p.begin(), p.end(), q.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool sameSite(const SiteRowPlace& p, const SiteRowPlace& q)
{
    if (!sameLabel(p.label, q.label) || p.elements.size() != q.elements.size() ||
        std::fabs(p.occupancy - q.occupancy) > 1e-9)
        return false;
    for (size_t e = 0; e < p.elements.size(); ++e)
        if (p.elements[e].first != q.elements[e].first || std::fabs(p.elements[e].second - q.elements[e].second) > 1e-9)
            return false;
    return true;
}

} // namespace

std::vector<int> repeatedSiteRows(const std::vector<SiteRowPlace>& rows, double a, double b, double c,
                                  double tolerance)
{
    std::vector<int> repeats(rows.size(), -1);
    const double lengths[3] = {a, b, c};
    int64_t buckets[3];
    for (int k = 0; k < 3; ++k) {
        if (!(lengths[k] > 0.0) || !std::isfinite(lengths[k]) || !(tolerance > 0.0))
            return repeats;
        buckets[k] = std::clamp<int64_t>(int64_t(lengths[k] / (4.0 * tolerance)), 1, int64_t(1) << 40);
    }
    // The rows kept in each bucket, as a chain through next, latest first.
    std::unordered_map<BucketKey, int, BucketHash> placed;
    placed.reserve(rows.size());
    std::vector<int> next(rows.size(), -1);
    for (size_t r = 0; r < rows.size(); ++r) {
        const SiteRowPlace& row = rows[r];
        if (row.label.empty() || !std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z))
            continue;
        const uint64_t label = labelHash(row.label);
        const double p[3] = {row.x, row.y, row.z};
        int64_t at[3];
        // The buckets along each axis that may hold the repeat: the row's
        // own, and the one beyond a face the row lies within the tolerance of.
        int64_t near[3][3];
        int nearCount[3];
        for (int k = 0; k < 3; ++k) {
            const double scaled = wrapped(p[k]) * double(buckets[k]);
            at[k] = std::min(buckets[k] - 1, int64_t(scaled));
            const double reach = tolerance / lengths[k] * double(buckets[k]);
            nearCount[k] = 0;
            near[k][nearCount[k]++] = at[k];
            for (const int64_t step : {int64_t(-1), int64_t(1)}) {
                const bool close = step < 0 ? scaled - double(at[k]) < reach : double(at[k] + 1) - scaled < reach;
                const int64_t beyond = (at[k] + step + buckets[k]) % buckets[k];
                if (close && std::find(near[k], near[k] + nearCount[k], beyond) == near[k] + nearCount[k])
                    near[k][nearCount[k]++] = beyond;
            }
        }
        auto within = [&](const SiteRowPlace& other) {
            return cellDifference(other.x, row.x) * a < tolerance && cellDifference(other.y, row.y) * b < tolerance &&
                   cellDifference(other.z, row.z) * c < tolerance;
        };
        int earliest = -1;
        for (int i = 0; i < nearCount[0]; ++i)
            for (int j = 0; j < nearCount[1]; ++j)
                for (int k = 0; k < nearCount[2]; ++k) {
                    const auto found = placed.find(BucketKey{label, near[0][i], near[1][j], near[2][k]});
                    if (found == placed.end())
                        continue;
                    for (int other = found->second; other >= 0; other = next[size_t(other)])
                        if ((earliest < 0 || other < earliest) && within(rows[size_t(other)]) &&
                            sameSite(rows[size_t(other)], row))
                            earliest = other;
                }
        if (earliest >= 0) {
            repeats[r] = earliest;
        } else {
            const auto [head, fresh] = placed.try_emplace(BucketKey{label, at[0], at[1], at[2]}, int(r));
            if (!fresh) {
                next[r] = head->second;
                head->second = int(r);
            }
        }
    }
    return repeats;
}
