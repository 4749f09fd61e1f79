#pragma once

// The last accepted values of the randomize dialog, one record for the whole
// program.

#include <cstdint>

struct RandomizeSettings {
    float maxDisplacementAmplitude = 0.5f; // angstroms
    float commonDistance = 1.0f;           // smallest distance between atoms, angstroms
    int32_t maxAttempts = 20;              // further tries to respect the distance
    bool useCommonDistance = true;         // rather than per-element-pair distances
    bool randomizeInsideSelection = true;  // inside (true) or outside (false) the selection
};

inline RandomizeSettings gRandomizeSettings;
