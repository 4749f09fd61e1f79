/*
 * Implements the atom record, its display record and the owning array, with the arithmetic on
 * packed uncertainties. Copying an atom leaves its polyhedron behind, because each record deletes
 * its own. Labels and rows read from files sit in one process-wide table behind a mutex, and an
 * atom carries only a number into it. Uncertainties pass through packUncertainty and
 * unpackUncertainty as digits and a decimal place in 16 bits; the text, combining and dividing
 * functions all build on that pair.
 */
#include "model/crystal/atom_site.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "model/crystal/element_table.h"
#include "model/nano/coordination_shape.h"

namespace {

// Counted from 0, so the atomic number is one more, 29.
constexpr int kCopperIndex = 28;
// Longest symbol compared by applyElementStyle; no entry comes close.
constexpr int kSymbolBufferLength = 31;

// Changes only a to z, whatever the locale, and cuts longer text at 31 characters. out must have
// room for kSymbolBufferLength + 1 characters; null text gives an empty string.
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

// Labels and rows of the sites read from files. A record holds only the
// number of its entry, so that the atom records keep their size and every
// copy of an atom (cell atoms, display records, clipboards, other crystals)
// keeps its label. Entries are never removed: the same label and row read
// again take the same entry.
class SiteTags
{
public:
    static SiteTags& instance()
    {
        // Built on first use, so the table is ready whenever the first label is set, even during
        // static initialisation.
        static SiteTags tags;
        return tags;
    }

    struct Entry {
        std::string label;
        int row;
    };

    int32_t tag(const char* label, int row)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto key = std::make_pair(std::string(label ? label : ""), row);
        const auto found = index_.find(key);
        if (found != index_.end())
            return found->second;
        entries_.push_back(Entry{key.first, row});
        // Taken after the push, so the first entry gets 1 and 0 stays free to mean no site. find
        // subtracts the 1 again.
        const auto tag = static_cast<int32_t>(entries_.size());
        index_.emplace(std::move(key), tag);
        return tag;
    }

    // The entry of a tag; null for 0 and for numbers never given out.
    const Entry* find(int32_t tag)
    {
        // The lock covers the lookup alone. The pointer returned may be used after it is released,
        // because entries are neither changed nor removed once added.
        std::lock_guard<std::mutex> lock(mutex_);
        if (tag <= 0 || size_t(tag) > entries_.size())
            return nullptr;
        return &entries_[size_t(tag) - 1];
    }

private:
    std::mutex mutex_;
    std::deque<Entry> entries_; // a deque never moves its entries
    std::map<std::pair<std::string, int>, int32_t> index_;
};

} // namespace

AtomSite::AtomSite()
    : symbol(gElementSymbols[kCopperIndex]), labelSuffix{}, atomicNumber(kCopperIndex + 1), typeIndex(1), siteTag(0),
      x(0.0), y(0.0), z(0.0), B(0.5), displacementGiven(false), coordinateUncertainty{},
      occupancyUncertainty(0), displacementUncertainty(0), displacementGivenAsB(false),
      occupancy(1.0), radius(gElementRadii[kCopperIndex]), shape(nullptr),
      color(gElementColors[kCopperIndex]), state(kAtomNormal), opacity(1.0f), basisIndex(-1)
{
}

AtomSite::AtomSite(const AtomSite& other) : AtomSite()
{
    *this = other;
}

AtomSite& AtomSite::operator=(const AtomSite& other)
{
    // Without this test an atom assigned to itself would reach the line that nulls shape and lose
    // its polyhedron undeleted.
    if (this == &other)
        return *this;
    symbol = other.symbol;
    std::memcpy(labelSuffix, other.labelSuffix, sizeof labelSuffix);
    labelSuffix[kLabelSuffixLength] = '\0';
    typeIndex = other.typeIndex;
    siteTag = other.siteTag;
    atomicNumber = other.atomicNumber;
    x = other.x;
    y = other.y;
    z = other.z;
    B = other.B;
    displacementGiven = other.displacementGiven;
    std::memcpy(coordinateUncertainty, other.coordinateUncertainty, sizeof coordinateUncertainty);
    occupancyUncertainty = other.occupancyUncertainty;
    displacementUncertainty = other.displacementUncertainty;
    displacementGivenAsB = other.displacementGivenAsB;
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

const char* AtomSite::siteLabel() const
{
    const auto* entry = SiteTags::instance().find(siteTag);
    return entry ? entry->label.c_str() : "";
}

int AtomSite::siteRow() const
{
    const auto* entry = SiteTags::instance().find(siteTag);
    return entry ? entry->row : -1;
}

void AtomSite::setSite(const char* label, int row)
{
    // Only a negative row together with an empty or null label means no site. Row 0 without a
    // label still gets an entry, and so does a label with row -1.
    siteTag = row < 0 && !(label && *label) ? 0 : SiteTags::instance().tag(label, row);
}

void AtomSite::replaceShape(TCoordinationShape* newShape)
{
    // Given the polyhedron it already holds, the atom must keep it; deleting first would leave
    // shape dangling.
    if (newShape == shape)
        return;
    delete shape;
    shape = newShape;
}

double AtomSite::positionUncertainty(int axis) const
{
    int digits = 0, places = 0;
    // The axis is tested before it indexes the array. For 6 in place 4 the result is 6 * 10^-4 =
    // 0.0006.
    if (axis < 0 || axis > 2 || !unpackUncertainty(coordinateUncertainty[axis], digits, places))
        return 0.0;
    return digits * std::pow(10.0, -places);
}

void AtomSite::clearUncertainties()
{
    std::fill_n(coordinateUncertainty, 3, uint16_t(0));
    occupancyUncertainty = 0;
    displacementUncertainty = 0;
}

uint16_t packUncertainty(uint64_t digits, int places)
{
    constexpr uint64_t kMostDigits = 4095;
    constexpr int kMostPlaces = 15;
    // Each pass drops one digit, rounding up, and moves one place to the left: 12345 in place 5
    // becomes 1235 in place 4.
    while (digits > kMostDigits) {
        digits = (digits + 9) / 10;
        --places;
    }
    // Tested after the loop because shortening lowers the place: 12345 in place 16 still fits, as
    // 1235 in place 15.
    if (places > kMostPlaces)
        return 0;
    if (places < 0)
        return digits == 0 ? 0 : uint16_t(kMostDigits);
    // The place fills the upper four bits and the digits the lower twelve: 6 in place 4 gives 4 *
    // 4096 + 6 = 16390.
    return uint16_t(digits + uint64_t(places) * (kMostDigits + 1));
}

bool unpackUncertainty(uint16_t packed, int& digits, int& places)
{
    digits = packed % 4096;
    places = packed / 4096;
    // A zero in place 4 is packed as 16384, so it still counts as given; only the value 0 means
    // none. digits and places are set in either case.
    return packed != 0;
}

std::string uncertaintyDecimalText(uint16_t packed)
{
    int digits = 0, places = 0;
    if (!unpackUncertainty(packed, digits, places))
        return std::string();
    std::string text = std::to_string(digits);
    if (places == 0)
        return text;
    // Pads until one digit stands before the point: 6 in place 4 grows from "6" to "00006", and
    // the point then makes it "0.0006".
    if (int(text.size()) <= places)
        text.insert(0, size_t(places + 1 - int(text.size())), '0');
    text.insert(text.size() - size_t(places), 1, '.');
    return text;
}

std::optional<uint16_t> uncertaintyOfDecimalText(const std::string& text)
{
    uint64_t digits = 0;
    int places = 0, count = 0;
    bool point = false;
    for (const char ch : text) {
        if (ch == '.' && !point) {
            point = true;
            continue;
        }
        if (ch < '0' || ch > '9')
            return std::nullopt;
        digits = digits * 10 + uint64_t(ch - '0');
        // Refusing inside the loop keeps digits from overflowing, however long the text is.
        if (digits > 4095)
            return std::nullopt;
        places += point ? 1 : 0;
        ++count;
    }
    // "5." and ".5" are refused, as uncertaintyDecimalText writes neither form. The count test
    // comes first so that front() is not called on an empty text.
    if (count == 0 || places > 15 || (point && places == 0) || text.front() == '.')
        return std::nullopt;
    const uint16_t packed = packUncertainty(digits, places);
    // "0" packs as none: no text of a zero in place 0 is written.
    if (packed == 0)
        return std::nullopt;
    return packed;
}

uint16_t combinedUncertainty(const uint16_t* packed, const double* weights, int count)
{
    int used = 0, single = -1, finest = 0;
    // The first pass counts the values that take part and finds their finest place; one of them
    // without an uncertainty leaves the whole sum without one.
    for (int i = 0; i < count; ++i) {
        if (weights[i] == 0.0)
            continue;
        int digits = 0, places = 0;
        if (!unpackUncertainty(packed[i], digits, places))
            return 0;
        ++used;
        single = i;
        finest = std::max(finest, places);
    }
    if (used == 0)
        return 0;
    if (used == 1 && std::fabs(weights[single]) == 1.0)
        return packed[single];
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        if (weights[i] == 0.0)
            continue;
        int digits = 0, places = 0;
        unpackUncertainty(packed[i], digits, places);
        // Brings every term to the finest place before squaring: 3 in place 2 and 40 in place 3,
        // both with weight 1, become 30 and 40, and the result is 50 in place 3.
        const double scaled = weights[i] * digits * std::pow(10.0, finest - places);
        sum += scaled * scaled;
    }
    // Rounded up, but not past a whole number the sum holds exactly.
    const double root = std::sqrt(sum);
    return packUncertainty(uint64_t(std::ceil(root - 1e-9 * std::max(1.0, root))), finest);
}

uint16_t dividedUncertainty(uint16_t packed, int n)
{
    int digits = 0, places = 0;
    if (n <= 1 || !unpackUncertainty(packed, digits, places))
        return packed;
    uint64_t scaled = uint64_t(digits);
    // Appends zeros until the division is exact, gives two digits or reaches place 15, the last
    // one the packing holds. 6 in place 4 divided by 4 becomes 60 / 4 = 15 in place 5; divided by
    // 7 it goes on to 600 / 7, rounded up to 86 in place 6.
    for (int extra = 0; extra < 15; ++extra, scaled *= 10, ++places)
        if (scaled % uint64_t(n) == 0 || scaled / uint64_t(n) >= 10 || places == 15)
            return packUncertainty((scaled + uint64_t(n) - 1) / uint64_t(n), places);
    return packUncertainty((scaled + uint64_t(n) - 1) / uint64_t(n), places);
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

// Leaves the array empty rather than dangling, so the destructor may run it again: delete[] on
// null does nothing.
void AtomSiteArray::release()
{
    delete[] items;
    items = nullptr;
    count = 0;
}
