#pragma once

// The geometry of a cross-section as the new-cross-section dialog edits it
// and the cross-section keeps it: zone axis (a direction or a plane
// normal), width, height and the depth choice.

#include <cstdint>

class TCrystal;

struct CrossSectionParameters {
    TCrystal* crystal = nullptr; // not owned; its lattice gives the repeat distance
    double zoneAxisH = 0.0;
    double zoneAxisK = 0.0;
    double zoneAxisL = 1.0;
    double zoneAxisFourth = 0.0; // carried along, never shown
    float width = 50.0f;         // angstroms
    float height = 50.0f;
    // The depth in effect: integralDepth with the n-times choice, else specifiedDepth.
    double depth = 10.0;
    float specifiedDepth = 10.0f;
    double integralDepth = 0.0;      // n x repeat distance, unrounded
    bool integralDepthButton = true; // the n-times choice
    // False: the cross-section is one repeat distance deep, whatever the depth.
    bool useFixedDepth = false;
    int32_t timesRepeatDistance = 1;
    float repeatDistance = 0.0f; // set by the caller
    bool viewDirectionHKL = false; // the indices are a plane normal (hkl)
};
