#include "model/crystal/repeated_site_rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

// A row's bucket: its label and the cell of a grid over the unit cell
// whose side is the tolerance, so that a row's repeat lies in its own
// bucket or a neighbouring one.
struct BucketKey {
    int label;
    int64_t i, j, k;
    bool operator==(const BucketKey&) const = default;
};

struct BucketHash {
    size_t operator()(const BucketKey& key) const
    {
        uint64_t h = uint64_t(uint32_t(key.label));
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

bool sameSite(const SiteRowPlace& p, const SiteRowPlace& q)
{
    if (p.elements.size() != q.elements.size() || std::fabs(p.occupancy - q.occupancy) > 1e-9)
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
        buckets[k] = std::max<int64_t>(1, int64_t(std::ceil(lengths[k] / tolerance)));
    }
    std::unordered_map<std::string, int> labels;
    std::unordered_map<BucketKey, std::vector<int>, BucketHash> placed;
    placed.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const SiteRowPlace& row = rows[r];
        if (row.label.empty() || !std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z))
            continue;
        std::string key = row.label;
        for (char& ch : key)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const int label = labels.emplace(std::move(key), int(labels.size())).first->second;
        const double p[3] = {row.x, row.y, row.z};
        int64_t at[3];
        for (int k = 0; k < 3; ++k)
            at[k] = std::min(buckets[k] - 1, int64_t(wrapped(p[k]) * double(buckets[k])));
        auto within = [&](const SiteRowPlace& other) {
            return cellDifference(other.x, row.x) * a < tolerance && cellDifference(other.y, row.y) * b < tolerance &&
                   cellDifference(other.z, row.z) * c < tolerance;
        };
        int earliest = -1;
        for (int64_t di = -1; di <= 1; ++di)
            for (int64_t dj = -1; dj <= 1; ++dj)
                for (int64_t dk = -1; dk <= 1; ++dk) {
                    const BucketKey neighbour{label, (at[0] + di + buckets[0]) % buckets[0],
                                              (at[1] + dj + buckets[1]) % buckets[1],
                                              (at[2] + dk + buckets[2]) % buckets[2]};
                    const auto found = placed.find(neighbour);
                    if (found == placed.end())
                        continue;
                    for (const int other : found->second)
                        if ((earliest < 0 || other < earliest) && within(rows[size_t(other)]) &&
                            sameSite(rows[size_t(other)], row))
                            earliest = other;
                }
        if (earliest >= 0)
            repeats[r] = earliest;
        else
            placed[BucketKey{label, at[0], at[1], at[2]}].push_back(int(r));
    }
    return repeats;
}
