// The unit cell defined with three clicks on atoms of a cross-section or an
// interface: its edges are translations of the slab (an oblique lattice
// vector keeps its depth), and the crystal made of it has the structure's
// density and contacts. A cell that is no lattice cell is refused, naming why.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <memory>
#include <span>
#include <vector>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <string>

#include "../crystal/cif_test_dictionaries.h"
#include "../crystal/slice_stack_check.h"
#include "../crystal/test_crystal_builder.h"
#include "core/tool_state.h"
#include "model/annotations/unit_cell.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_writer.h"
#include "model/crystal/slice_series.h"
#include "model/crystal/structure_file_record.h"
#include "model/crosssection/cross_section.h"
#include "model/crosssection/slab_views.h"
#include "model/interface/interface.h"
#include "scripted_user_interaction.h"

namespace {

// The protected cell commands the windows reach, for the checks.
class Section : public TCrossSection
{
public:
    using TCrossSection::TCrossSection;
    using TSlabModel::definedCellCrystal;
    QStringList logged;
    void outputLine(const QString& text) override
    {
        logged << text;
        TCrossSection::outputLine(text);
    }
};

class Bicrystal : public TInterface
{
public:
    using TInterface::TInterface;
    using TSlabModel::definedCellCrystal;
    QStringList logged;
    void outputLine(const QString& text) override
    {
        logged << text;
        TInterface::outputLine(text);
    }
};

struct SlabSite {
    Vector3 p;
    int element;
    const TCrystalObject* grain;
};

std::vector<SlabSite> sitesOf(const TSlabModel& slab)
{
    std::vector<SlabSite> sites;
    for (int i = 0; i < slab.displayCount; ++i) {
        const DisplayAtom& d = slab.displayAtoms[i];
        if (d.atom.occupancy > 0.0 && d.state != kAtomRemoved)
            sites.push_back({Vector3(d.atom.x, d.atom.y, d.atom.z), d.atom.atomicNumber, d.owner});
    }
    return sites;
}

// How many of the atoms (of one grain, when given) a shift moves to a place
// inside their grain's extent land on an atom of their element and grain,
// of how many.
std::pair<int, int> shiftedOntoAtoms(const std::vector<SlabSite>& sites, const Vector3& shift,
                                     const TCrystalObject* onlyGrain = nullptr)
{
    std::map<const TCrystalObject*, std::pair<Vector3, Vector3>> extents;
    for (const SlabSite& s : sites) {
        auto [it, added] = extents.try_emplace(s.grain, s.p, s.p);
        for (int k = 0; k < 3; ++k) {
            it->second.first[k] = std::min(it->second.first[k], s.p[k]);
            it->second.second[k] = std::max(it->second.second[k], s.p[k]);
        }
    }
    int checked = 0, mapped = 0;
    for (const SlabSite& s : sites) {
        if (onlyGrain && s.grain != onlyGrain)
            continue;
        const auto& [low, high] = extents.at(s.grain);
        const Vector3 q = s.p + shift;
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            inside = inside && q[k] > low[k] - 0.01 && q[k] < high[k] + 0.01;
        if (!inside)
            continue;
        ++checked;
        mapped += std::any_of(sites.begin(), sites.end(), [&](const SlabSite& o) {
            return o.grain == s.grain && o.element == s.element && vectorLength(o.p - q) < 0.05;
        });
    }
    return {mapped, checked};
}

std::vector<Vector3> centringsOf(char lattice);

// Lattice vectors of a grain in the slab frame (slab = toSlab x fractional),
// whole cells plus the centring translations, with a part in the picture
// plane of 2 angstrom to the longest, shortest first.
std::vector<Vector3> inPlaneTranslations(const Matrix4& toSlab, const std::vector<Vector3>& centrings,
                                         double longest = 16.0)
{
    std::vector<Vector3> found;
    for (const Vector3& centring : centrings)
        for (int u = -3; u <= 3; ++u)
            for (int v = -3; v <= 3; ++v)
                for (int w = -3; w <= 3; ++w) {
                    Vector4 t;
                    transformVector(t, toSlab, Vector4(u + centring.x, v + centring.y, w + centring.z, 0.0));
                    const double inPlane = std::hypot(t.x, t.y);
                    if (inPlane >= 2.0 && inPlane <= longest)
                        found.emplace_back(t.x, t.y, t.z);
                }
    std::stable_sort(found.begin(), found.end(),
                     [](const Vector3& a, const Vector3& b) { return std::hypot(a.x, a.y) < std::hypot(b.x, b.y); });
    return found;
}

// Clicks on corners A and B after the origin's click: the shortest two
// translations, not parallel (|sine| at least 0.5), A to the right of the
// origin (picked to its left, A would become the origin), whose atoms
// clickFor finds on screen. Fewer than three clicks when none are found.
std::vector<QPoint> cornerClicks(QPoint originClick, const std::vector<Vector3>& translations,
                                 const std::function<QPoint(const Vector3&)>& clickFor)
{
    std::vector<QPoint> clicks{originClick};
    Vector3 a;
    for (const Vector3& t : translations) {
        if (clicks.size() == 2
            && std::fabs(a.x * t.y - a.y * t.x) < 0.5 * std::hypot(a.x, a.y) * std::hypot(t.x, t.y))
            continue;
        if (clicks.size() == 1 && t.x < 0.0)
            continue;
        const QPoint click = clickFor(t);
        if (click == QPoint(-1, -1))
            continue;
        a = t;
        clicks.push_back(click);
        if (clicks.size() == 3)
            break;
    }
    return clicks;
}

// The screen point of the slab atom of the element at (x, y) whose depth
// differs from z by whole depths of the slab.
// The slab atom of the element at (x, y) whose depth differs from z by
// whole depths of the slab, and that a click on it picks (not one in front
// of it at another depth), with the click; null without one.
const SlabSite* clickableSite(TSlabModel& slab, const std::vector<SlabSite>& sites, int element, const Vector3& at,
                              const TCrystalObject* grain, QPoint* click)
{
    const double depth = slab.blockDepth();
    auto sameSite = [&](const Vector3& p) {
        const double dz = p.z - at.z;
        return std::fabs(p.x - at.x) < 0.05 && std::fabs(p.y - at.y) < 0.05
               && std::fabs(dz - depth * std::round(dz / depth)) < 0.05;
    };
    for (const SlabSite& s : sites) {
        if (s.element != element || (grain && s.grain != grain) || !sameSite(s.p))
            continue;
        const Vector3 screen = slab.slabToScreen(s.p);
        *click = QPoint(static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)));
        QPoint picked = *click;
        Vector3 position;
        DisplayAtom record;
        if (slab.pickPoint(picked, position, record, true) >= 0 && record.atom.atomicNumber == element
            && sameSite(Vector3(record.atom.x, record.atom.y, record.atom.z)))
            return &s;
    }
    *click = QPoint(-1, -1);
    return nullptr;
}

// The screen point of that atom, or (-1, -1).
QPoint atomOnScreen(TSlabModel& slab, const std::vector<SlabSite>& sites, int element, const Vector3& at,
                    const TCrystalObject* grain = nullptr)
{
    QPoint click;
    clickableSite(slab, sites, element, at, grain, &click);
    return click;
}

// The atom of the heaviest element nearest the middle of the grain picked
// in that a click picks (no atom stands in front of it).
const SlabSite* middleAtom(TSlabModel& slab, const std::vector<SlabSite>& sites, const TCrystalObject* grain)
{
    int heaviest = 0;
    Vector3 middle;
    int counted = 0;
    for (const SlabSite& s : sites)
        if (!grain || s.grain == grain) {
            heaviest = std::max(heaviest, s.element);
            middle = middle + s.p;
            ++counted;
        }
    if (counted == 0)
        return nullptr;
    middle = (1.0 / counted) * middle;
    std::vector<const SlabSite*> candidates;
    for (const SlabSite& s : sites)
        if (s.element == heaviest && (!grain || s.grain == grain))
            candidates.push_back(&s);
    std::stable_sort(candidates.begin(), candidates.end(), [&](const SlabSite* a, const SlabSite* b) {
        return std::hypot(a->p.x - middle.x, a->p.y - middle.y) < std::hypot(b->p.x - middle.x, b->p.y - middle.y);
    });
    for (const SlabSite* s : candidates)
        if (atomOnScreen(slab, sites, s->element, s->p, grain) != QPoint(-1, -1))
            return s;
    return nullptr;
}

struct CellCase {
    const char* name;
    TCrystal* (*make)();
    Vector4 zone;
    Vector4 interfacePlane; // holds the zone
    // The picks span the crystal's own a and b (c lies along the zone): the
    // cell made is the crystal's own cell.
    bool ownCell = false;
    // Four elements around one atom whose arrangement has a hand.
    std::array<int, 4> motif{};
    // The lattice's centring, as the group's symbol gives it: P, C, I, F or
    // R (hexagonal axes).
    char centring = 'P';
    // Whether a translation carries most of the atoms onto atoms but is
    // none of the lattice.
    bool pseudoTranslation = false;
    // The width and height of its cross-sections and interfaces, and the
    // longest edge a cell is picked along: a cell of the long crystal needs room.
    float sectionSize = 44.0f, interfaceSize = 70.0f;
    double longestEdge = 16.0;
};

// A monoclinic C 2/m crystal (beta 104.74) along its c axis, hexagonal ZnO
// along [2 1 3], face-centred rock salt along [1 1 0], a triclinic P 1
// crystal with a motif of one hand along [0 0 1], diamond silicon (F) along
// [1 1 0], body-centred iron along [1 1 0], rhombohedral arsenic along
// [1 0 0] of its hexagonal axes, and the Imm2 crystal with a
// pseudo-translation along [1 0 0].
const CellCase kCases[] = {
    {.name = "monoclinic [0 0 1]",
     .make =
         [] {
             return newTestCrystal(14.70, 14.88, 8.95, 90, 104.74, 90,
                                   {{17, 0.112, 0.187, 0.316}, {19, 0.305, 0.0, 0.712}, {8, 0.25, 0.25, 0.5}}, 12);
         },
     .zone = Vector4(0, 0, 1, 0),
     .interfacePlane = Vector4(0, 1, 0, 0),
     .ownCell = true,
     .centring = 'C'},
    {.name = "ZnO [2 1 3]",
     .make =
         [] {
             return newTestCrystal(3.2495, 3.2495, 5.2069, 90, 90, 120,
                                   {{30, 1.0 / 3, 2.0 / 3, 0}, {8, 1.0 / 3, 2.0 / 3, 0.382}}, 186);
         },
     .zone = Vector4(2, 1, 3, 0),
     .interfacePlane = Vector4(1, 1, -1, 0)},
    {.name = "NaCl [1 1 0]",
     .make = [] { return newTestCrystal(5.64, 5.64, 5.64, 90, 90, 90, {{11, 0, 0, 0}, {17, 0.5, 0.5, 0.5}}, 225); },
     .zone = Vector4(1, 1, 0, 0),
     .interfacePlane = Vector4(1, -1, 0, 0),
     .centring = 'F'},
    {.name = "triclinic [0 0 1]",
     .make =
         [] {
             return newTestCrystal(
                 4.1, 4.6, 5.2, 80, 95, 100,
                 {{26, 0.1, 0.1, 0.1}, {8, 0.45, 0.15, 0.2}, {7, 0.15, 0.45, 0.15}, {6, 0.2, 0.15, 0.45}}, 1);
         },
     .zone = Vector4(0, 0, 1, 0),
     .interfacePlane = Vector4(1, 0, 0, 0),
     .ownCell = true,
     .motif = {26, 8, 7, 6}},
    {.name = "Si [1 1 0]",
     .make = [] { return newTestCrystal(5.431, 5.431, 5.431, 90, 90, 90, {{14, 0, 0, 0}}, 227); },
     .zone = Vector4(1, 1, 0, 0),
     .interfacePlane = Vector4(0, 0, 1, 0),
     .centring = 'F'},
    {.name = "Fe [1 1 0]",
     .make = [] { return newTestCrystal(2.8665, 2.8665, 2.8665, 90, 90, 90, {{26, 0, 0, 0}}, 229); },
     .zone = Vector4(1, 1, 0, 0),
     .interfacePlane = Vector4(1, -1, 0, 0),
     .centring = 'I'},
    {.name = "As [1 0 0]",
     .make = [] { return newTestCrystal(3.7598, 3.7598, 10.5475, 90, 90, 120, {{33, 0, 0, 0.22729}}, 166); },
     .zone = Vector4(1, 0, 0, 0),
     .interfacePlane = Vector4(0, 0, 1, 0),
     .centring = 'R'},
    {.name = "Imm2 Hf2ScGa3 [1 0 0]",
     .make = newPseudoTranslatedImm2Crystal,
     .zone = Vector4(1, 0, 0, 0),
     .interfacePlane = Vector4(0, 1, 0, 0),
     .centring = 'I',
     .pseudoTranslation = true,
     .sectionSize = 80.0f,
     .interfaceSize = 110.0f,
     .longestEdge = 32.0},
};

// Crystals with atoms a few thousandths of an angstrom inside the faces of
// their own cell, which cells clicked on their heaviest atoms share: a
// triclinic nitride (a = 2.45, so x = 0.999 lies 0.00245 angstrom inside)
// and a C-centred monoclinic silicate with an oxygen at z = 0.9997.
// A saved cell read back by the reader of its suffix: one crystal.
void readSavedCell(const QString& path, std::unique_ptr<TCrystal>& read)
{
    if (path.endsWith(QStringLiteral(".cif"))) {
        std::vector<TCrystal*> crystals;
        ASSERT_TRUE(readCifCrystals(cifTestDictionaryFolder(), path, crystals));
        ASSERT_EQ(crystals.size(), 1u);
        read.reset(crystals[0]);
    } else {
        StructureFileRecord* record = readStructureFile(path, structureFileFormatOfPath(path));
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->ok);
        read = std::make_unique<TCrystal>(record);
    }
}

TCrystal* newNearFaceNitride()
{
    return newTestCrystal(2.45, 3.30, 3.90, 94, 99, 91,
                          {{26, 0, 0, 0}, {7, 0.999, 0.495, 0.654}, {7, 0.35, 0.9992, 0.21}, {7, 0.62, 0.27, 0.9994}},
                          2);
}

const CellCase kNearFaceCases[] = {
    {.name = "P -1 nitride [0 0 1]",
     .make =
         newNearFaceNitride,
     .zone = Vector4(0, 0, 1, 0),
     .interfacePlane = Vector4(1, 0, 0, 0)},
    {.name = "P -1 nitride [1 0 0]",
     .make =
         newNearFaceNitride,
     .zone = Vector4(1, 0, 0, 0),
     .interfacePlane = Vector4(0, 1, 0, 0)},
    {.name = "C 2/c silicate [0 0 1]",
     .make =
         [] {
             return newTestCrystal(9.70, 8.90, 5.25, 90, 105.9, 90,
                                   {{26, 0, 0, 0}, {14, 0.2871, 0.0932, 0.2298}, {8, 0.1157, 0.0871, 0.1423},
                                    {8, 0.3609, 0.2498, 0.3181}, {8, 0.3508, 0.0176, 0.9997}},
                                   15);
         },
     .zone = Vector4(0, 0, 1, 0),
     .interfacePlane = Vector4(1, 0, 0, 0),
     .centring = 'C'},
};

// The centring translations of a lattice, from the International Tables.
std::vector<Vector3> centringsOf(char lattice)
{
    switch (lattice) {
    case 'C': return {Vector3(), Vector3(0.5, 0.5, 0)};
    case 'I': return {Vector3(), Vector3(0.5, 0.5, 0.5)};
    case 'F': return {Vector3(), Vector3(0, 0.5, 0.5), Vector3(0.5, 0, 0.5), Vector3(0.5, 0.5, 0)};
    case 'R': return {Vector3(), Vector3(2.0 / 3, 1.0 / 3, 1.0 / 3), Vector3(1.0 / 3, 2.0 / 3, 2.0 / 3)};
    default: return {Vector3()};
    }
}

// Whether a fractional vector is whole cells plus a centring translation.
bool isLatticeVector(const Vector3& f, char lattice)
{
    for (const Vector3& t : centringsOf(lattice)) {
        bool whole = true;
        for (int k = 0; k < 3; ++k)
            whole = whole && std::fabs(f[k] - t[k] - std::round(f[k] - t[k])) < 1e-4;
        if (whole)
            return true;
    }
    return false;
}

// The shortest distance between two atoms of the crystal, images in the
// neighbouring cells included: a contact of the structure, wherever in the
// cell its atoms stand.
double shortestContact(TCrystal& crystal)
{
    double shortest = 1e30;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        for (int j = 0; j < crystal.unitCellAtomCount; ++j)
            for (int u = -2; u <= 2; ++u)
                for (int v = -2; v <= 2; ++v)
                    for (int w = -2; w <= 2; ++w) {
                        if (i == j && u == 0 && v == 0 && w == 0)
                            continue;
                        const AtomSite &p = crystal.cellAtoms[i], &q = crystal.cellAtoms[j];
                        const Vector3 d(q.x - p.x + u, q.y - p.y + v, q.z - p.z + w);
                        shortest = std::min(shortest, vectorLength(crystal.fractionalToCartesian(d)));
                    }
    return shortest;
}

// The signed volume spanned from an atom of the motif's first element to
// the nearest atoms of the other three: its sign is the structure's hand.
double motifVolume(TCrystal& crystal, const std::array<int, 4>& motif)
{
    const AtomSite* centre = nullptr;
    for (int i = 0; i < crystal.unitCellAtomCount && !centre; ++i)
        if (crystal.cellAtoms[i].atomicNumber == motif[0])
            centre = &crystal.cellAtoms[i];
    if (!centre)
        return 0.0;
    Vector3 arms[3];
    for (int e = 0; e < 3; ++e) {
        double nearest = 1e30;
        for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
            const AtomSite& atom = crystal.cellAtoms[i];
            if (atom.atomicNumber != motif[e + 1])
                continue;
            Vector3 d(atom.x - centre->x, atom.y - centre->y, atom.z - centre->z);
            for (int k = 0; k < 3; ++k)
                d[k] -= std::round(d[k]);
            const Vector3 arm = crystal.fractionalToCartesian(d);
            if (vectorLength(arm) < nearest) {
                nearest = vectorLength(arm);
                arms[e] = arm;
            }
        }
    }
    return dot(arms[0], cross(arms[1], arms[2]));
}

// How far a number lies from the nearest fraction of a denominator up to 48.
double offWholeFraction(double x)
{
    double nearest = 1.0;
    for (int n = 1; n <= 48; ++n)
        nearest = std::min(nearest, std::fabs(x - std::round(x * n) / n));
    return nearest;
}

// The crystal of a defined cell against the grain it was picked in: the
// grain's density and contacts, its own cell where the picks span it, its
// hand; and where the grain's sites are whole fractions, so are the cell's,
// to the last digits.
void checkMadeCrystal(TCrystal& made, TCrystal& grain, const CellCase& c, double tolerance = 1e-6)
{
    bool wholeSites = true;
    for (int i = 0; i < grain.unitCellAtomCount; ++i)
        for (double x : {grain.cellAtoms[i].x, grain.cellAtoms[i].y, grain.cellAtoms[i].z})
            wholeSites = wholeSites && offWholeFraction(x) < 1e-12;
    for (int i = 0; wholeSites && i < made.unitCellAtomCount; ++i)
        for (double x : {made.cellAtoms[i].x, made.cellAtoms[i].y, made.cellAtoms[i].z})
            EXPECT_LT(offWholeFraction(x), 1e-12) << std::setprecision(15) << x;
    const double perVolume = grain.unitCellAtomCount / grain.cellVolumeFromCosines();
    EXPECT_NEAR(made.unitCellAtomCount, perVolume * made.cellVolumeFromCosines(), 0.01)
        << made.a << " " << made.b << " " << made.c << " " << made.alpha << " " << made.beta;
    EXPECT_NEAR(shortestContact(made), shortestContact(grain), tolerance);
    if (c.ownCell) {
        // Edges a, b, c up to their signs: the angles up to 180 - angle.
        EXPECT_EQ(made.unitCellAtomCount, grain.unitCellAtomCount);
        const double lengths[3][2] = {{made.a, grain.a}, {made.b, grain.b}, {made.c, grain.c}};
        for (const auto& [m, g] : lengths)
            EXPECT_NEAR(m, g, 1e-4);
        const double angles[3][2] = {{made.alpha, grain.alpha}, {made.beta, grain.beta}, {made.gamma, grain.gamma}};
        for (const auto& [m, g] : angles)
            EXPECT_NEAR(std::fabs(std::cos(m)), std::fabs(std::cos(g)), 1e-5) << m * 180.0 / M_PI;
    }
    if (c.motif[0] != 0) {
        const double own = motifVolume(grain, c.motif), picked = motifVolume(made, c.motif);
        EXPECT_GT(std::fabs(own), 0.1);
        EXPECT_NEAR(picked, own, 1e-3); // the same hand, not the mirror image
    }
}

// Clicks a cell on the atom nearest the slab's middle and two lattice
// translations of it, then checks the defined cell and its crystal.
void defineAndCheckCell(TSlabModel& slab, const Matrix4& toSlab, TCrystal& grain, const CellCase& kind,
                        TCrystal* (*madeCrystal)(TSlabModel&), const TCrystalObject* clickedGrain = nullptr)
{
    const std::vector<SlabSite> sites = sitesOf(slab);
    ASSERT_GT(sites.size(), 100u);
    // The origin: an atom of the heaviest element near the middle (of the
    // grain clicked in) from which the slab shows atoms at two translations.
    // Corners A and B: the shortest two translations, not parallel, whose
    // atoms the slab shows.
    const SlabSite* middle = middleAtom(slab, sites, clickedGrain);
    ASSERT_NE(middle, nullptr);
    const int heaviest = middle->element;
    std::vector<const SlabSite*> nearMiddle;
    for (const SlabSite& s : sites)
        if (s.element == heaviest && (!clickedGrain || s.grain == clickedGrain))
            nearMiddle.push_back(&s);
    std::stable_sort(nearMiddle.begin(), nearMiddle.end(), [&](const SlabSite* a, const SlabSite* b) {
        return std::hypot(a->p.x - middle->p.x, a->p.y - middle->p.y)
               < std::hypot(b->p.x - middle->p.x, b->p.y - middle->p.y);
    });
    const std::vector<Vector3> translations = inPlaneTranslations(
        toSlab, kind.ownCell ? std::vector<Vector3>{Vector3()} : centringsOf(kind.centring), kind.longestEdge);
    std::vector<QPoint> clicks;
    for (size_t n = 0; n < nearMiddle.size() && n < 20 && clicks.size() != 3; ++n) {
        const SlabSite* origin = nearMiddle[n];
        const QPoint originClick = atomOnScreen(slab, sites, heaviest, origin->p, clickedGrain);
        if (originClick == QPoint(-1, -1))
            continue;
        clicks = cornerClicks(originClick, translations, [&](const Vector3& t) {
            return atomOnScreen(slab, sites, heaviest, origin->p + t, clickedGrain);
        });
    }
    ASSERT_EQ(clicks.size(), 3u);
    scriptedUi().clear();
    for (const QPoint& click : clicks)
        slab.defineUnitCell(click, false, false);
    EXPECT_EQ(scriptedUi().messages().join("\n").toStdString(), "");
    ASSERT_TRUE(slab.unitCellDefined);
    const TUnitCell& cell = *slab.definedUnitCell;

    // Every edge is a translation of the slab (of the grain clicked in: the
    // other one lost atoms to the cut at the interface): shifted by it,
    // atoms land on atoms.
    for (const Vector3& edge : {cell.cornerA - cell.origin, cell.cornerB - cell.origin}) {
        const auto [mapped, checked] = shiftedOntoAtoms(sites, edge, clickedGrain);
        EXPECT_GT(checked, 20) << edge.x << " " << edge.y << " " << edge.z;
        EXPECT_EQ(mapped, checked) << edge.x << " " << edge.y << " " << edge.z;
    }
    // c, along the view, is a whole number of repeats of the grain.
    Matrix4 toFractional;
    invertMatrix(toSlab, toFractional);
    const Vector3 edgeC = cell.cornerC - cell.origin;
    Vector4 f;
    transformVector(f, toFractional, Vector4(edgeC.x, edgeC.y, edgeC.z, 0.0));
    EXPECT_TRUE(isLatticeVector(Vector3(f.x, f.y, f.z), kind.centring)) << f.x << " " << f.y << " " << f.z;

    std::unique_ptr<TCrystal> made(madeCrystal(slab));
    ASSERT_NE(made, nullptr);
    checkMadeCrystal(*made, grain, kind);
}

// Small atoms, so that a click on an atom's centre picks that atom and not
// one in front of it in the projection.
TCrystal* withSmallAtoms(TCrystal* crystal)
{
    for (int i = 0; i < crystal->basisAtomCount; ++i)
        crystal->basisAtoms[i].radius = 0.1f;
    for (int i = 0; i < crystal->unitCellAtomCount; ++i)
        crystal->cellAtoms[i].radius = 0.1f;
    return crystal;
}

} // namespace

TEST(DefinedCell, CrossSectionCellsAreLatticeCells)
{
    for (const CellCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TCrystal> crystal(withSmallAtoms(c.make()));
        CrossSectionParameters p;
        p.zoneAxisH = c.zone.x;
        p.zoneAxisK = c.zone.y;
        p.zoneAxisL = c.zone.z;
        p.width = p.height = c.sectionSize;
        Section section(crystal.get(), p);
        section.fitToViewSize(1600, 1200);
        section.projectAtoms();
        Matrix4 toSlab;
        invertMatrix(section.slabToFractional, toSlab);
        defineAndCheckCell(section, toSlab, *section.crystal, c,
                           [](TSlabModel& s) { return static_cast<Section&>(s).definedCellCrystal(); });
    }
}

TEST(DefinedCell, InterfaceCellsAreLatticeCells)
{
    for (const CellCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TCrystal> a(withSmallAtoms(c.make())), b(withSmallAtoms(c.make())), reference(c.make());
        reference->fillUnitCell();
        InterfaceParameters p;
        p.orientation.zoneAxis = c.zone;
        p.orientation.interfacePlane = c.interfacePlane;
        // Each grain tall enough to hold a cell of either crystal.
        p.interfaceWidth = p.interfaceHeight = c.interfaceSize;
        Bicrystal bicrystal(a.get(), b.get(), p);
        bicrystal.resetView();
        bicrystal.fitSlabToView(2400, 2400);
        bicrystal.projectAtoms();
        // A grain's atoms stand at their depth counted from the slab's far
        // face (z = D - depth): its translations have their depth negated.
        Matrix4 toSlab = bicrystal.crystalA->viewMatrix;
        for (int k = 0; k < 3; ++k) {
            toSlab[k][3] = 0.0;
            toSlab[2][k] = -toSlab[2][k];
        }
        defineAndCheckCell(
            bicrystal, toSlab, *reference, c, [](TSlabModel& s) { return static_cast<Bicrystal&>(s).definedCellCrystal(); },
            bicrystal.crystalA);
    }
}

TEST(DefinedCell, ACellThatIsNoLatticeCellIsRefused)
{
    // Two chlorine atoms that are no translation apart, and a slab whose
    // fixed depth is no repeat of the zone.
    std::unique_ptr<TCrystal> crystal(withSmallAtoms(kCases[0].make()));
    CrossSectionParameters p;
    p.width = p.height = 44.0f;
    Section section(crystal.get(), p);
    section.fitToViewSize(1600, 1200);
    section.projectAtoms();
    const std::vector<SlabSite> sites = sitesOf(section);
    const SlabSite* first = nullptr;
    const SlabSite* second = nullptr;
    for (const SlabSite& s : sites) {
        if (s.element != 17)
            continue;
        if (!first)
            first = &s;
        else if (!second && std::hypot(s.p.x - first->p.x, s.p.y - first->p.y) > 2.0
                 && shiftedOntoAtoms(sites, s.p - first->p).first < shiftedOntoAtoms(sites, s.p - first->p).second / 2)
            second = &s;
    }
    ASSERT_NE(second, nullptr);
    scriptedUi().clear();
    section.defineUnitCell(atomOnScreen(section, sites, 17, first->p), false, false);
    section.defineUnitCell(atomOnScreen(section, sites, 17, second->p), false, false);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unit Cell edge A (")) << scriptedUi().messages()[0].toStdString();
    EXPECT_TRUE(scriptedUi().messages()[0].contains("is no lattice translation")) << scriptedUi().messages()[0].toStdString();
    EXPECT_EQ(section.unitCellClickState, 1); // the next click tries A again

    p.useFixedDepth = true;
    p.depth = 6.0;
    Section shallow(crystal.get(), p);
    shallow.fitToViewSize(1600, 1200);
    shallow.projectAtoms();
    scriptedUi().clear();
    const std::vector<SlabSite> shallowSites = sitesOf(shallow);
    shallow.defineUnitCell(atomOnScreen(shallow, shallowSites, 17, shallowSites.back().p), false, false);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unit Cell edge C is no lattice translation: the slab is 6.000"))
        << scriptedUi().messages()[0].toStdString();
    EXPECT_EQ(shallow.unitCellClickState, 0);

    // In a crystal's view: two chlorine atoms no translation apart, and a
    // view along no zone axis, which has no repeat for c.
    std::unique_ptr<TCrystal> block(withSmallAtoms(kCases[0].make()));
    block->setNumberOfUnitCells(2, 2, 3);
    block->setViewRect(QRect(0, 0, 1600, 1200));
    block->showZoneAxis(Vector4(0, 0, 1, 0));
    block->projectDisplayList();
    auto screenOf = [&](const DisplayAtom& d) { return QPoint(static_cast<int>(d.screenX), static_cast<int>(d.screenY)); };
    const DisplayAtom* chlorine = nullptr;
    const DisplayAtom* other = nullptr;
    for (int i = block->displayCount - 1; i >= 0; --i) {
        const DisplayAtom& d = block->displayAtoms[i];
        if (d.atom.atomicNumber != 17)
            continue;
        QPoint at = screenOf(d); // the click must pick this atom
        if (block->findAtomIndexAt(at) != i)
            continue;
        if (!chlorine) {
            chlorine = &d;
            continue;
        }
        // Fractional positions differing by no whole translation (the
        // C-centring adds (1/2, 1/2, 0)).
        const double dx = d.atom.x - chlorine->atom.x, dy = d.atom.y - chlorine->atom.y,
                     dz = d.atom.z - chlorine->atom.z;
        const bool translation = [&] {
            for (double shift : {0.0, 0.5}) {
                const double ex = dx - shift, ey = dy - shift;
                if (std::fabs(ex - std::round(ex)) < 1e-6 && std::fabs(ey - std::round(ey)) < 1e-6
                    && std::fabs(dz - std::round(dz)) < 1e-6)
                    return true;
            }
            return false;
        }();
        if (!translation && std::hypot(d.viewX - chlorine->viewX, d.viewY - chlorine->viewY) > 2.0) {
            other = &d;
            break;
        }
    }
    ASSERT_NE(other, nullptr);
    scriptedUi().clear();
    block->defineUnitCell(screenOf(*chlorine), false, false);
    block->defineUnitCell(screenOf(*other), false, false);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unit Cell edge A (")) << scriptedUi().messages()[0].toStdString();
    EXPECT_TRUE(scriptedUi().messages()[0].contains("is no lattice translation")) << scriptedUi().messages()[0].toStdString();
    EXPECT_EQ(block->unitCellToolStep, 1);

    block->unitCellToolStep = 0;
    block->rotateAboutCoordinateAxis(7.3, 0);
    scriptedUi().clear();
    block->defineUnitCell(screenOf(block->displayAtoms[block->displayCount - 1]), false, false);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith(
        "Unit Cell edge C is no lattice translation: the view is along no zone axis"))
        << scriptedUi().messages()[0].toStdString();
    EXPECT_EQ(block->unitCellToolStep, 0);
}

TEST(DefinedCell, CrystalViewCellsAreLatticeCells)
{
    // The unit-cell tool in a crystal window's view of a block of cells
    // turned onto the zone, for the first four crystals and the one with
    // atoms just inside its faces (the crystal window's tool is a tool of
    // its own): the cell's crystal holds each atom once.
    std::vector<CellCase> cases(kCases, kCases + 4);
    cases.push_back(kNearFaceCases[0]);
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TCrystal> crystal(withSmallAtoms(c.make()));
        ASSERT_GT(crystal->unitCellAtomCount, 0);
        auto cellsFor = [](double length) { return static_cast<int16_t>(std::ceil(30.0 / length)); };
        crystal->setNumberOfUnitCells(cellsFor(crystal->a), cellsFor(crystal->b), cellsFor(crystal->c));
        crystal->setViewRect(QRect(0, 0, 1600, 1200));
        crystal->showZoneAxis(c.zone);
        crystal->projectDisplayList();
        Matrix4 toView = crystal->viewMatrix, toFractional;
        for (int k = 0; k < 3; ++k)
            toView[k][3] = 0.0;
        invertMatrix(toView, toFractional);

        // The origin: an atom of the heaviest element near the block's middle.
        int heaviest = 0;
        Vector3 middle;
        for (int i = 0; i < crystal->displayCount; ++i) {
            const DisplayAtom& d = crystal->displayAtoms[i];
            heaviest = std::max<int>(heaviest, d.atom.atomicNumber);
            middle = middle + Vector3(d.viewX, d.viewY, d.viewZ);
        }
        middle = (1.0 / crystal->displayCount) * middle;
        const DisplayAtom* origin = nullptr;
        for (int i = 0; i < crystal->displayCount; ++i) {
            const DisplayAtom& d = crystal->displayAtoms[i];
            if (d.atom.atomicNumber == heaviest
                && (!origin
                    || std::hypot(d.viewX - middle.x, d.viewY - middle.y)
                           < std::hypot(origin->viewX - middle.x, origin->viewY - middle.y)))
                origin = &d;
        }
        ASSERT_NE(origin, nullptr);
        // A shown atom of the element at a place of the picture, any depth.
        auto clickAt = [&](double x, double y) {
            for (int i = 0; i < crystal->displayCount; ++i) {
                const DisplayAtom& d = crystal->displayAtoms[i];
                if (d.atom.atomicNumber == heaviest && std::fabs(d.viewX - x) < 0.05 && std::fabs(d.viewY - y) < 0.05)
                    return QPoint(static_cast<int>(d.screenX), static_cast<int>(d.screenY));
            }
            return QPoint(-1, -1);
        };
        const std::vector<QPoint> clicks =
            cornerClicks(clickAt(origin->viewX, origin->viewY), inPlaneTranslations(toView, {Vector3()}),
                         [&](const Vector3& t) { return clickAt(origin->viewX + t.x, origin->viewY + t.y); });
        ASSERT_EQ(clicks.size(), 3u);
        scriptedUi().clear();
        crystal->defineUnitCell(clicks[0], false, false);
        crystal->defineUnitCell(clicks[1], false, false);
        // Corner B beyond the origin on the line through A spans a flat
        // cell: refused, and B is clicked again.
        const Vector3 o = crystal->definedUnitCell->origin, a = crystal->definedUnitCell->cornerA;
        const QPoint beyond = clickAt(2 * o.x - a.x, 2 * o.y - a.y);
        if (beyond != QPoint(-1, -1)) {
            crystal->defineUnitCell(beyond, false, false);
            ASSERT_EQ(scriptedUi().messages().size(), 1);
            EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unit Cell Angle is too large: corner B makes 180.00"))
                << scriptedUi().messages()[0].toStdString();
            EXPECT_EQ(crystal->unitCellToolStep, 2);
            scriptedUi().clear();
        }
        // Corner B on the origin spans no edge, and is named so.
        crystal->defineUnitCell(clicks[0], false, false);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unit Cell corner B is the origin"))
            << scriptedUi().messages()[0].toStdString();
        EXPECT_EQ(crystal->unitCellToolStep, 2);
        scriptedUi().clear();
        crystal->defineUnitCell(clicks[2], false, false);
        EXPECT_EQ(scriptedUi().messages(), QStringList());
        ASSERT_TRUE(crystal->unitCellDefined);
        const TUnitCell& cell = *crystal->definedUnitCell;

        // Every edge, c included, moves the crystal's atoms onto atoms.
        for (const Vector3& edge : {cell.cornerA - cell.origin, cell.cornerB - cell.origin, cell.cornerC - cell.origin}) {
            Vector4 f;
            transformVector(f, toFractional, Vector4(edge.x, edge.y, edge.z, 0.0));
            int mapped = 0;
            for (int i = 0; i < crystal->unitCellAtomCount; ++i) {
                const AtomSite& atom = crystal->cellAtoms[i];
                for (int j = 0; j < crystal->unitCellAtomCount; ++j) {
                    const AtomSite& other = crystal->cellAtoms[j];
                    Vector3 d(atom.x + f.x - other.x, atom.y + f.y - other.y, atom.z + f.z - other.z);
                    for (int k = 0; k < 3; ++k)
                        d[k] -= std::round(d[k]);
                    if (other.atomicNumber == atom.atomicNumber && vectorLength(crystal->fractionalToCartesian(d)) < 0.05) {
                        ++mapped;
                        break;
                    }
                }
            }
            EXPECT_EQ(mapped, crystal->unitCellAtomCount) << edge.x << " " << edge.y << " " << edge.z;
        }
        TCrystal made(cell);
        // (The crystal window's cell keeps single-precision positions.)
        checkMadeCrystal(made, *crystal, c, 1e-4);
        EXPECT_EQ(made.basisAtomCount, made.unitCellAtomCount);
    }
}

// --- the cell rules in every kind of slab -------------------------------------------------------------

namespace {

// A body-centred cubic crystal with a short repeat along [0 0 1]: the second
// grain of an interface of two crystals, thinner than any grain of kCases.
// Iron whose [0 0 1], a whole number of its repeats, comes 0.03 A longer
// than the repeat of the crystal along the zone: the interface of the two
// is one repeat of the crystal deep, within the tolerance of a common
// repeat, and no whole number of repeats of the iron.
TCrystal* makeIronAlong(const TCrystal& crystal, const Vector4& zone)
{
    const double repeat = crossSectionRepeat(crystal, zone, false);
    const double repeats = std::max(1.0, std::round(repeat / 2.87));
    const double a = (repeat + 0.03) / repeats;
    return newTestCrystal(a, a, a, 90, 90, 90, {{26, 0, 0, 0}}, 229);
}

enum class SlabKind { kZone, kPlaneNormal, kTurnedGrain, kTwoCrystals };

const char* kindName(SlabKind kind)
{
    switch (kind) {
    case SlabKind::kZone: return "cross-section along a zone";
    case SlabKind::kPlaneNormal: return "cross-section along a plane normal";
    case SlabKind::kTurnedGrain: return "interface of one crystal, bottom grain turned 30 degrees";
    case SlabKind::kTwoCrystals: return "interface of two crystals";
    }
    return "";
}

// Per crystal of kCases: a plane whose normal is a lattice direction, and
// the shortest lattice vector along it, centring included. The triclinic
// crystal has none: its slab along a plane normal is tested for refusal only.
struct NormalPlane {
    Vector4 hkl;
    Vector4 uvw; // [0 0 0]: the normal is along no lattice vector
};
const NormalPlane kLatticeNormals[] = {
    {Vector4(0, 1, 0, 0), Vector4(0, 1, 0, 0)}, // monoclinic: b is normal to (0 1 0)
    {Vector4(1, 0, 0, 0), Vector4(2, 1, 0, 0)}, // hexagonal prism plane
    {Vector4(2, 3, 0, 0), Vector4(2, 3, 0, 0)}, // cubic, a normal whose smallest index is not 1
    {Vector4(1, 0, 0, 0), Vector4()},
    {Vector4(1, 1, 0, 0), Vector4(0.5, 0.5, 0, 0)},   // fcc: 1/2 [1 1 0]
    {Vector4(1, 1, 1, 0), Vector4(0.5, 0.5, 0.5, 0)}, // bcc: 1/2 [1 1 1]
    {Vector4(0, 0, 1, 0), Vector4(0, 0, 1, 0)},       // rhombohedral, hexagonal axes: c
    {Vector4(1, 0, 0, 0), Vector4(1, 0, 0, 0)},       // Imm2: a
};

// A slab of one kind built of a crystal of kCases, the grain the cells are
// picked in and the map of that grain's fractional coordinates to the slab.
struct BuiltSlab {
    std::unique_ptr<TCrystal> source, other, reference;
    std::unique_ptr<TSlabModel> model;
    const TCrystalObject* grain = nullptr; // null in a cross-section
    Matrix4 toSlab;
    TCrystal* (*made)(TSlabModel&) = nullptr;
    int32_t* step = nullptr;
};

void buildSlab(BuiltSlab& s, const CellCase& c, SlabKind kind, const Vector4& planeNormal = Vector4())
{
    s.source.reset(withSmallAtoms(c.make()));
    s.reference.reset(c.make());
    s.reference->fillUnitCell();
    if (kind == SlabKind::kZone || kind == SlabKind::kPlaneNormal) {
        CrossSectionParameters p;
        const Vector4 indices = kind == SlabKind::kZone ? c.zone : planeNormal;
        p.zoneAxisH = indices.x;
        p.zoneAxisK = indices.y;
        p.zoneAxisL = indices.z;
        p.viewDirectionHKL = kind == SlabKind::kPlaneNormal;
        p.width = p.height = c.sectionSize;
        auto* section = new Section(s.source.get(), p);
        s.model.reset(section);
        section->fitToViewSize(1600, 1200);
        section->projectAtoms();
        invertMatrix(section->slabToFractional, s.toSlab);
        s.made = [](TSlabModel& m) { return static_cast<Section&>(m).definedCellCrystal(); };
        s.step = &section->unitCellClickState;
        return;
    }
    s.other.reset(withSmallAtoms(kind == SlabKind::kTwoCrystals ? makeIronAlong(*s.source, c.zone) : c.make()));
    InterfaceParameters p;
    p.orientation.zoneAxis = c.zone;
    p.orientation.interfacePlane = c.interfacePlane;
    if (kind == SlabKind::kTwoCrystals) {
        // The zone of the first crystal along the iron's [0 0 1], its plane
        // along the iron's (0 1 0).
        p.orientation.planeA = c.interfacePlane;
        p.orientation.directionA = c.zone;
        p.orientation.planeB = Vector4(0, 1, 0, 0);
        p.orientation.directionB = Vector4(0, 0, 1, 0);
    }
    p.interfaceWidth = p.interfaceHeight = c.interfaceSize;
    auto* bicrystal = new Bicrystal(s.source.get(), s.other.get(), p);
    s.model.reset(bicrystal);
    if (kind == SlabKind::kTurnedGrain) {
        InterfaceOptions o;
        bicrystal->getOptions(o);
        o.rotationB = -30.0f;
        bicrystal->setOptions(o);
        bicrystal->applyOptions();
    }
    bicrystal->resetView();
    bicrystal->fitSlabToView(2400, 2400);
    bicrystal->projectAtoms();
    s.grain = bicrystal->crystalA;
    // Depths are counted from the far face: translations have theirs negated.
    s.toSlab = bicrystal->crystalA->viewMatrix;
    for (int k = 0; k < 3; ++k) {
        s.toSlab[k][3] = 0.0;
        s.toSlab[2][k] = -s.toSlab[2][k];
    }
    s.made = [](TSlabModel& m) { return static_cast<Bicrystal&>(m).definedCellCrystal(); };
    s.step = &bicrystal->unitCellToolStep;
}

QPoint screenPoint(TSlabModel& slab, const Vector3& p)
{
    const Vector3 s = slab.slabToScreen(p);
    return QPoint(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
}

} // namespace

TEST(DefinedCell, PlaneNormalSlabsAreTheirStatedDepthAndHoldOnlyLatticeCells)
{
    // A plane normal along a lattice vector gives a slab one repeat of it
    // deep, the shortest lattice vector along it with the centring (fcc
    // (1 1 0): 1/2 [1 1 0]; bcc (1 1 1): 1/2 [1 1 1]), where cells are
    // lattice cells; along no lattice vector (the monoclinic, hexagonal and
    // triclinic (1 0 1) or (1 0 0)) the slab is the depth the dialog states,
    // |[h k l]|, and a cell is refused at its origin.
    struct Row {
        const CellCase& crystal;
        Vector4 hkl;
        Vector4 uvw; // the lattice vector along the normal, or [0 0 0]
    };
    const Row rows[] = {
        {kCases[0], kLatticeNormals[0].hkl, kLatticeNormals[0].uvw},
        {kCases[0], Vector4(1, 0, 1, 0), Vector4()},
        {kCases[1], kLatticeNormals[1].hkl, kLatticeNormals[1].uvw},
        {kCases[1], Vector4(1, 0, 1, 0), Vector4()},
        {kCases[2], kLatticeNormals[2].hkl, kLatticeNormals[2].uvw},
        {kCases[3], kLatticeNormals[3].hkl, Vector4()},
        {kCases[4], kLatticeNormals[4].hkl, kLatticeNormals[4].uvw},
        {kCases[5], kLatticeNormals[5].hkl, kLatticeNormals[5].uvw},
        {kCases[6], kLatticeNormals[6].hkl, kLatticeNormals[6].uvw},
        {kCases[7], kLatticeNormals[7].hkl, kLatticeNormals[7].uvw},
    };
    for (const Row& row : rows) [&] { // a failed row ends the row, not the table
        SCOPED_TRACE(std::string(row.crystal.name) + " (" + std::to_string(int(row.hkl.x)) + " "
                     + std::to_string(int(row.hkl.y)) + " " + std::to_string(int(row.hkl.z)) + ")");
        BuiltSlab s;
        buildSlab(s, row.crystal, SlabKind::kPlaneNormal, row.hkl);
        const bool lattice = row.uvw.x != 0.0 || row.uvw.y != 0.0 || row.uvw.z != 0.0;
        const double stated = s.reference->directVectorLength(lattice ? row.uvw : row.hkl);
        EXPECT_NEAR(crossSectionRepeat(*s.reference, row.hkl, true), stated, 1e-6);
        EXPECT_NEAR(s.model->blockDepth(), stated, 1e-3);
        if (lattice) {
            CellCase zoneCase = row.crystal;
            zoneCase.ownCell = false;
            zoneCase.zone = row.uvw;
            defineAndCheckCell(*s.model, s.toSlab, *s.reference, zoneCase, s.made);
            return;
        }
        const std::vector<SlabSite> sites = sitesOf(*s.model);
        const SlabSite* origin = middleAtom(*s.model, sites, nullptr);
        ASSERT_NE(origin, nullptr);
        scriptedUi().clear();
        s.model->defineUnitCell(atomOnScreen(*s.model, sites, origin->element, origin->p), false, false);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].startsWith(
            QString::asprintf("Unit Cell edge C is no lattice translation: the viewing direction, the normal of the "
                              "plane (%d %d %d), is along no lattice vector",
                              int(row.hkl.x), int(row.hkl.y), int(row.hkl.z))))
            << scriptedUi().messages()[0].toStdString();
        EXPECT_EQ(*s.step, 0);
    }();
}

TEST(DefinedCell, InterfaceCellsAreCheckedAgainstTheirOwnGrain)
{
    // The other grain (turned, or of another crystal) does not continue the
    // grain a cell is picked in: its atoms tell nothing of that grain's
    // translations.
    for (SlabKind kind : {SlabKind::kTurnedGrain, SlabKind::kTwoCrystals})
        for (const CellCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + ", " + kindName(kind));
            BuiltSlab s;
            buildSlab(s, c, kind);
            defineAndCheckCell(*s.model, s.toSlab, *s.reference, c, s.made, s.grain);
        }

    // In the thin iron grain, which does not fill the interface's depth
    // with whole repeats, a cell is refused for its c edge, naming the grain.
    BuiltSlab s;
    buildSlab(s, kCases[0], SlabKind::kTwoCrystals);
    auto& bicrystal = static_cast<Bicrystal&>(*s.model);
    const std::vector<SlabSite> sites = sitesOf(bicrystal);
    const SlabSite* iron = middleAtom(bicrystal, sites, bicrystal.crystalB);
    ASSERT_NE(iron, nullptr);
    scriptedUi().clear();
    bicrystal.defineUnitCell(atomOnScreen(bicrystal, sites, 26, iron->p, bicrystal.crystalB), false, false);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].contains("no whole number of repeats of grain B"))
        << scriptedUi().messages()[0].toStdString();
    EXPECT_EQ(bicrystal.unitCellToolStep, 0);
}

TEST(DefinedCell, AFreePointCellIsKeptAndDescribedAgainstTheCrystal)
{
    for (SlabKind kind : {SlabKind::kZone, SlabKind::kPlaneNormal, SlabKind::kTurnedGrain, SlabKind::kTwoCrystals})
        for (size_t n = 0; n < std::size(kCases); ++n) [&] {
            const CellCase& c = kCases[n];
            SCOPED_TRACE(std::string(c.name) + ", " + kindName(kind));
            BuiltSlab s;
            buildSlab(s, c, kind, kLatticeNormals[n].hkl);
            const std::vector<SlabSite> sites = sitesOf(*s.model);
            const SlabSite* centre = middleAtom(*s.model, sites, s.grain);
            ASSERT_NE(centre, nullptr);
            s.model->constrainClicks = false;
            scriptedUi().clear();
            // A cell of free points, 4.1 x 3.7 angstrom, off the atoms.
            const Vector3 p = centre->p + Vector3(0.37, 0.23, 0.0);
            for (const Vector3& corner : {p, p + Vector3(4.1, 0.3, 0.0), p + Vector3(0.5, 3.7, 0.0)})
                s.model->defineUnitCell(screenPoint(*s.model, corner), false, false);
            ASSERT_TRUE(s.model->unitCellDefined); // the user's choice is kept
            ASSERT_EQ(scriptedUi().messages().size(), 1);
            const QString said = scriptedUi().messages()[0];
            EXPECT_TRUE(said.startsWith("This Unit Cell has corners on free points, not on atoms: it holds "))
                << said.toStdString();

            // The density it states is that of the crystal the cell makes,
            // against the crystal's own; every element of the crystal is named.
            // A cell that holds no atom makes no crystal (nothing to show or
            // save), and says so.
            std::unique_ptr<TCrystal> made(s.made(*s.model));
            if (!made)
                EXPECT_EQ(scriptedUi().messages().last(), "Unit Cell contains no atoms");
            const double ownDensity = s.reference->unitCellAtomCount / s.reference->cellVolumeFromCosines();
            const double density = made ? made->unitCellAtomCount / made->cellVolumeFromCosines() : 0.0;
            const QRegularExpressionMatch ratio =
                QRegularExpression(R"(, ([0-9.]+) times the atom density of the crystal \(([0-9.]+) atoms/)")
                    .match(said);
            ASSERT_TRUE(ratio.hasMatch()) << said.toStdString();
            EXPECT_NEAR(ratio.captured(1).toDouble(), density / ownDensity, 2e-3) << said.toStdString();
            EXPECT_NEAR(ratio.captured(2).toDouble(), ownDensity, 1e-4);
            for (int i = 0; i < s.reference->unitCellAtomCount; ++i)
                EXPECT_TRUE(said.contains(QString::fromLatin1(elementSymbolOf(s.reference->cellAtoms[i].atomicNumber))));
        }();
}

TEST(DefinedCell, AFreePointCellAcrossTheInterfaceIsHeldAgainstBothGrains)
{
    // A cell of free points, seven tenths of it on grain A's side of the
    // interface and three on grain B's (iron), is held against each grain's
    // own crystal, the grain that holds most of it first; the parts the two
    // crystals' atom densities give it add up to about the whole cell (less
    // the gap the cut leaves between the grains).
    for (const CellCase& c : kCases) [&] {
        SCOPED_TRACE(c.name);
        BuiltSlab s;
        buildSlab(s, c, SlabKind::kTwoCrystals);
        auto& bicrystal = static_cast<Bicrystal&>(*s.model);
        // A name beyond Latin-1 is named whole.
        bicrystal.crystalA->setName(QStringLiteral("Fé Ωα 中"));
        double lowestA = 1e30, highestB = -1e30;
        for (const SlabSite& site : sitesOf(bicrystal))
            (site.grain == bicrystal.crystalA ? lowestA : highestB) =
                site.grain == bicrystal.crystalA ? std::min(lowestA, site.p.y) : std::max(highestB, site.p.y);
        const double boundary = (lowestA + highestB) / 2.0, width = 12.0, height = 10.0;
        const Vector3 o(bicrystal.blockWidth / 2.0 - width / 2.0, boundary - 0.3 * height, 0.0);
        bicrystal.constrainClicks = false;
        scriptedUi().clear();
        for (const Vector3& corner : {o, o + Vector3(width, 0.0, 0.0), o + Vector3(0.0, height, 0.0)})
            bicrystal.defineUnitCell(screenPoint(bicrystal, corner), false, false);
        ASSERT_TRUE(bicrystal.unitCellDefined);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        const QString said = scriptedUi().messages()[0];
        const QRegularExpressionMatch parts =
            QRegularExpression(R"(, across both grains: the .* of (grain [AB])[^;]* fill ([0-9.]+) of it .*; the .* of )"
                               R"((grain [AB])[^;]* fill ([0-9.]+) of it .*; together ([0-9.]+) of the cell\. It is kept)")
                .match(said);
        ASSERT_TRUE(parts.hasMatch()) << said.toStdString();
        EXPECT_EQ(parts.captured(1), "grain A") << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("grain A (Fé Ωα 中)"))) << said.toStdString();
        EXPECT_EQ(parts.captured(3), "grain B") << said.toStdString();
        EXPECT_NEAR(parts.captured(2).toDouble(), 0.7, 0.2) << said.toStdString();
        EXPECT_NEAR(parts.captured(4).toDouble(), 0.3, 0.2) << said.toStdString();
        EXPECT_NEAR(parts.captured(5).toDouble(), parts.captured(2).toDouble() + parts.captured(4).toDouble(), 2e-3);
        EXPECT_NEAR(parts.captured(5).toDouble(), 1.0, 0.25) << said.toStdString();
    }();
}

TEST(DefinedCell, ACellKeepsTheLatticesOwnEdgesInDoublePrecision)
{
    // Silicon cut along the normal of (1 1 0) with a typed depth of 3.84
    // angstrom, taken as one repeat of 1/2 [1 1 0] (3.840085...): the cell
    // made has that repeat as c, and its lengths, angles and atoms are those
    // of its lattice vectors to the last digits, in the crystal and in the
    // CIF written of it.
    std::unique_ptr<TCrystal> silicon(withSmallAtoms(kCases[4].make()));
    CrossSectionParameters p;
    p.zoneAxisH = 1;
    p.zoneAxisK = 1;
    p.zoneAxisL = 0;
    p.viewDirectionHKL = true;
    p.width = p.height = 30.0f;
    p.useFixedDepth = true;
    p.depth = 3.84f;
    Section section(silicon.get(), p);
    section.fitToViewSize(1600, 1200);
    section.projectAtoms();
    Matrix4 toSlab, toFractional = section.slabToFractional;
    invertMatrix(toFractional, toSlab);
    const std::vector<SlabSite> sites = sitesOf(section);
    const SlabSite* origin = middleAtom(section, sites, nullptr);
    ASSERT_NE(origin, nullptr);
    const std::vector<QPoint> clicks =
        cornerClicks(atomOnScreen(section, sites, 14, origin->p), inPlaneTranslations(toSlab, centringsOf('F')),
                     [&](const Vector3& t) { return atomOnScreen(section, sites, 14, origin->p + t); });
    ASSERT_EQ(clicks.size(), 3u);
    scriptedUi().clear();
    for (const QPoint& click : clicks)
        section.defineUnitCell(click, false, false);
    ASSERT_TRUE(section.unitCellDefined) << scriptedUi().messages().join(" ").toStdString();

    // The edges as the lattice gives them: their fractional components are
    // halves.
    const TUnitCell& cell = *section.definedUnitCell;
    Vector3 edges[3];
    for (int e = 0; e < 3; ++e) {
        const Vector3 corner = e == 0 ? cell.cornerA : e == 1 ? cell.cornerB : cell.cornerC;
        Vector4 f;
        const Vector3 v = corner - cell.origin;
        transformVector(f, toFractional, Vector4(v.x, v.y, v.z, 0.0));
        edges[e] = Vector3(std::round(2 * f.x) / 2, std::round(2 * f.y) / 2, std::round(2 * f.z) / 2);
        EXPECT_NEAR(vectorLength(Vector3(f.x, f.y, f.z) - edges[e]), 0.0, 1e-12) << e;
    }
    const double a = silicon->a;
    auto length = [&](const Vector3& f) { return a * vectorLength(f); };
    auto angle = [&](const Vector3& u, const Vector3& v) {
        return std::acos(dot(u, v) / (vectorLength(u) * vectorLength(v))) * 180.0 / M_PI;
    };
    EXPECT_NEAR(cell.lengthC, a * std::sqrt(0.5), 1e-12 * a); // 1/2 [1 1 0], not the 3.84 typed
    const double lengths[3] = {length(edges[0]), length(edges[1]), length(edges[2])};
    const double angles[3] = {angle(edges[1], edges[2]), angle(edges[0], edges[2]), angle(edges[0], edges[1])};
    std::unique_ptr<TCrystal> made(section.definedCellCrystal());
    ASSERT_NE(made, nullptr);
    const double madeLengths[3] = {made->a, made->b, made->c};
    const double madeAngles[3] = {made->alpha, made->beta, made->gamma};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(madeLengths[k], lengths[k], 1e-13 * lengths[k]) << k;
        EXPECT_NEAR(madeAngles[k] * 180.0 / M_PI, angles[k], 1e-9) << k;
    }
    // The atoms stand at fractions of eighths of the cell.
    for (int i = 0; i < made->unitCellAtomCount; ++i)
        for (double x : {made->cellAtoms[i].x, made->cellAtoms[i].y, made->cellAtoms[i].z})
            EXPECT_NEAR(x * 8.0, std::round(x * 8.0), 1e-9) << x;

    // And as written: the CIF's numbers read back as these.
    const QString text = QString::fromUtf8(cifExportText(*made));
    const char* keys[6] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                           "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    for (int k = 0; k < 6; ++k) {
        const QRegularExpressionMatch value = QRegularExpression(QString(keys[k]) + R"(\t(\S+)\n)").match(text);
        ASSERT_TRUE(value.hasMatch()) << keys[k];
        const double expected = k < 3 ? lengths[k] : angles[k - 3];
        EXPECT_NEAR(value.captured(1).toDouble(), expected, 1e-12 * expected) << keys[k] << " " << value.captured(1).toStdString();
    }
}

TEST(DefinedCell, ACellDraggedDeeperHoldsTheAtomsOfEachRepeat)
{
    // A cell on atoms whose c was dragged to 2 and to 1.5 slab depths holds
    // the atoms of the slab's repeats inside it, each atom once per repeat.
    std::unique_ptr<TCrystal> crystal(
        withSmallAtoms(newTestCrystal(4, 4, 4, 90, 90, 90, {{29, 0, 0, 0}, {8, 0.5, 0.5, 0.5}}, 1)));
    CrossSectionParameters p;
    p.width = p.height = 30.0f;
    Section section(crystal.get(), p);
    section.fitToViewSize(1600, 1200);
    section.projectAtoms();
    const std::vector<SlabSite> sites = sitesOf(section);
    const SlabSite* origin = middleAtom(section, sites, nullptr);
    ASSERT_NE(origin, nullptr);
    for (const Vector3& corner : {Vector3(), Vector3(4, 0, 0), Vector3(0, 4, 0)})
        section.defineUnitCell(atomOnScreen(section, sites, 29, origin->p + corner), false, false);
    ASSERT_TRUE(section.unitCellDefined);
    TUnitCell& cell = *section.definedUnitCell;
    const Vector3 c = cell.cornerC - cell.origin;
    const struct {
        double repeats;
        std::multimap<int, double> heights; // element, fractional z
    } rows[] = {{2.0, {{29, 0.0}, {29, 0.5}, {8, 0.25}, {8, 0.75}}}, {1.5, {{29, 0.0}, {29, 2.0 / 3}, {8, 1.0 / 3}}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.repeats);
        cell.cornerC = cell.origin + row.repeats * c; // as a drag of the front arrow leaves it
        scriptedUi().clear();
        std::unique_ptr<TCrystal> made(section.definedCellCrystal());
        ASSERT_NE(made, nullptr) << scriptedUi().messages().join(" ").toStdString();
        std::multimap<int, double> heights;
        for (int i = 0; i < made->unitCellAtomCount; ++i)
            heights.emplace(made->cellAtoms[i].atomicNumber, std::round(made->cellAtoms[i].z * 1e9) / 1e9);
        std::multimap<int, double> expected;
        for (const auto& [z, h] : row.heights)
            expected.emplace(z, std::round(h * 1e9) / 1e9);
        EXPECT_EQ(heights, expected);
    }
}

TEST(DefinedCell, EscapeOrChoosingTheToolAgainDropsTheOrigin)
{
    // After a refused edge the origin stays and another corner may be
    // clicked; Escape, or choosing the tool again, drops it at once (its
    // mark with it): the next click on an atom is a new origin. A click on
    // no atom with constrained clicks is told.
    const QString another = "Click another atom for corner A; press Escape, or choose the Unit Cell tool again, to "
                            "start over from a new origin.";
    for (SlabKind kind : {SlabKind::kZone, SlabKind::kPlaneNormal, SlabKind::kTurnedGrain, SlabKind::kTwoCrystals})
        for (size_t n = 0; n < std::size(kCases); ++n) [&] {
            const CellCase& c = kCases[n];
            // The triclinic crystal has no plane normal along a lattice
            // vector: its cells are refused at the origin, which the test above covers.
            if (kind == SlabKind::kPlaneNormal && kLatticeNormals[n].uvw.x == 0.0 && kLatticeNormals[n].uvw.y == 0.0
                && kLatticeNormals[n].uvw.z == 0.0)
                return;
            SCOPED_TRACE(std::string(c.name) + ", " + kindName(kind));
            BuiltSlab s;
            buildSlab(s, c, kind, kLatticeNormals[n].hkl);
            const std::vector<SlabSite> sites = sitesOf(*s.model);
            const SlabSite* origin = middleAtom(*s.model, sites, s.grain);
            ASSERT_NE(origin, nullptr);
            // An atom that is no lattice translation away (of another
            // element, or of the same one on another site). Iron has none:
            // each of its atoms is a lattice point.
            Matrix4 toFractional;
            invertMatrix(s.toSlab, toFractional);
            const SlabSite* other = nullptr;
            QPoint otherClick(-1, -1);
            for (const SlabSite& site : sites) {
                if (s.grain && site.grain != s.grain)
                    continue;
                const double apart = std::hypot(site.p.x - origin->p.x, site.p.y - origin->p.y);
                const Vector3 edge = site.p - origin->p;
                Vector4 f;
                transformVector(f, toFractional, Vector4(edge.x, edge.y, edge.z, 0.0));
                if (apart < 1.0 || apart > 8.0
                    || (site.element == origin->element && isLatticeVector(Vector3(f.x, f.y, f.z), c.centring)))
                    continue;
                otherClick = atomOnScreen(*s.model, sites, site.element, site.p, s.grain);
                if (otherClick != QPoint(-1, -1)) {
                    other = &site;
                    break;
                }
            }
            if (s.reference->unitCellAtomCount == static_cast<int>(centringsOf(c.centring).size()))
                return; // one atom per lattice point: every edge between atoms is a translation
            ASSERT_NE(other, nullptr);
            const QPoint originClick = atomOnScreen(*s.model, sites, origin->element, origin->p, s.grain);

            for (int restart = 0; restart < 2; ++restart) {
                scriptedUi().clear();
                s.model->defineUnitCell(originClick, false, false);
                ASSERT_EQ(*s.step, 1);
                s.model->defineUnitCell(otherClick, false, false);
                ASSERT_EQ(scriptedUi().messages().size(), 1);
                EXPECT_TRUE(scriptedUi().messages()[0].contains("is no lattice translation"));
                EXPECT_TRUE(scriptedUi().messages()[0].endsWith(". " + another))
                    << scriptedUi().messages()[0].toStdString();
                EXPECT_EQ(*s.step, 1);
                ASSERT_NE(s.model->definedUnitCell, nullptr);
                EXPECT_TRUE(s.model->definedUnitCell->originSet); // the origin's mark stays
                if (restart == 0) {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    EXPECT_TRUE(s.model->keyPress(&escape, false));
                } else {
                    setCurrentTool(kUnitCellTool);
                }
                // Dropped at once, the mark with it, not at the next click.
                EXPECT_EQ(*s.step, 0);
                EXPECT_EQ(s.model->definedUnitCell, nullptr);
                // The other atom is now the origin.
                s.model->defineUnitCell(otherClick, false, false);
                EXPECT_EQ(scriptedUi().messages().size(), 1);
                EXPECT_EQ(*s.step, 1);
                ASSERT_NE(s.model->definedUnitCell, nullptr);
                // (The atom picked, or one in front of it in the projection.)
                const Vector3 picked = s.model->definedUnitCell->origin;
                EXPECT_LT(std::hypot(picked.x - other->p.x, picked.y - other->p.y), 0.06);
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                s.model->keyPress(&escape, false);
            }

            // A click far from every atom, before and after an origin.
            const QPoint empty = screenPoint(*s.model, Vector3(-40.0, -80.0, 0.0));
            for (bool afterOrigin : {false, true}) {
                if (afterOrigin)
                    s.model->defineUnitCell(originClick, false, false);
                scriptedUi().clear();
                s.model->defineUnitCell(empty, false, false);
                ASSERT_EQ(scriptedUi().messages().size(), 1);
                EXPECT_EQ(scriptedUi().messages()[0],
                          "No atom under the click: with \"Constrain Clicks To Atoms\" on, every corner of a Unit Cell "
                          "is an atom."
                              + (afterOrigin ? QString(" ") + QString(another).replace("another", "an") : QString()));
                EXPECT_EQ(*s.step, afterOrigin ? 1 : 0);
            }
        }();
}

// --- every candidate edge, in every kind of slab ---------------------------------------------------------

namespace {

// Of the crystal's unit-cell atoms, how many a fractional shift carries
// onto an atom of their element.
int carriedOntoAtoms(TCrystal& crystal, const Vector3& f)
{
    int carried = 0;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        for (int j = 0; j < crystal.unitCellAtomCount; ++j) {
            const AtomSite& other = crystal.cellAtoms[j];
            Vector3 d(atom.x + f.x - other.x, atom.y + f.y - other.y, atom.z + f.z - other.z);
            for (int k = 0; k < 3; ++k)
                d[k] -= std::round(d[k]);
            if (other.atomicNumber == atom.atomicNumber && vectorLength(crystal.fractionalToCartesian(d)) < 0.05) {
                ++carried;
                break;
            }
        }
    }
    return carried;
}

// Atoms per element of a crystal's unit cell.
std::map<int, int> compositionOf(const TCrystal& crystal)
{
    std::map<int, int> counts;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        if (crystal.cellAtoms[i].occupancy > 0.0)
            ++counts[crystal.cellAtoms[i].atomicNumber];
    return counts;
}

// Up to limit atoms of the grain, of the element, that a click reaches,
// from 1 angstrom to the farthest from the point in the picture plane,
// nearest first.
std::vector<const SlabSite*> clickableNear(TSlabModel& slab, const std::vector<SlabSite>& sites,
                                           const TCrystalObject* grain, int element, const Vector3& point,
                                           double farthest, size_t limit)
{
    std::vector<std::pair<double, const SlabSite*>> found;
    for (const SlabSite& s : sites) {
        const double apart = std::hypot(s.p.x - point.x, s.p.y - point.y);
        if (s.element == element && (!grain || s.grain == grain) && apart >= 1.0 && apart <= farthest)
            found.emplace_back(apart, &s);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const SlabSite*> clickable;
    for (const auto& [apart, s] : found) {
        if (clickable.size() == limit)
            break;
        if (atomOnScreen(slab, sites, s->element, s->p, grain) != QPoint(-1, -1))
            clickable.push_back(s);
    }
    return clickable;
}

// The atom of the grain, of the element, nearest the point that a click reaches.
const SlabSite* clickableNearest(TSlabModel& slab, const std::vector<SlabSite>& sites, const TCrystalObject* grain,
                                 int element, const Vector3& point)
{
    std::vector<std::pair<double, const SlabSite*>> found;
    for (const SlabSite& s : sites)
        if (s.element == element && (!grain || s.grain == grain))
            found.emplace_back(std::hypot(s.p.x - point.x, s.p.y - point.y), &s);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [apart, s] : found)
        if (atomOnScreen(slab, sites, s->element, s->p, grain) != QPoint(-1, -1))
            return s;
    return nullptr;
}

} // namespace

TEST(DefinedCell, EveryEdgeIsHeldToTheLatticeOfItsGrainWhicheverWayItIsClicked)
{
    // From an atom in the middle and atoms at each border of the grain, every
    // atom around is clicked as corner A, in both directions: it is taken
    // exactly when it is a lattice translation away (whole cells plus a
    // centring translation), else refused by name. Cells of two such edges
    // are a whole number of primitive cells with the grain's composition and
    // density, or refused because they reach beyond the grain, which a cell
    // inside the grain's atoms never is.
    std::map<SlabKind, int> beyondBorder, intoOtherGrain;
    for (SlabKind kind : {SlabKind::kZone, SlabKind::kPlaneNormal, SlabKind::kTurnedGrain, SlabKind::kTwoCrystals})
        for (size_t n = 0; n < std::size(kCases); ++n) [&] {
            const CellCase& c = kCases[n];
            const NormalPlane& normal = kLatticeNormals[n];
            if (kind == SlabKind::kPlaneNormal && normal.uvw.x == 0.0 && normal.uvw.y == 0.0 && normal.uvw.z == 0.0)
                return; // no lattice vector along the normal: refused at the origin (above)
            SCOPED_TRACE(std::string(c.name) + ", " + kindName(kind));
            BuiltSlab s;
            buildSlab(s, c, kind, normal.hkl);
            TSlabModel& slab = *s.model;
            TCrystal& grain = *s.reference;
            const std::vector<SlabSite> sites = sitesOf(slab);
            Matrix4 toFractional;
            invertMatrix(s.toSlab, toFractional);
            auto fractional = [&](const Vector3& v) {
                Vector4 f;
                transformVector(f, toFractional, Vector4(v.x, v.y, v.z, 0.0));
                return Vector3(f.x, f.y, f.z);
            };
            const int lattices = static_cast<int>(centringsOf(c.centring).size());
            const double primitiveVolume = grain.cellVolumeFromCosines() / lattices;
            const std::map<int, int> composition = compositionOf(grain);
            const double contact = shortestContact(grain);
            auto restart = [&] {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                slab.keyPress(&escape, false);
                scriptedUi().clear();
            };
            auto click = [&](const SlabSite* site) {
                slab.defineUnitCell(atomOnScreen(slab, sites, site->element, site->p, s.grain), false, false);
            };

            // The extent of the grain's atoms in the picture plane.
            double low[2] = {1e30, 1e30}, high[2] = {-1e30, -1e30};
            for (const SlabSite& site : sites)
                if (!s.grain || site.grain == s.grain)
                    for (int k = 0; k < 2; ++k) {
                        low[k] = std::min(low[k], site.p[k]);
                        high[k] = std::max(high[k], site.p[k]);
                    }
            auto insideGrain = [&](const Vector3& p) {
                return p.x >= low[0] - 1e-3 && p.x <= high[0] + 1e-3 && p.y >= low[1] - 1e-3 && p.y <= high[1] + 1e-3;
            };

            // Origins: the middle atom, and the atoms of its element nearest
            // the middle of each border and 3 angstrom inside it (where
            // cells of corners inside the grain reach beyond it).
            const SlabSite* middle = middleAtom(slab, sites, s.grain);
            ASSERT_NE(middle, nullptr);
            const int element = middle->element;
            const double midX = (low[0] + high[0]) / 2, midY = (low[1] + high[1]) / 2;
            std::vector<const SlabSite*> origins{middle};
            for (double inside : {0.0, 3.0})
                for (const Vector3& border :
                     {Vector3(low[0] + inside, midY, 0), Vector3(high[0] - inside, midY, 0),
                      Vector3(midX, low[1] + inside, 0), Vector3(midX, high[1] - inside, 0)}) {
                    const SlabSite* near = clickableNearest(slab, sites, s.grain, element, border);
                    ASSERT_NE(near, nullptr);
                    if (std::find(origins.begin(), origins.end(), near) == origins.end())
                        origins.push_back(near);
                }

            const double longest = std::min(c.longestEdge, 12.0 + (c.longestEdge > 16.0 ? 20.0 : 0.0));
            int accepted = 0, pseudo = 0, cells = 0;
            for (const SlabSite* origin : origins) {
                // Corner candidates: the nearest clickable atoms of every
                // element, those of the origin's element first.
                std::vector<const SlabSite*> candidates;
                for (const auto& [z, count] : composition)
                    for (const SlabSite* site : clickableNear(slab, sites, s.grain, z, origin->p, longest, z == element ? 12 : 2))
                        candidates.push_back(site);
                // And the shortest lattice translations of the origin the
                // slab shows (those of a long cell lie beyond the nearest atoms).
                int translations = 0;
                for (const Vector3& t : inPlaneTranslations(s.toSlab, centringsOf(c.centring), longest)) {
                    QPoint unused;
                    const SlabSite* site = clickableSite(slab, sites, element, origin->p + t, s.grain, &unused);
                    if (!site || std::find(candidates.begin(), candidates.end(), site) != candidates.end())
                        continue;
                    candidates.push_back(site);
                    if (++translations == 6)
                        break;
                }
                std::vector<const SlabSite*> edges; // lattice translations away
                for (const SlabSite* corner : candidates) {
                    const Vector3 f = fractional(corner->p - origin->p);
                    const bool lattice = corner->element == element && isLatticeVector(f, c.centring);
                    for (bool reversed : {false, true}) {
                        SCOPED_TRACE(testing::Message() << "edge (" << f.x << ", " << f.y << ", " << f.z << ")"
                                                        << (reversed ? " clicked backwards" : ""));
                        restart();
                        click(reversed ? corner : origin);
                        ASSERT_EQ(*s.step, 1) << scriptedUi().messages().join(" ").toStdString();
                        click(reversed ? origin : corner);
                        if (lattice) {
                            EXPECT_EQ(scriptedUi().messages().join(" ").toStdString(), "");
                            EXPECT_EQ(*s.step, 2);
                        } else {
                            ASSERT_EQ(scriptedUi().messages().size(), 1);
                            const QString said = scriptedUi().messages()[0];
                            EXPECT_TRUE(said.startsWith("Unit Cell edge A (") && said.contains("is no lattice translation"))
                                << said.toStdString();
                            EXPECT_EQ(*s.step, 1);
                        }
                    }
                    if (lattice) {
                        ++accepted;
                        edges.push_back(corner);
                    } else {
                        // Most atoms land on atoms, yet it is no translation.
                        pseudo += corner->element == element && 10 * carriedOntoAtoms(grain, f) > 7 * grain.unitCellAtomCount;
                    }
                }

                // Cells of two lattice edges at an angle: the first few, and
                // a few whose fourth corner lies beyond the grain's atoms, to
                // the side and across its lower border (into the other grain
                // of an interface, where three corners on atoms of the grain
                // leave the fourth).
                int tried = 0, reachingSideways = 0, reachingDown = 0;
                for (size_t i = 0; i < edges.size(); ++i)
                    for (size_t j = i + 1; j < edges.size(); ++j) {
                        const Vector3 a = edges[i]->p - origin->p, b = edges[j]->p - origin->p;
                        const double sine = (a.x * b.y - a.y * b.x) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y));
                        if (std::fabs(sine) < std::sin(20.0 * M_PI / 180.0))
                            continue;
                        // A clicked left of the origin becomes the origin,
                        // and B is taken from it.
                        const Vector3 o = a.x < 0.0 ? origin->p + a : origin->p;
                        const Vector3 a1 = a.x < 0.0 ? -1.0 * a : a, b1 = edges[j]->p - o;
                        const Vector3 fourth = o + a1 + b1;
                        const bool down = fourth.y < low[1] - 1.0 && fourth.x > low[0] && fourth.x < high[0];
                        int& count = down ? reachingDown : insideGrain(fourth) ? tried : reachingSideways;
                        if (count == (down ? 3 : &count == &tried ? 6 : 2))
                            continue;
                        ++count;
                        SCOPED_TRACE(testing::Message() << "cell on (" << a.x << ", " << a.y << "), (" << b.x << ", "
                                                        << b.y << ")");
                        restart();
                        click(origin);
                        click(edges[i]);
                        click(edges[j]);
                        const bool inside = insideGrain(o) && insideGrain(o + a1) && insideGrain(o + b1)
                                            && insideGrain(fourth);
                        if (!slab.unitCellDefined) {
                            ASSERT_EQ(scriptedUi().messages().size(), 1);
                            const QString said = scriptedUi().messages()[0];
                            EXPECT_TRUE(said.startsWith("Unit Cell reaches beyond ")) << said.toStdString();
                            EXPECT_FALSE(inside) << said.toStdString();
                            // No atom was removed by hand: each missing
                            // site lies beyond the border or where the other
                            // grain stands.
                            EXPECT_FALSE(said.contains("where no atom of it is left")) << said.toStdString();
                            intoOtherGrain[kind] += said.contains("where the other grain stands");
                            beyondBorder[kind] += said.contains("beyond the border");
                            continue;
                        }
                        ++cells;
                        EXPECT_EQ(scriptedUi().messages().join(" ").toStdString(), "");
                        std::unique_ptr<TCrystal> made(s.made(slab));
                        ASSERT_NE(made, nullptr);
                        // A whole number of primitive cells, each with the
                        // grain's atoms.
                        const double cellsHeld = made->cellVolumeFromCosines() / primitiveVolume;
                        const int whole = static_cast<int>(std::lround(cellsHeld));
                        EXPECT_GE(whole, 1);
                        EXPECT_NEAR(cellsHeld, whole, 1e-9);
                        std::map<int, int> expected;
                        for (const auto& [z, count] : composition)
                            expected[z] = count * whole / lattices;
                        EXPECT_EQ(compositionOf(*made), expected);
                        EXPECT_NEAR(shortestContact(*made), contact, 1e-6);
                    }
            }
            EXPECT_GT(accepted, 0);
            EXPECT_GT(cells, 0);
            if (c.pseudoTranslation) {
                EXPECT_GT(pseudo, 0);
            }
        }();
    // Cells were refused for each reason their kind of slab has: reaching
    // beyond the slab's border, or into the other grain.
    for (SlabKind kind : {SlabKind::kZone, SlabKind::kPlaneNormal})
        EXPECT_GT(beyondBorder[kind], 0) << kindName(kind);
    for (SlabKind kind : {SlabKind::kTurnedGrain, SlabKind::kTwoCrystals})
        EXPECT_GT(intoOtherGrain[kind], 0) << kindName(kind);
}

namespace {

// The angle in the picture between two slab vectors, in degrees.
double pictureAngle(const Vector3& u, const Vector3& v)
{
    const double c = (u.x * v.x + u.y * v.y) / (std::hypot(u.x, u.y) * std::hypot(v.x, v.y));
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / M_PI;
}

// Origin and corner A clicked on silicon atoms along [1 1 0] (in grain A of
// an interface), with the translations of the lattice in the picture and
// their clicks from the origin.
struct FlatCellSetUp {
    BuiltSlab s;
    std::vector<SlabSite> sites;
    const SlabSite* origin = nullptr;
    Vector3 edgeA;
    QPoint originClick, aClick;
    std::vector<Vector3> translations;
};

void clickOriginAndA(FlatCellSetUp& f, SlabKind kind)
{
    CellCase silicon = kCases[4];
    silicon.interfaceSize = 110.0f; // room for the long, nearly flat edges
    buildSlab(f.s, silicon, kind);
    f.sites = sitesOf(*f.s.model);
    f.origin = middleAtom(*f.s.model, f.sites, f.s.grain);
    ASSERT_NE(f.origin, nullptr);
    f.originClick = atomOnScreen(*f.s.model, f.sites, 14, f.origin->p, f.s.grain);
    f.translations = inPlaneTranslations(f.s.toSlab, centringsOf('F'), 40.0);
    for (const Vector3& t : f.translations) {
        const QPoint click = atomOnScreen(*f.s.model, f.sites, 14, f.origin->p + t, f.s.grain);
        if (t.x > 0.5 && click != QPoint(-1, -1)) {
            f.edgeA = t;
            f.aClick = click;
            break;
        }
    }
    ASSERT_NE(f.aClick, QPoint());
    scriptedUi().clear();
    f.s.model->defineUnitCell(f.originClick, false, false);
    f.s.model->defineUnitCell(f.aClick, false, false);
    ASSERT_EQ(scriptedUi().messages(), QStringList());
    ASSERT_EQ(*f.s.step, 2);
}

} // namespace

TEST(DefinedCell, AFlatOrNearlyFlatThirdCornerIsRefusedNamingWhatToClick)
{
    // Corner B on atoms on the line through the origin and A, on either
    // side of the origin, and near it: refused as the base's angle, the
    // next click tries B again; an atom off the line then defines the cell.
    const struct {
        const char* where;
        double low, high; // the angle to edge A, degrees
        const char* said;
    } rows[] = {
        {"beyond the origin", 179.995, 180.0, "Unit Cell Angle is too large: corner B makes 180.00\u00b0"},
        {"near the line beyond the origin", 170.0, 179.995, "Unit Cell Angle is too large: corner B makes 17"},
        {"on the line past A", 0.0, 0.005, "Unit Cell Angle is too small: corner B makes 0.00\u00b0"},
        {"near the line beside A", 0.005, 10.0, "Unit Cell Angle is too small: corner B makes "},
    };
    for (SlabKind kind : {SlabKind::kZone, SlabKind::kTurnedGrain}) {
        SCOPED_TRACE(kindName(kind));
        FlatCellSetUp f;
        clickOriginAndA(f, kind);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.where);
            QPoint click(-1, -1);
            for (const Vector3& t : f.translations) {
                const double angle = pictureAngle(t, f.edgeA);
                if (angle >= row.low && angle <= row.high
                    && (click = atomOnScreen(*f.s.model, f.sites, 14, f.origin->p + t, f.s.grain)) != QPoint(-1, -1))
                    break;
            }
            ASSERT_NE(click, QPoint(-1, -1));
            scriptedUi().clear();
            f.s.model->defineUnitCell(click, false, false);
            ASSERT_EQ(scriptedUi().messages().size(), 1);
            const QString said = scriptedUi().messages()[0];
            EXPECT_TRUE(said.startsWith(row.said)) << said.toStdString();
            EXPECT_TRUE(said.endsWith("Click an atom for corner B off that line, between 10\u00b0 and 170\u00b0 from "
                                      "edge A. Press Escape, or choose the Unit Cell tool again, to start over from a "
                                      "new origin."))
                << said.toStdString();
            EXPECT_EQ(*f.s.step, 2);
            EXPECT_FALSE(f.s.model->unitCellDefined);
        }
        // Corner B on the origin's own atom: an edge of no length, named so.
        scriptedUi().clear();
        f.s.model->defineUnitCell(f.originClick, false, false);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].startsWith(
            "Unit Cell corner B is the origin: an edge of no length makes no angle with edge A and spans no cell. "
            "Click another atom for corner B"))
            << scriptedUi().messages()[0].toStdString();
        EXPECT_EQ(*f.s.step, 2);
        QPoint fine(-1, -1);
        for (const Vector3& t : f.translations) {
            const double angle = pictureAngle(t, f.edgeA);
            if (angle >= 30.0 && angle <= 150.0
                && (fine = atomOnScreen(*f.s.model, f.sites, 14, f.origin->p + t, f.s.grain)) != QPoint(-1, -1))
                break;
        }
        scriptedUi().clear();
        f.s.model->defineUnitCell(fine, false, false);
        EXPECT_EQ(scriptedUi().messages(), QStringList());
        EXPECT_TRUE(f.s.model->unitCellDefined);
    }
}

TEST(DefinedCell, EverySavedCellReadsBackAsTheCellInEachFormat)
{
    // A silicon cell in a cross-section and in an interface, saved as CIF,
    // native and XYZ: each file reads back as the cell's crystal, its
    // lengths, angles and atoms (element and place) to the last digits.
    for (SlabKind kind : {SlabKind::kZone, SlabKind::kTurnedGrain}) {
        for (const char* name : {"cell.cif", "cell.at", "cell.xyz"}) {
            SCOPED_TRACE(std::string(kindName(kind)) + ", " + name);
            FlatCellSetUp f;
            clickOriginAndA(f, kind);
            QPoint b(-1, -1);
            for (const Vector3& t : f.translations) {
                const double angle = pictureAngle(t, f.edgeA);
                if (angle >= 30.0 && angle <= 150.0
                    && (b = atomOnScreen(*f.s.model, f.sites, 14, f.origin->p + t, f.s.grain)) != QPoint(-1, -1))
                    break;
            }
            f.s.model->defineUnitCell(b, false, false);
            ASSERT_TRUE(f.s.model->unitCellDefined);
            std::unique_ptr<TCrystal> made(f.s.made(*f.s.model));
            ASSERT_NE(made, nullptr);
            ASSERT_GT(made->unitCellAtomCount, 0);

            QTemporaryDir dir;
            const QString path = dir.filePath(name);
            scriptedUi().clear();
            scriptedUi().queueAnswer(path);
            if (kind == SlabKind::kZone)
                static_cast<Section&>(*f.s.model).saveDefinedUnitCell();
            else
                static_cast<Bicrystal&>(*f.s.model).saveDefinedUnitCell();
            ASSERT_EQ(scriptedUi().messages(), QStringList());
            std::unique_ptr<TCrystal> read;
            ASSERT_NO_FATAL_FAILURE(readSavedCell(path, read));
            ASSERT_EQ(scriptedUi().messages(), QStringList());
            TCrystal& back = *read;
            const double lengths[3][2] = {{back.a, made->a}, {back.b, made->b}, {back.c, made->c}};
            for (const auto& [got, want] : lengths)
                EXPECT_NEAR(got, want, 1e-12 * want);
            const double angles[3][2] = {{back.alpha, made->alpha}, {back.beta, made->beta}, {back.gamma, made->gamma}};
            for (const auto& [got, want] : angles)
                EXPECT_NEAR(got, want, 1e-12);
            ASSERT_EQ(back.unitCellAtomCount, made->unitCellAtomCount);
            for (int i = 0; i < made->unitCellAtomCount; ++i) {
                const AtomSite& atom = made->cellAtoms[i];
                bool found = false;
                for (int j = 0; j < back.unitCellAtomCount && !found; ++j) {
                    const AtomSite& other = back.cellAtoms[j];
                    Vector3 d(other.x - atom.x, other.y - atom.y, other.z - atom.z);
                    for (int k = 0; k < 3; ++k)
                        d[k] -= std::round(d[k]);
                    found = other.atomicNumber == atom.atomicNumber && vectorLength(d) < 1e-12;
                }
                EXPECT_TRUE(found) << atom.x << " " << atom.y << " " << atom.z;
            }
        }
    }
}

TEST(DefinedCell, ASiteJustPastTheBorderIsNamedBeyondIt)
{
    // Rock salt (a = 5.64) along [0 0 1], 22.55 angstrom wide: its atom
    // columns stand every a/2 from 2.815, so the one at 22.555 lies 0.005
    // angstrom past the border (within the 0.01 the refusal once allowed),
    // where the build placed none. A cell on the columns at 14.095 and
    // 19.735 holds sites of it, and is refused for them.
    std::unique_ptr<TCrystal> salt(withSmallAtoms(kCases[2].make()));
    const double half = salt->a / 2.0;
    CrossSectionParameters p;
    p.width = 22.55f;
    p.height = 20.0f;
    Section section(salt.get(), p);
    section.fitToViewSize(1600, 1200);
    section.projectAtoms();
    const std::vector<SlabSite> sites = sitesOf(section);
    double rightmost = -1e30;
    for (const SlabSite& s : sites)
        rightmost = std::max(rightmost, s.p.x);
    ASSERT_NEAR(rightmost, 22.555 - half, 1e-3);
    const SlabSite* origin = nullptr;
    QPoint originClick;
    for (const SlabSite& s : sites)
        if (std::fabs(s.p.x - (22.555 - 3 * half)) < 1e-3 && std::fabs(s.p.y) < 3.0
            && (originClick = atomOnScreen(section, sites, s.element, s.p)) != QPoint(-1, -1)) {
            origin = &s;
            break;
        }
    ASSERT_NE(origin, nullptr);
    scriptedUi().clear();
    const Vector3 a(2 * half, -2 * half, 0), b(2 * half, 2 * half, 0);
    section.defineUnitCell(originClick, false, false);
    section.defineUnitCell(atomOnScreen(section, sites, origin->element, origin->p + a), false, false);
    section.defineUnitCell(atomOnScreen(section, sites, origin->element, origin->p + b), false, false);
    EXPECT_FALSE(section.unitCellDefined);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    const QString said = scriptedUi().messages()[0];
    EXPECT_TRUE(said.startsWith("Unit Cell reaches beyond the slab: 2 of the 16 sites of the crystal's lattice in it "
                                "hold no atom of the slab (2 beyond the border of the slab)"))
        << said.toStdString();
}

// --- slices of a defined cell -------------------------------------------------------------------------

namespace {

// The number-of-slices dialog answered with the largest number offered, the
// thickness it showed kept; the other views are not used.
class SliceViews : public SlabViews
{
public:
    float thickness = 0.0f;
    QSize viewSize(TObjectOwner*) override { return QSize(); }
    int addedAtomElement() override { return 29; }
    bool askNumberOfSlices(float t, int*, QWidget*) override
    {
        thickness = t;
        return true;
    }
    bool editAtom(AtomSite&, QWidget*, const QString&, const QString&) override { return false; }
    bool cellTakesAllLayers(QWidget*) override { return true; }
    void showBondsDialog(TCrystalObject&, QWidget*) override {}
    void updateSiteBrowser(TCrystalObject&) override {}
    void openCrystalWindow(TCrystal* crystal, const QString&, bool) override { delete crystal; }
    void setCurrentTool(int) override {}
    void beep() override {}
};

enum class SliceOutcome { kHeld, kTallerHeld, kRefused, kNoCell };

// The fewest cell heights (up to 12) after which the grain's lattice
// repeats along the normal of the defined cell's a-b plane, computed from
// the grain's own lattice (whole cells and centrings in the slab frame):
// 0 for none.
int heightsOfRepeat(const BuiltSlab& s, char centring)
{
    const TUnitCell& cell = *s.model->definedUnitCell;
    const Vector3 a = cell.cornerA - cell.origin, b = cell.cornerB - cell.origin, c = cell.cornerC - cell.origin;
    const Vector3 n = (1.0 / vectorLength(cross(a, b))) * cross(a, b);
    const double height = std::fabs(dot(c, n));
    Matrix4 toFractional;
    invertMatrix(s.toSlab, toFractional);
    for (int m = 1; m <= 12; ++m) {
        Vector4 f;
        const Vector3 v = (m * height) * n;
        transformVector(f, toFractional, Vector4(v.x, v.y, v.z, 0.0));
        if (isLatticeVector(Vector3(f.x, f.y, f.z), centring))
            return m;
    }
    return 0;
}

// Slices the defined cell of the slab with the window's command, the
// largest number of slices offered. Where the grain's lattice has a vector
// one height long along the normal of the cell's a-b plane, the slice files
// stacked along that normal hold the saved cell's crystal (volume,
// density, every atom at its place); where it repeats only after m
// heights, the stack m heights high is offered, and sliced, holds m cells;
// otherwise the command refuses, naming why.
SliceOutcome sliceAndHold(BuiltSlab& s, bool interface, char centring)
{
    std::unique_ptr<TCrystal> made(s.made(*s.model));
    EXPECT_NE(made, nullptr);
    if (!made)
        return SliceOutcome::kNoCell;
    const int heights = heightsOfRepeat(s, centring);
    QTemporaryDir dir;
    const QString base = dir.filePath("cell_");
    SliceViews views;
    setSlabViews(&views);
    scriptedUi().clear();
    if (heights > 1)
        scriptedUi().queueAnswer(0); // "Slice m Heights"
    scriptedUi().queueAnswer(base + ".at");
    if (interface)
        static_cast<Bicrystal&>(*s.model).sliceDefinedUnitCellToFiles();
    else
        static_cast<Section&>(*s.model).sliceDefinedUnitCell();
    setSlabViews(nullptr);
    const QStringList said = scriptedUi().messages();
    const QStringList written = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    const double off =
        slice_stack::offNormalRepeat(made->a, made->b, made->c, made->alpha, made->beta, made->gamma);
    if (heights == 0) {
        EXPECT_EQ(said.size(), 1) << said.join("\n").toStdString();
        if (said.isEmpty())
            return SliceOutcome::kNoCell;
        EXPECT_TRUE(said[0].startsWith("Quarvex cannot slice this Unit Cell: slices are stacked along the normal of "
                                       "the cell's a-b plane"))
            << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("no repeat along that normal")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("Define the cell")) << said[0].toStdString();
        EXPECT_GT(off, 1e-4) << said[0].toStdString();
        EXPECT_EQ(written, QStringList());
        return SliceOutcome::kRefused;
    }
    // No refusal where the lattice has a repeat along the normal; the
    // taller stack is asked about first.
    EXPECT_EQ(said, QStringList());
    const auto& calls = scriptedUi().calls;
    const bool asked = !calls.empty() && calls.front().kind == "question";
    EXPECT_EQ(asked, heights > 1) << (asked ? calls.front().text.toStdString() : std::string());
    if (asked)
        EXPECT_TRUE(calls.front().text.contains(QString::asprintf("the lattice repeats along that normal only every %d "
                                                                  "heights",
                                                                  heights)))
            << calls.front().text.toStdString();
    // The cell's atoms in each of the stack's heights: the cell m times as
    // deep along c.
    std::vector<AtomSite> atoms;
    for (int k = 0; k < heights; ++k)
        for (int i = 0; i < made->basisAtomCount; ++i) {
            AtomSite atom = made->basisAtoms[i];
            atom.z = (atom.z + k) / heights;
            atoms.push_back(atom);
        }
    double height = 0.0;
    EXPECT_EQ(slice_stack::slicesHoldCell(made->a, made->b, heights * made->c, made->alpha, made->beta, made->gamma,
                                          atoms, [&](int u) { return sliceFilePath(base, u); }, nullptr,
                                          &height),
              "");
    // The dialog showed the stack's height.
    EXPECT_NEAR(views.thickness, height, 1e-5 * height);
    return heights > 1 ? SliceOutcome::kTallerHeld : SliceOutcome::kHeld;
}

// Clicks a cell on atoms of the slab: the origin near the middle, corners A
// and B on the shortest two translations, or on the shortest ones at the
// origin's depth (whole repeats of the slab from it). False when the slab
// shows no such atoms.
bool clickCellOnAtoms(BuiltSlab& s, const CellCase& c, bool atOriginsDepth)
{
    const std::vector<SlabSite> sites = sitesOf(*s.model);
    const SlabSite* middle = middleAtom(*s.model, sites, s.grain);
    if (!middle)
        return false;
    const double depth = s.model->blockDepth();
    std::vector<Vector3> translations;
    for (const Vector3& t : inPlaneTranslations(s.toSlab, centringsOf(c.centring), c.longestEdge))
        if (!atOriginsDepth || std::fabs(t.z - depth * std::round(t.z / depth)) < 1e-6)
            translations.push_back(t);
    std::vector<const SlabSite*> origins;
    for (const SlabSite& site : sites)
        if (site.element == middle->element && (!s.grain || site.grain == s.grain))
            origins.push_back(&site);
    std::stable_sort(origins.begin(), origins.end(), [&](const SlabSite* a, const SlabSite* b) {
        return std::hypot(a->p.x - middle->p.x, a->p.y - middle->p.y)
               < std::hypot(b->p.x - middle->p.x, b->p.y - middle->p.y);
    });
    for (size_t n = 0; n < origins.size() && n < 20; ++n) {
        const QPoint originClick = atomOnScreen(*s.model, sites, middle->element, origins[n]->p, s.grain);
        if (originClick == QPoint(-1, -1))
            continue;
        const std::vector<QPoint> clicks = cornerClicks(originClick, translations, [&](const Vector3& t) {
            return atomOnScreen(*s.model, sites, middle->element, origins[n]->p + t, s.grain);
        });
        if (clicks.size() != 3)
            continue;
        scriptedUi().clear();
        for (const QPoint& click : clicks)
            s.model->defineUnitCell(click, false, false);
        EXPECT_EQ(scriptedUi().messages(), QStringList());
        return s.model->unitCellDefined;
    }
    return false;
}

} // namespace

TEST(DefinedCell, SlicesStackIntoTheSavedCellOrAreRefusedNamingWhy)
{
    // Cells of cubic (P, F and I), hexagonal, monoclinic C, triclinic and
    // rhombohedral crystals clicked on zones, plane normals and the grain of
    // an interface, on the shortest translations and on those at the
    // origin's depth: every cell whose lattice has a vector one height long
    // along the normal of its a-b plane (centring included, and lattice
    // points inside the cell) slices, and its series stacks into the saved
    // cell's crystal; where the lattice repeats along the normal only after
    // m heights, the stack m heights high is offered and stacks into m
    // cells; only a cell without either is refused. Rock salt on [1 1 0]
    // with corners at the origin's depth, and the monoclinic and hexagonal
    // crystals along their lattice plane normals, slice; the triclinic
    // crystal never does; silicon's (1 1 0) section offers taller stacks.
    std::vector<std::pair<CellCase, NormalPlane>> rows;
    for (size_t n = 0; n < std::size(kCases); ++n)
        rows.emplace_back(kCases[n], kLatticeNormals[n]);
    // More zones and plane normals of the centred cubic lattices.
    const struct {
        size_t crystal;
        Vector4 zone;
        const char* name;
        NormalPlane normal;
    } more[] = {
        {4, Vector4(1, 1, 1, 0), "Si [1 1 1]", {Vector4(1, 1, 1, 0), Vector4(1, 1, 1, 0)}},
        {4, Vector4(1, 1, 2, 0), "Si [1 1 2]", {Vector4(1, 1, 2, 0), Vector4(0.5, 0.5, 1, 0)}},
        {2, Vector4(1, 1, 2, 0), "NaCl [1 1 2]", {Vector4(1, 1, 1, 0), Vector4(1, 1, 1, 0)}},
        {5, Vector4(1, 1, 1, 0), "Fe [1 1 1]", {Vector4(1, 1, 2, 0), Vector4(1, 1, 2, 0)}},
    };
    for (const auto& m : more) {
        CellCase c = kCases[m.crystal];
        c.zone = m.zone;
        c.name = m.name;
        rows.emplace_back(c, m.normal);
    }
    std::map<std::string, std::map<SliceOutcome, int>> outcomes;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& [c, normal] = rows[r];
        const bool extra = r >= std::size(kCases);
        for (SlabKind kind : {SlabKind::kZone, SlabKind::kPlaneNormal, SlabKind::kTurnedGrain})
            for (bool level : {false, true}) [&] {
                if (kind == SlabKind::kPlaneNormal && normal.uvw.x == 0.0 && normal.uvw.y == 0.0
                    && normal.uvw.z == 0.0)
                    return;
                // The added zones need no interface of their own.
                if (extra && kind == SlabKind::kTurnedGrain)
                    return;
                SCOPED_TRACE(std::string(c.name) + ", " + kindName(kind) + (level ? ", corners at the origin's depth" : ""));
                BuiltSlab s;
                buildSlab(s, c, kind, normal.hkl);
                if (!clickCellOnAtoms(s, c, level))
                    return;
                const SliceOutcome outcome = sliceAndHold(s, kind == SlabKind::kTurnedGrain, c.centring);
                ++outcomes[c.name][outcome];
                if (kind == SlabKind::kPlaneNormal)
                    ++outcomes[std::string(c.name) + " normal"][outcome];
            }();
    }
    for (const char* name : {"NaCl [1 1 0]", "Si [1 1 0]", "Fe [1 1 0]", "ZnO [2 1 3]", "monoclinic [0 0 1]",
                             "Si [1 1 1]", "Fe [1 1 1]"})
        EXPECT_GT(outcomes[name][SliceOutcome::kHeld], 0) << name;
    EXPECT_EQ(outcomes["triclinic [0 0 1]"][SliceOutcome::kHeld], 0);
    EXPECT_GT(outcomes["triclinic [0 0 1]"][SliceOutcome::kRefused], 0);
    EXPECT_GT(outcomes["Si [1 1 0] normal"][SliceOutcome::kTallerHeld], 0);
    int refused = 0;
    for (auto& [name, counts] : outcomes)
        refused += counts[SliceOutcome::kRefused];
    EXPECT_GT(refused, 3);
}

namespace {

// The pairs of rows of one element at one place (within 0.01 angstrom
// along each axis, across the cell's faces, as the unit-cell fill takes
// one place) of a crystal read from a file: one atom written twice.
std::vector<std::string> rowsOfOneAtom(const TCrystal& back)
{
    std::vector<std::string> pairs;
    const double lengths[3] = {back.a, back.b, back.c};
    for (int i = 0; i < back.basisAtomCount; ++i)
        for (int j = i + 1; j < back.basisAtomCount; ++j) {
            const AtomSite &p = back.basisAtoms[i], &q = back.basisAtoms[j];
            if (p.atomicNumber != q.atomicNumber)
                continue;
            const double d[3] = {p.x - q.x, p.y - q.y, p.z - q.z};
            bool one = true;
            for (int k = 0; k < 3; ++k)
                one = one && std::fabs(d[k] - std::round(d[k])) * lengths[k] < 0.01;
            if (one) {
                std::ostringstream text;
                text << std::setprecision(9) << p.symbol << " " << p.x << " " << p.y << " " << p.z << " and " << q.x
                     << " " << q.y << " " << q.z;
                pairs.push_back(text.str());
            }
        }
    return pairs;
}

} // namespace

TEST(DefinedCell, EverySavedCellHoldsEachAtomOnce)
{
    // Cells clicked in cross-sections and in interfaces (a crystal turned
    // against itself) of crystals with atoms just inside
    // the faces of their cells, and of every crystal of the cell tests,
    // saved as CIF, native and XYZ files and read back: no two rows of a
    // file are one atom, and each file holds the crystal's atoms at its
    // density. With QUARVEX_KEEP_SAVED=<folder> the files are kept there for
    // tools/saved_cells_check.py, which reads them with gemmi, pymatgen and
    // ASE.
    const QString keep = qEnvironmentVariable("QUARVEX_KEEP_SAVED");
    std::vector<CellCase> cases(std::begin(kNearFaceCases), std::end(kNearFaceCases));
    cases.insert(cases.end(), std::begin(kCases), std::end(kCases));
    int saved = 0;
    for (const CellCase& c : cases)
        for (SlabKind kind : {SlabKind::kZone, SlabKind::kTurnedGrain})
            for (const char* name : {"cell.cif", "cell.at", "cell.xyz"}) [&] {
                SCOPED_TRACE(std::string(c.name) + ", " + kindName(kind) + ", " + name);
                BuiltSlab s;
                buildSlab(s, c, kind);
                if (!clickCellOnAtoms(s, c, false))
                    return;
                QTemporaryDir dir;
                const QString path = dir.filePath(name);
                scriptedUi().clear();
                scriptedUi().queueAnswer(path);
                if (kind == SlabKind::kZone)
                    static_cast<Section&>(*s.model).saveDefinedUnitCell();
                else
                    static_cast<Bicrystal&>(*s.model).saveDefinedUnitCell();
                ASSERT_EQ(scriptedUi().messages(), QStringList());
                std::unique_ptr<TCrystal> read;
                ASSERT_NO_FATAL_FAILURE(readSavedCell(path, read));
                EXPECT_EQ(scriptedUi().messages(), QStringList());
                if (!keep.isEmpty()) {
                    QString kept = QStringLiteral("%1 %2 %3").arg(c.name, kindName(kind), name);
                    kept.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]+")), QStringLiteral("_"));
                    QFile::copy(path, QDir(keep).filePath(kept));
                }
                const TCrystal& back = *read;
                EXPECT_EQ(rowsOfOneAtom(back), std::vector<std::string>());
                const double perVolume = s.reference->unitCellAtomCount / s.reference->cellVolumeFromCosines();
                EXPECT_NEAR(back.basisAtomCount, perVolume * back.cellVolumeFromCosines(), 0.01);
                EXPECT_EQ(back.unitCellAtomCount, back.basisAtomCount);
                ++saved;
            }();
    EXPECT_GT(saved, 50);
}

TEST(DefinedCell, CellsInEitherGrainOfACrystalTurnedAgainstItselfAreExact)
{
    // Silicon and rock salt against themselves turned about [0 0 1] by
    // 36.8699 degrees (no symmetry of either), viewed along [0 0 1]: a cell
    // clicked in either grain has the lengths and angles of its lattice
    // vectors and atoms at whole fractions to the last digits.
    for (const CellCase* c : {&kCases[4], &kCases[2]}) {
        CellCase zone = *c;
        zone.zone = Vector4(0, 0, 1, 0);
        zone.interfacePlane = Vector4(1, 0, 0, 0);
        std::unique_ptr<TCrystal> a(withSmallAtoms(c->make())), b(withSmallAtoms(c->make())), reference(c->make());
        reference->fillUnitCell();
        InterfaceParameters p;
        p.orientation.specifyAsPlaneDirection = false;
        p.orientation.rotationAxis = Vector4(0, 0, 1, 0);
        p.orientation.rotationAngle = -36.8699f;
        p.orientation.zoneAxis = zone.zone;
        p.orientation.interfacePlane = zone.interfacePlane;
        p.interfaceWidth = p.interfaceHeight = zone.interfaceSize;
        Bicrystal bicrystal(a.get(), b.get(), p);
        bicrystal.resetView();
        bicrystal.fitSlabToView(2400, 2400);
        bicrystal.projectAtoms();
        for (TCrystal* grain : {bicrystal.crystalA, bicrystal.crystalB}) {
            SCOPED_TRACE(std::string(c->name).substr(0, std::string(c->name).find(' '))
                         + (grain == bicrystal.crystalA ? ", grain A" : ", grain B"));
            Matrix4 toSlab = grain->viewMatrix, toFractional;
            for (int k = 0; k < 3; ++k) {
                toSlab[k][3] = 0.0;
                toSlab[2][k] = -toSlab[2][k];
            }
            invertMatrix(toSlab, toFractional);
            bicrystal.deleteDefinedUnitCell();
            defineAndCheckCell(
                bicrystal, toSlab, *reference, zone,
                [](TSlabModel& s) { return static_cast<Bicrystal&>(s).definedCellCrystal(); }, grain);
            ASSERT_TRUE(bicrystal.unitCellDefined);
            // The lattice vectors the edges are (halves of the cell), in the
            // crystal's own metric.
            const TUnitCell& cell = *bicrystal.definedUnitCell;
            Vector3 edges[3];
            for (int e = 0; e < 3; ++e) {
                const Vector3 v = (e == 0 ? cell.cornerA : e == 1 ? cell.cornerB : cell.cornerC) - cell.origin;
                Vector4 f;
                transformVector(f, toFractional, Vector4(v.x, v.y, v.z, 0.0));
                const Vector3 whole(std::round(2 * f.x) / 2, std::round(2 * f.y) / 2, std::round(2 * f.z) / 2);
                edges[e] = reference->fractionalToCartesian(whole);
            }
            std::unique_ptr<TCrystal> made(bicrystal.definedCellCrystal());
            ASSERT_NE(made, nullptr);
            const double lengths[3][2] = {{made->a, vectorLength(edges[0])},
                                          {made->b, vectorLength(edges[1])},
                                          {made->c, vectorLength(edges[2])}};
            for (const auto& [got, want] : lengths)
                EXPECT_NEAR(got, want, 1e-13 * want);
            auto angle = [](const Vector3& u, const Vector3& v) {
                return std::acos(dot(u, v) / (vectorLength(u) * vectorLength(v)));
            };
            const double angles[3][2] = {{made->alpha, angle(edges[1], edges[2])},
                                         {made->beta, angle(edges[0], edges[2])},
                                         {made->gamma, angle(edges[0], edges[1])}};
            // (With the depth counted from the far face, alpha and beta may
            // come as their supplements.)
            for (const auto& [got, want] : angles)
                EXPECT_NEAR(std::fabs(std::cos(got)), std::fabs(std::cos(want)), 1e-13);
        }
    }
}

TEST(DefinedCell, SwappedCornersLogTheOriginUsed)
{
    // Corner A picked left of the origin, then corner B below the new one:
    // each swap moves the origin, and the log names where it went, which is
    // where the cell stands.
    for (SlabKind kind : {SlabKind::kZone, SlabKind::kTurnedGrain}) {
        SCOPED_TRACE(kindName(kind));
        BuiltSlab s;
        buildSlab(s, kCases[4], kind);
        const std::vector<SlabSite> sites = sitesOf(*s.model);
        const SlabSite* origin = middleAtom(*s.model, sites, s.grain);
        ASSERT_NE(origin, nullptr);
        const std::vector<Vector3> translations = inPlaneTranslations(s.toSlab, centringsOf('F'));
        auto clickOf = [&](const Vector3& from, auto wanted) {
            for (const Vector3& t : translations) {
                QPoint click;
                if (wanted(t) && (click = atomOnScreen(*s.model, sites, 14, from + t, s.grain)) != QPoint(-1, -1))
                    return std::make_pair(click, t);
            }
            return std::make_pair(QPoint(-1, -1), Vector3());
        };
        const auto [aClick, edgeA] = clickOf(origin->p, [](const Vector3& t) { return t.x < -0.5; });
        ASSERT_NE(aClick, QPoint(-1, -1));
        // From the new origin (the atom clicked for A), B below it.
        const Vector3 newOrigin = origin->p + edgeA;
        const auto [bClick, edgeB] = clickOf(newOrigin, [&](const Vector3& t) {
            const double angle = pictureAngle(t, -1.0 * edgeA);
            return t.y < -0.5 && angle > 30.0 && angle < 150.0;
        });
        ASSERT_NE(bClick, QPoint(-1, -1));
        QStringList* logged = kind == SlabKind::kZone ? &static_cast<Section&>(*s.model).logged
                                                      : &static_cast<Bicrystal&>(*s.model).logged;
        scriptedUi().clear();
        s.model->defineUnitCell(atomOnScreen(*s.model, sites, 14, origin->p, s.grain), false, false);
        s.model->defineUnitCell(aClick, false, false);
        const Vector3 afterA = s.model->definedUnitCell->origin;
        s.model->defineUnitCell(bClick, false, false);
        EXPECT_EQ(scriptedUi().messages(), QStringList());
        ASSERT_TRUE(s.model->unitCellDefined);
        const TUnitCell& cell = *s.model->definedUnitCell;
        const QString all = logged->join("");
        EXPECT_TRUE(all.contains(QString::asprintf("Origin of unit cell moved to corner A (%.2f \u00c5, %.2f "
                                                   "\u00c5), so that edge A points right",
                                                   afterA.x, afterA.y)))
            << all.toStdString();
        EXPECT_TRUE(all.contains(QString::asprintf("Origin of unit cell moved to corner B (%.2f \u00c5, %.2f "
                                                   "\u00c5), so that edge B points up; corner A moved with it to "
                                                   "(%.2f \u00c5, %.2f \u00c5)",
                                                   cell.origin.x, cell.origin.y, cell.cornerA.x, cell.cornerA.y)))
            << all.toStdString();
    }
}
