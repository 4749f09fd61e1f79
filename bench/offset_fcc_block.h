// The crystal the benchmarks share: the default 4 angstrom cubic cell with 4
// atoms moved off the cell faces (face-centred positions shifted by a quarter),
// so that a block of na x nb x nc cells holds exactly 4 na nb nc display atoms
// and no boundary images; nearest neighbours are 2.83 angstrom apart. Zone axis
// [123], display list built.

#pragma once

#include <cstdint>
#include <memory>

#include "model/crystal/crystal.h"
#include "resources_init.h"

inline std::unique_ptr<TCrystal> makeOffsetFccBlock(int na, int nb, int nc)
{
    initQuarvexResources();
    auto crystal = std::make_unique<TCrystal>();
    const double sites[4][3] = {{0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
    delete[] crystal->basisAtoms;
    crystal->basisAtoms = new AtomSite[4];
    crystal->basisAtomCount = 4;
    for (int i = 0; i < 4; ++i) {
        crystal->basisAtoms[i].x = sites[i][0];
        crystal->basisAtoms[i].y = sites[i][1];
        crystal->basisAtoms[i].z = sites[i][2];
    }
    crystal->setSpaceGroup(1, false);
    crystal->setNumberOfUnitCells(static_cast<int16_t>(na), static_cast<int16_t>(nb), static_cast<int16_t>(nc));
    crystal->setZoneAxis(Vector4(1.0, 2.0, 3.0, 0.0));
    crystal->buildDisplayList();
    return crystal;
}
