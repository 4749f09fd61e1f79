#pragma once

// A crystal's atoms as they stood before an edit that moves them (see
// TCrystal::saveAtomsState): the cell and its symmetry, the basis, the
// unit-cell atoms, the shown block with every record's state, and its view.

#include <string>
#include <vector>

#include "model/crystal/crystal.h"

struct CrystalAtomsState {
    double a = 0.0, b = 0.0, c = 0.0, alpha = 0.0, beta = 0.0, gamma = 0.0;
    int16_t spaceGroupNumber = 1;
    bool useAlternateSetting = false, hexagonalAxes = false, hasAlternateSetting = false, centrosymmetric = false;
    std::vector<std::string> operators;
    std::vector<AtomSite> basis, cell;
    std::vector<DisplayAtom> shown;
    int16_t numCellsA = 1, numCellsB = 1, numCellsC = 1;
    bool atomsEdited = false, modified = false;
    // The view of the block.
    Matrix4 viewMatrix, orientationMatrix;
    Vector4 zoneAxis, screenOffset;
    Vector3 viewCentre;
    DoubleRect outlineRect;
    double scale = 1.0;
    float fitFactor = 0.85f, zoom = 1.0f, panX = 0.0f, panY = 0.0f, panZ = 0.0f;
    float blockWidth = 0.0f, blockHeight = 0.0f, blockDepthValue = 0.0f, minDepth = 0.0f, maxDepth = 0.0f;
};
