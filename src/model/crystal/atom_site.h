#pragma once

// The atom record of the whole program (AtomSite), the display-list record
// that shows one unit-cell atom in a view (DisplayAtom), and an owning array
// of atom records with its length (AtomSiteArray).
//
// Atom arrays (basis, unit cell, display list, file records, clipboards) are
// allocated with new T[n] and released with delete[], so every record's
// destructor runs and deletes the record's own coordination polyhedron. The
// owner keeps the count.

#include <cstdint>
#include <optional>
#include <string>

#include "core/color.h"

class TCoordinationShape;
class TCrystalObject;

// Display states of atoms.
enum AtomState : int32_t {
    kAtomNormal = 0,
    kAtomSelected = 1,
    kAtomFlagged = 2,    // picked by a measurement
    kAtomStyle3 = 3,     // further drawing styles
    kAtomStyle4 = 4,
    kAtomHidden = 5,     // drawn only while polyhedra are shown
    kAtomRemoved = 6,    // cut; never drawn
};

inline constexpr int kLabelSuffixLength = 5;

struct AtomSite {
    // Points into gElementSymbols (never owned); copper by default.
    const char* symbol;
    // The part of the site label after the element symbol.
    char labelSuffix[kLabelSuffixLength + 1];
    int16_t atomicNumber;
    int32_t typeIndex;   // number of the (symbol, B) type, 1 .. n
    int32_t siteTag;     // label and row of the site in the file it was read from; 0 for none
    double x, y, z;      // fractional, or position in the shown block, or cartesian in builders
    double B;            // Debye-Waller factor, square angstroms
    // B came from a file or from the user; otherwise it is the program's
    // default, which writers must not pass off as measured.
    bool displacementGiven;
    // The standard uncertainty a file gave each fractional coordinate, as
    // it wrote it ("0.4999(6)": 6 in the fourth decimal), packed by
    // packUncertainty into the record's padding; 0 for none, as for atoms
    // typed or made in the program.
    uint16_t coordinateUncertainty[3];
    // The standard uncertainties a file gave the occupancy and the
    // displacement (in the units the file gave it: U or B, as
    // displacementGivenAsB says), packed the same way; 0 for none. A typed
    // value has none.
    uint16_t occupancyUncertainty;
    uint16_t displacementUncertainty;
    // The file gave the displacement as B rather than U, so that a writer
    // gives it back in the same form with its uncertainty.
    bool displacementGivenAsB;
    double occupancy;    // below 0 (-0 too): cut or left out (isListedOccupancy); 0 an empty site
    double radius;       // angstroms, for drawing and picking
    TCoordinationShape* shape; // the atom's own polyhedron, owned; never shared by copies
    ColorRGB color;
    int32_t state;       // AtomState
    float opacity;       // 1.0 opaque
    int32_t basisIndex;  // the basis atom a unit-cell atom came from; -1 for none

    // Copper with the element table's current radius and colour.
    AtomSite();
    // Copies every field except the polyhedron: the copy starts without one.
    AtomSite(const AtomSite& other);
    // Copies every field except the polyhedron. The destination's polyhedron
    // pointer becomes null WITHOUT being deleted: release it first when the
    // destination still owned one.
    AtomSite& operator=(const AtomSite& other);
    // Deletes the polyhedron.
    ~AtomSite();

    // Radius and colour from the first radius-file entry whose symbol equals
    // the atom's whole symbol, ignoring case; unchanged when none does
    // ("Fe3+" and "Cu1" match nothing).
    void applyElementStyle();

    // Copies at most five characters of text (null gives an empty suffix).
    void setLabelSuffix(const char* text);

    // The site's label as its file gave it ("" when it has none), and its row
    // among the file's sites (-1 for an atom made in the program). Copies of
    // the atom keep both.
    const char* siteLabel() const;
    int siteRow() const;
    void setSite(const char* label, int row);

    // Deletes the polyhedron the atom owns and takes the given one (may be null).
    void replaceShape(TCoordinationShape* newShape);

    // The standard uncertainty of coordinate axis (0 x, 1 y, 2 z), fractional; 0 for none.
    double positionUncertainty(int axis) const;

    // Forgets every uncertainty a file gave: for values the program has
    // worked out (a cell's images, a summed site) rather than read.
    void clearUncertainties();
};

// A standard uncertainty of digits in the given decimal place (6 and 4
// for 0.0006) packed into 16 bits: up to 4095 digits (more are rounded up
// to fewer) in places 0 to 15. One below 10^-15 packs as 0, none; places
// below 0 pack as the largest uncertainty held, 4095. A zero uncertainty
// written with its place ("0.3026(0)": 0 in the fourth decimal) is kept as
// given; a zero in place 0 ("3(0)") packs as none.
uint16_t packUncertainty(uint64_t digits, int places);
// The digits and decimal place of a packed uncertainty (digits 0 for a zero
// one); false for none.
bool unpackUncertainty(uint16_t packed, int& digits, int& places);
// A packed uncertainty as a decimal text that keeps its digits and place
// ("0.0006", "0.0010", "0.0000", "12"); empty for none.
std::string uncertaintyDecimalText(uint16_t packed);
// The packed uncertainty of such a text (digits, with an optional point
// and decimals); nothing for a text that is no such uncertainty or that
// the packing cannot hold (more than 4095 digits or 15 decimals).
std::optional<uint16_t> uncertaintyOfDecimalText(const std::string& text);

// The uncertainty of w1 v1 + w2 v2 + ... for values of the packed
// uncertainties given (0 for none; weights of 0 leave a value out), taken
// as independent: one value with a weight of 1 or -1 keeps its own packed
// uncertainty exactly (an image of a row under -x or y); others are summed
// in quadrature in the finest place among them and rounded up. None when
// a value with a weight has none.
uint16_t combinedUncertainty(const uint16_t* packed, const double* weights, int count);
// The uncertainty of a value divided by a whole number n >= 1 (a coordinate
// of a cell made n times as long), rounded up, in the place of the packed
// one or further on until it is whole or has two digits; none stays none.
uint16_t dividedUncertainty(uint16_t packed, int n);

// One entry of a crystal object's display list.
struct DisplayAtom {
    AtomSite atom;           // copy of the shown unit-cell atom; x, y, z = position in the shown block
    double screenX = 0.0, screenY = 0.0, screenZ = 0.0; // pixels; z is the depth
    double viewX = 0.0, viewY = 0.0, viewZ = 0.0;       // rotated cartesian angstroms
    int32_t pixelRadius = 0;
    int32_t cellAtomIndex = 0;         // index into owner->cellAtoms; negative for none
    TCrystalObject* owner = nullptr;   // not owned
    int32_t state = 0;                 // kept equal to atom.state by setState

    DisplayAtom() = default;
    // The embedded atom by AtomSite's assignment (the destination's polyhedron
    // pointer becomes null), then index, coordinates, pixel radius, state, owner.
    DisplayAtom(const DisplayAtom& other);
    DisplayAtom& operator=(const DisplayAtom& other);
    ~DisplayAtom() = default; // the embedded atom deletes its polyhedron

    // Sets this record's state and its atom's; with an owner and an index of
    // 0 or more also the state of the owner's unit-cell atom.
    void setState(int newState);
    // Sets the atom's colour; with an owner and an index of 0 or more also
    // the colour of the owner's unit-cell atom.
    void setColor(const ColorRGB& newColor);
};

// An owning array of atom records with its length.
struct AtomSiteArray {
    int32_t count = 0;
    AtomSite* items = nullptr;

    AtomSiteArray() = default;
    // count default records (none for a count of 0 or less).
    explicit AtomSiteArray(int count);
    ~AtomSiteArray() { release(); }
    AtomSiteArray(const AtomSiteArray&) = delete;
    AtomSiteArray& operator=(const AtomSiteArray&) = delete;
    // Moving hands the records over; the source is left empty.
    AtomSiteArray(AtomSiteArray&& other) noexcept : count(other.count), items(other.items)
    {
        other.count = 0;
        other.items = nullptr;
    }
    AtomSiteArray& operator=(AtomSiteArray&& other) noexcept
    {
        if (this != &other) {
            release();
            count = other.count;
            items = other.items;
            other.count = 0;
            other.items = nullptr;
        }
        return *this;
    }

    // Destroys every record (deleting their polyhedra); count 0, items null.
    void release();
};
