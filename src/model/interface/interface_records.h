#pragma once

// The records that describe an interface: the orientation relationship
// between its two crystals, the parameters a new interface is made from and
// the options of its build. Dialogs work on copies their caller owns.
//
// Sign conventions: rotations the forms show as clockwise (the axis-angle
// form's angle, grain B's rotation) are held negated.

#include <cstdint>

#include "core/geometry.h"

class TCrystal;

struct InterfaceOrientation {
    Vector4 planeA{1.0, 0.0, 0.0, 0.0};     // plane of A parallel to planeB
    Vector4 planeB{1.0, 0.0, 0.0, 0.0};
    Vector4 directionA{0.0, 1.0, 0.0, 0.0}; // direction of A parallel to directionB (three indices)
    Vector4 directionB{0.0, 1.0, 0.0, 0.0};
    Vector4 rotationAxis{0.0, 0.0, 1.0, 0.0}; // axis of the axis-angle form, a direction of A
    Vector4 zoneAxis{0.0, 0.0, 1.0, 0.0};     // the viewing direction as typed
    Vector4 interfacePlane{0.0, 1.0, 0.0, 0.0};
    float rotationAngle = 0.0f; // degrees, minus the angle typed
    bool specifyAsPlaneDirection = true;
    bool interfaceIsRelativeToA = true;
    bool zoneAxisIsRelativeToA = true;
    bool zoneAxisIsUVW = true; // a direction, else the normal of a plane
    float rotationCrystalA = 0.0f; // degrees, as typed
    float rotationCrystalB = 0.0f; // degrees, negated
    bool drawPenetratingLattices = false;
};

struct InterfaceParameters {
    TCrystal* crystalA = nullptr; // not owned
    TCrystal* crystalB = nullptr; // not owned
    InterfaceOrientation orientation;
    float interfaceWidth = 50.0f;  // angstroms
    float interfaceHeight = 50.0f; // angstroms
    float minDistance = 1.5f;      // smallest distance between atoms of the two grains
    bool fourIndexA = false;
    bool fourIndexB = false;
};

struct InterfaceOptions {
    TCrystal* crystalA = nullptr; // the interface's own copies, not owned
    TCrystal* crystalB = nullptr;
    Vector4 translationA;         // angstroms, interface frame
    Vector4 translationB;
    float proximityTop = 0.0f;    // how far the top grain stays above the interface
    float proximityBottom = 0.0f; // how far the bottom grain stays below it
    float rotationA = 0.0f;       // degrees, as typed
    float rotationB = 0.0f;       // degrees, negated
    float rotationOfInterface = 0.0f; // tilt about x, degrees
    float depth = 10.0f;          // with fixedDepth
    float depthA = 0.0f;          // repeat distances along the view, filled by getOptions
    float depthB = 0.0f;
    float commonDepth = 0.0f;     // the shortest common repeat of both, filled by getOptions (0: none)
    float blockHeight = 0.0f;     // the shown block, filled by getOptions (0: not known)
    int32_t numRepeatA = 1;
    int32_t numRepeatB = 1;
    bool topCrystalIsA = true;
    bool fixedDepth = false;
};
