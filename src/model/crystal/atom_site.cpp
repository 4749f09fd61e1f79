#include "model/crystal/atom_site.h"

#include <QByteArray>
#include <cstring>

#include "model/crystal/element_table.h"
#include "model/nano/coordination_shape.h"

namespace {

constexpr int kCopperIndex = 28;
// Longest symbol compared by applyElementStyle; no entry comes close.
constexpr int kSymbolBufferLength = 31;

void upperCaseCopy(char* out, const char* text)
{
    int n = 0;
    if (text) {
        while (n < kSymbolBufferLength && text[n]) {
            const char c = text[n];
            out[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            ++n;
        }
    }
    out[n] = '\0';
}

} // namespace

AtomSite::AtomSite()
    : symbol(gElementSymbols[kCopperIndex]), labelSuffix{}, atomicNumber(kCopperIndex + 1), typeIndex(1),
      x(0.0), y(0.0), z(0.0), B(0.5), occupancy(1.0), radius(gElementRadii[kCopperIndex]), shape(nullptr),
      color(gElementColors[kCopperIndex]), state(kAtomNormal), opacity(1.0f), basisIndex(-1)
{
}

AtomSite::AtomSite(const AtomSite& other) : AtomSite()
{
    *this = other;
}

AtomSite& AtomSite::operator=(const AtomSite& other)
{
    if (this == &other)
        return *this;
    symbol = other.symbol;
    std::memcpy(labelSuffix, other.labelSuffix, sizeof labelSuffix);
    labelSuffix[kLabelSuffixLength] = '\0';
    typeIndex = other.typeIndex;
    atomicNumber = other.atomicNumber;
    x = other.x;
    y = other.y;
    z = other.z;
    B = other.B;
    occupancy = other.occupancy;
    radius = other.radius;
    color = other.color;
    state = other.state;
    opacity = other.opacity;
    basisIndex = other.basisIndex;
    shape = nullptr;
    return *this;
}

AtomSite::~AtomSite()
{
    delete shape;
    shape = nullptr;
}

void AtomSite::applyElementStyle()
{
    char mine[kSymbolBufferLength + 1];
    upperCaseCopy(mine, symbol);
    for (const ElementEntry* entry : gElementEntries) {
        char theirs[kSymbolBufferLength + 1];
        upperCaseCopy(theirs, entry->symbol);
        if (std::strcmp(mine, theirs) == 0) {
            radius = entry->radius;
            color = {entry->red, entry->green, entry->blue};
            return;
        }
    }
}

void AtomSite::setLabelSuffix(const char* text)
{
    int n = 0;
    if (text) {
        while (n < kLabelSuffixLength && text[n]) {
            labelSuffix[n] = text[n];
            ++n;
        }
    }
    labelSuffix[n] = '\0';
}

void AtomSite::replaceShape(TCoordinationShape* newShape)
{
    if (newShape == shape)
        return;
    delete shape;
    shape = newShape;
}

// --- DisplayAtom (setState and setColor live with TCrystalObject) ------------

DisplayAtom::DisplayAtom(const DisplayAtom& other)
{
    *this = other;
}

DisplayAtom& DisplayAtom::operator=(const DisplayAtom& other)
{
    if (this == &other)
        return *this;
    atom = other.atom;
    cellAtomIndex = other.cellAtomIndex;
    screenX = other.screenX;
    screenY = other.screenY;
    screenZ = other.screenZ;
    viewX = other.viewX;
    viewY = other.viewY;
    viewZ = other.viewZ;
    pixelRadius = other.pixelRadius;
    state = other.state;
    owner = other.owner;
    return *this;
}

// --- AtomSiteArray -------------------------------------------------------------

AtomSiteArray::AtomSiteArray(int n)
{
    if (n > 0) {
        items = new AtomSite[n];
        count = n;
    }
}

void AtomSiteArray::release()
{
    delete[] items;
    items = nullptr;
    count = 0;
}
