#pragma once

// A bond rule: two elements are bonded when their distance lies in the
// rule's window. Crystal objects keep their rules in a TLinkedList<BondRule>.

#include <cmath>
#include <cstdint>

struct BondRule {
    uint8_t enabled = 1;
    float red = 0.0f, green = 0.0f, blue = 0.0f; // carried with the rule
    float width = 0.25f;                         // relative to the atom radius scale
    int16_t firstAtomicNumber = 0;
    int16_t secondAtomicNumber = 0;
    float maximumDistance = 3.5f; // angstroms
    float minimumDistance = 0.5f;

    // Same element pair in either order and both distances within 0.001.
    bool operator==(const BondRule& other) const
    {
        const bool samePair = (firstAtomicNumber == other.firstAtomicNumber
                               && secondAtomicNumber == other.secondAtomicNumber)
                              || (firstAtomicNumber == other.secondAtomicNumber
                                  && secondAtomicNumber == other.firstAtomicNumber);
        return samePair && std::fabs(maximumDistance - other.maximumDistance) < 0.001f
               && std::fabs(minimumDistance - other.minimumDistance) < 0.001f;
    }
    bool operator!=(const BondRule& other) const { return !(*this == other); }
};

template <typename T>
class TLinkedList;

// Shell sort of count rules starting at first by maximum distance (ascending
// or descending); equal maxima keep their order. Rule contents are exchanged,
// the list nodes stay in place. A range outside the list is clipped to it.
void shellSortBondRules(TLinkedList<BondRule>* rules, int first, int count, bool ascending);
