#pragma once

// Silicon as a P1 supercell of n x n x n cubic cells (8 n^3 atoms), the
// large cells the diffraction tests time and compare with one cell.

#include <vector>

#include "../crystal/test_crystal_builder.h"
#include "model/crystal/crystal.h"

inline TCrystal* siliconSupercell(int n)
{
    const double f[8][3] = {{0, 0, 0},          {0.5, 0.5, 0},      {0.5, 0, 0.5},      {0, 0.5, 0.5},
                            {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
    std::vector<CrystalTestSite> sites;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (const auto& p : f)
                    sites.push_back({14, (p[0] + i) / n, (p[1] + j) / n, (p[2] + k) / n});
    const double a = 5.431 * n;
    return newTestCrystal(a, a, a, 90, 90, 90, sites, 1);
}
