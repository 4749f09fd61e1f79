#pragma once

// Drawing a crystal's reciprocal lattice over or instead of the crystal
// belongs to the diffraction code, which installs it here. Until it does, a
// crystal asked for its reciprocal lattice draws nothing in its place.

class QPainter;
class TCrystal;
class TRecipLattice;

struct CrystalDrawingServices {
    // Draws the crystal's own pattern with the crystal's painter: without a
    // zone label of its own, in the crystal's drawing area and bounds.
    void (*drawReciprocalLattice)(TRecipLattice* lattice, TCrystal* crystal, QPainter* painter) = nullptr;
};

CrystalDrawingServices& crystalDrawingServices();
