#pragma once

// What the slab and interface build benchmarks share: one copper crystal
// (Fm-3m, a = 3.615 A) built once per process, and the process's peak
// resident size, which the benchmarks report beside their times.

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "model/crystal/crystal.h"
#include "resources_init.h"

inline std::unique_ptr<TCrystal> makeCopper()
{
    initQuarvexResources();
    auto crystal = std::make_unique<TCrystal>();
    const double right = std::asin(1.0);
    crystal->a = crystal->b = crystal->c = 3.615;
    crystal->alpha = crystal->beta = crystal->gamma = right;
    crystal->updateLatticeMetric();
    delete[] crystal->basisAtoms;
    crystal->basisAtoms = new AtomSite[1];
    crystal->basisAtomCount = 1;
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(225, false);
    crystal->setName("Cu");
    return crystal;
}

inline TCrystal& copper()
{
    static std::unique_ptr<TCrystal> crystal = makeCopper();
    return *crystal;
}

// Resets the peak resident size of the process (Linux 4.0 and later).
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident size in megabytes.
inline double peakMemoryMB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kB = 0.0;
            status >> kB;
            return kB / 1024.0;
        }
        std::getline(status, key);
    }
    return 0.0;
}
