// The unit cell defined with three clicks in a cross-section or an
// interface: the clicks, the checks that make a cell picked on atoms a cell
// of its grain's lattice, the atoms of such a cell site by site of that
// lattice, the description of a cell with free corners, and the drawing.

#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/printed_numbers.h"
#include "model/annotations/unit_cell.h"
#include "core/drawing.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/tool_state.h"
#include "core/user_interaction.h"
#include "model/crosssection/slab_model.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/lattice_translations.h"

namespace {

// What the user can do after a refused click on corner A or B: O (and A)
// stay.
QString nextStep(char corner, bool another)
{
    return QString::asprintf(" Click %s atom for corner %c; press Escape, or choose the Unit Cell tool again, to "
                             "start over from a new origin.",
                             another ? "another" : "an", corner);
}

// A coordinate of a cell atom without the rounding of the arithmetic that
// made it (0.49999999999999994 for 1/2), far below any measured position.
double withoutRounding(double f)
{
    const double snapped = std::round(f * 1e12) / 1e12;
    return snapped == 0.0 ? 0.0 : snapped; // no -0
}

// A cell coordinate on a face, within the tolerance, is on it: 0 is taken,
// 1 is the next cell's 0.
double onFace(double f, double tolerance)
{
    if (std::fabs(f) < tolerance)
        return 0.0;
    if (std::fabs(f - 1.0) < tolerance)
        return 1.0;
    return f;
}

bool insideCell(const Vector3& g)
{
    return g.x >= 0.0 && g.x < 1.0 && g.y >= 0.0 && g.y < 1.0 && g.z >= 0.0 && g.z < 1.0;
}

Vector3 apply(const Matrix4& m, const Vector3& v, double w)
{
    Vector4 out;
    transformVector(out, m, Vector4(v.x, v.y, v.z, w));
    return Vector3(out.x, out.y, out.z);
}

// A grain's lattice in the slab: its crystal and the affine map of its
// fractional coordinates to the slab frame.
struct GrainFrame {
    const TCrystal* crystal = nullptr;
    Matrix4 toSlab;
    Matrix4 toFraction; // the inverse of toSlab's linear part

    Vector3 slab(const Vector3& f) const { return apply(toSlab, f, 1.0); }
    Vector3 slabVector(const Vector3& f) const { return apply(toSlab, f, 0.0); }
    Vector3 fractionVector(const Vector3& v) const { return apply(toFraction, v, 0.0); }
    Vector3 fraction(const Vector3& p) const
    {
        return fractionVector(p - Vector3(toSlab[0][3], toSlab[1][3], toSlab[2][3]));
    }
};

// The three edges as the columns of a matrix, and its inverse: cell
// coordinates of a vector.
bool cellMatrices(const Vector3& a, const Vector3& b, const Vector3& c, Matrix4& edges, Matrix4& toCell)
{
    identityMatrix(edges);
    for (int k = 0; k < 3; ++k) {
        edges[k][0] = a[k];
        edges[k][1] = b[k];
        edges[k][2] = c[k];
    }
    const double volume = dot(a, cross(b, c));
    if (!(std::fabs(volume) > 1e-12) || !std::isfinite(volume))
        return false;
    invertMatrix(edges, toCell);
    return true;
}

// A count of atoms: whole numbers as such, others to two decimals.
QString atomCount(double n)
{
    if (std::fabs(n - std::round(n)) < 0.005)
        return QString::number(std::lround(n));
    return QString::number(n, 'f', 2);
}

// The records of a slab hashed by position, depths taken round the slab's
// depth (a defined cell's slab repeats in depth).
class RecordGrid
{
public:
    RecordGrid(const DisplayAtom* records, int count, double period) : records(records), period(period)
    {
        depthBoxes = period > 0.0 ? std::max(1, static_cast<int>(period / kBox)) : 1;
        grid.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            const DisplayAtom& d = records[i];
            grid[key(box(d.atom.x), box(d.atom.y), depthBox(d.atom.z))].push_back(i);
        }
    }

    // The records within reach boxes of p, each with its distance.
    template <typename Visit>
    void near(const Vector3& p, int reach, Visit visit) const
    {
        const int bx = box(p.x), by = box(p.y), bz = depthBox(p.z);
        // Round the depth, every box once when the reach spans them all.
        std::vector<int> depths;
        if (period > 0.0 && depthBoxes <= 2 * reach + 1) {
            for (int k = 0; k < depthBoxes; ++k)
                depths.push_back(k);
        } else {
            for (int k = -reach; k <= reach; ++k)
                depths.push_back(wrapDepthBox(bz + k));
        }
        for (int i = -reach; i <= reach; ++i)
            for (int j = -reach; j <= reach; ++j)
                for (int k : depths) {
                    const auto it = grid.find(key(bx + i, by + j, k));
                    if (it == grid.end())
                        continue;
                    for (int n : it->second) {
                        const DisplayAtom& d = records[n];
                        visit(n, vectorLength(offset(p, d)));
                    }
                }
    }

    // From p to the record, its depth taken round the period.
    Vector3 offset(const Vector3& p, const DisplayAtom& d) const
    {
        Vector3 v(d.atom.x - p.x, d.atom.y - p.y, d.atom.z - p.z);
        if (period > 0.0)
            v.z -= period * std::round(v.z / period);
        return v;
    }

private:
    static constexpr double kBox = 1.0; // angstrom
    int box(double v) const { return static_cast<int>(std::floor(v / kBox)); }
    int depthBox(double z) const
    {
        if (!(period > 0.0))
            return box(z);
        const double wrapped = z - period * std::floor(z / period);
        return std::clamp(static_cast<int>(wrapped / period * depthBoxes), 0, depthBoxes - 1);
    }
    int wrapDepthBox(int k) const { return period > 0.0 ? ((k % depthBoxes) + depthBoxes) % depthBoxes : k; }
    static long long key(int i, int j, int k)
    {
        return (static_cast<long long>(i) * 1000003LL + j) * 1000033LL + k;
    }

    const DisplayAtom* records;
    double period;
    int depthBoxes = 1;
    std::unordered_map<long long, std::vector<int>> grid;
};

} // namespace

// --- the grain's lattice -----------------------------------------------------------------------------

namespace {

bool frameOfGrain(const TCrystal* crystal, bool placed, const Matrix4& affine, GrainFrame& frame)
{
    if (!crystal || !placed || !crystal->cellAtoms || crystal->unitCellAtomCount <= 0)
        return false;
    frame.crystal = crystal;
    frame.toSlab = affine;
    invertMatrix(affine, frame.toFraction);
    return true;
}

// The unit-cell site of the element nearest the slab point, when one lies
// within 0.02 angstrom (the point is an atom of the lattice): its exact
// fractional position. Otherwise the point's own.
Vector3 latticeSiteAt(const GrainFrame& frame, const Vector3& p, int element)
{
    const Vector3 f = frame.fraction(p);
    const TCrystal& crystal = *frame.crystal;
    double nearest = 0.02;
    Vector3 site = f;
    for (int n = 0; n < crystal.unitCellAtomCount; ++n) {
        const AtomSite& atom = crystal.cellAtoms[n];
        if (atom.atomicNumber != element)
            continue;
        const Vector3 r(atom.x, atom.y, atom.z);
        const Vector3 whole(std::round(f.x - r.x), std::round(f.y - r.y), std::round(f.z - r.z));
        const double distance = fractionalLength(crystal, f - r - whole);
        if (distance < nearest) {
            nearest = distance;
            site = r + whole;
        }
    }
    return site;
}

} // namespace

QString TSlabModel::cellEdgeProblem(char name, const Vector3& edge, Vector3* exact)
{
    *exact = edge;
    GrainFrame frame;
    Matrix4 affine;
    const TCrystal* crystal = crystalOfGrain(cellGrain);
    if (!frameOfGrain(crystal, grainToSlab(cellGrain, affine), affine, frame))
        return QString();
    const Vector3 f = frame.fractionVector(edge);
    const LatticeTranslation t = latticeTranslation(*crystal, f);
    if (t.isTranslation) {
        *exact = frame.slabVector(t.exact);
        return QString();
    }
    QString text = printedString("Unit Cell edge %c (%.3f, %.3f, %.3f) \u00c5 is no lattice translation of ", name,
                                     edge.x, edge.y, edge.z)
                   + grainInMessage(cellGrain)
                   + printedString(": in its cell it is (%.4f, %.4f, %.4f), %.3f \u00c5 from the nearest lattice "
                                       "vector",
                                       f.x, f.y, f.z, t.offLattice);
    if (t.atoms > 0)
        text += QString::asprintf(", and it carries %d of the %d atoms of the cell onto no atom of their element "
                                  "and occupancy",
                                  t.unmatchedAtoms, t.atoms);
    return text + QLatin1Char('.');
}

bool TSlabModel::fillFromLattice(const Vector3& origin, const Vector3& edgeA, const Vector3& edgeB,
                                 const Vector3& edgeC, bool includeHidden, LatticeCellFill& fill)
{
    fill = LatticeCellFill();
    GrainFrame frame;
    Matrix4 affine;
    const TCrystal* crystal = crystalOfGrain(cellGrain);
    if (!frameOfGrain(crystal, grainToSlab(cellGrain, affine), affine, frame))
        return false;
    // The cell in the grain's fractional coordinates.
    const Vector3 f0 = frame.fraction(origin);
    const Vector3 fa = frame.fractionVector(edgeA), fb = frame.fractionVector(edgeB), fc = frame.fractionVector(edgeC);
    Matrix4 edges, toCell;
    if (!cellMatrices(fa, fb, fc, edges, toCell))
        return false;
    Matrix4 slabEdges, slabToCell;
    if (!cellMatrices(edgeA, edgeB, edgeC, slabEdges, slabToCell))
        return false;
    auto cellOf = [&](const Vector3& f) { return apply(toCell, f - f0, 0.0); };

    const double period = blockDepth();
    const RecordGrid grid(displayAtoms, displayCount, period);
    const double minimum = crystal->minimumAtomDistance > 0.0f ? crystal->minimumAtomDistance : 10.0;
    // A record stands on a site within this reach: atoms moved a little by
    // hand keep their site, and no other site lies as near.
    const double reach = std::clamp(0.45 * minimum, 0.05, 0.5);
    auto ofGrain = [&](const DisplayAtom& d) { return !cellGrain || d.owner == cellGrain; };
    std::vector<char> used(static_cast<size_t>(std::max(displayCount, 0)), 0);
    // A record stands on one site of each depth repeat: a cell deeper than
    // the slab (its c dragged longer) meets it again one depth further on.
    std::unordered_set<long long> usedImages;
    auto imageKey = [&](int record, const Vector3& site) {
        const long long image =
            period > 0.0 ? std::llround((site.z - displayAtoms[record].atom.z) / period) : 0LL;
        return static_cast<long long>(record) * 4096LL + (image & 4095LL);
    };

    // The cell's extent in whole cells of the grain.
    int first[3], last[3];
    for (int k = 0; k < 3; ++k) {
        double low = f0[k], high = f0[k];
        for (int corner = 1; corner < 8; ++corner) {
            const double v = f0[k] + ((corner & 1) ? fa[k] : 0.0) + ((corner & 2) ? fb[k] : 0.0)
                             + ((corner & 4) ? fc[k] : 0.0);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        first[k] = static_cast<int>(std::floor(low)) - 1;
        last[k] = static_cast<int>(std::floor(high)) + 1;
    }

    // Whether the record nearest a site, within two of the grain's shortest
    // contacts, is of another grain: the site lies where that grain stands
    // (beyond a cut or a profile, or cleared at the interface for an atom
    // of it too close).
    auto nearestIsOtherGrain = [&](const Vector3& site) {
        const double within = std::min(2.0 * minimum, 6.0);
        double nearest = within;
        const DisplayAtom* found = nullptr;
        grid.near(site, static_cast<int>(std::ceil(within)), [&](int r, double distance) {
            const DisplayAtom& d = displayAtoms[r];
            if (d.state != kAtomRemoved && d.atom.occupancy > 0.0 && distance < nearest) {
                nearest = distance;
                found = &d;
            }
        });
        return found && found->owner != cellGrain;
    };
    struct MatchedSite {
        int record;
        Vector3 site; // slab position
        Vector3 g;    // cell position
    };
    std::vector<MatchedSite> matched;
    // The extent of the grain's atoms in the picture plane: a site beyond
    // it, inside the interface, lies where the other grain stands.
    double low[2] = {1e30, 1e30}, high[2] = {-1e30, -1e30};
    for (int r = 0; r < displayCount; ++r) {
        const DisplayAtom& d = displayAtoms[r];
        if (!ofGrain(d))
            continue;
        low[0] = std::min(low[0], d.atom.x);
        high[0] = std::max(high[0], d.atom.x);
        low[1] = std::min(low[1], d.atom.y);
        high[1] = std::max(high[1], d.atom.y);
    }
    for (int n = 0; n < crystal->unitCellAtomCount; ++n) {
        const AtomSite& source = crystal->cellAtoms[n];
        for (int i = first[0]; i <= last[0]; ++i)
            for (int j = first[1]; j <= last[1]; ++j)
                for (int k = first[2]; k <= last[2]; ++k) {
                    const Vector3 f(source.x + i, source.y + j, source.z + k);
                    Vector3 g = cellOf(f);
                    for (int m = 0; m < 3; ++m)
                        g[m] = onFace(g[m], 1e-6);
                    if (!insideCell(g))
                        continue;
                    ++fill.sites;
                    const Vector3 s = frame.slab(f);
                    // The nearest free record of the grain, of the site's
                    // element when there is one (an atom's element may have
                    // been changed by hand).
                    int best = -1;
                    bool bestSameElement = false;
                    double bestDistance = reach;
                    grid.near(s, 1, [&](int r, double distance) {
                        const DisplayAtom& d = displayAtoms[r];
                        if (!ofGrain(d) || distance >= reach || usedImages.count(imageKey(r, s)))
                            return;
                        const bool sameElement = d.atom.atomicNumber == source.atomicNumber;
                        if ((sameElement && !bestSameElement) || (sameElement == bestSameElement && distance < bestDistance)) {
                            best = r;
                            bestSameElement = sameElement;
                            bestDistance = distance;
                        }
                    });
                    if (best >= 0) {
                        used[static_cast<size_t>(best)] = 1;
                        usedImages.insert(imageKey(best, s));
                        matched.push_back({best, s, g});
                        continue;
                    }
                    ++fill.missing;
                    if (beyondSlabBorder(s))
                        ++fill.beyondBorder;
                    else if (cellGrain && (s.x < low[0] - 0.01 || s.x > high[0] + 0.01 || s.y < low[1] - 0.01
                                           || s.y > high[1] + 0.01 || onOtherGrainsSide(cellGrain, s)
                                           || nearestIsOtherGrain(s)))
                        ++fill.inOtherGrain;
                }
    }
    if (fill.missing > 0)
        return true;

    // The records on the slab's far faces stand for the same sites as those
    // on the near faces.
    for (const MatchedSite& m : matched) {
        const DisplayAtom& on = displayAtoms[m.record];
        grid.near(Vector3(on.atom.x, on.atom.y, on.atom.z), 1, [&](int r, double distance) {
            const DisplayAtom& d = displayAtoms[r];
            if (!used[static_cast<size_t>(r)] && ofGrain(d) && distance < 0.01 && d.atom.atomicNumber == on.atom.atomicNumber)
                used[static_cast<size_t>(r)] = 2;
        });
    }
    auto takes = [&](const DisplayAtom& d) {
        return d.atom.occupancy > 0.0 && d.state != kAtomRemoved && (d.state != kAtomHidden || includeHidden);
    };
    for (const MatchedSite& m : matched) {
        const DisplayAtom& d = displayAtoms[m.record];
        if (!takes(d))
            continue;
        Vector3 g = m.g;
        // An atom moved off its site by hand keeps its own place.
        const Vector3 moved = grid.offset(m.site, d);
        if (vectorLength(moved) > 0.01)
            g = g + apply(slabToCell, moved, 0.0);
        fill.taken.emplace_back(m.record, g);
    }
    // Whether a slab point stands within reach of a site of the grain's
    // lattice, of any element: a record there is that site's atom (its
    // element may have been changed by hand), which the cell holds only
    // where the site lies inside it, as matched above. Its image just
    // outside a face is the atom matched just inside the opposite one.
    auto onLatticeSite = [&](const Vector3& s) {
        const Vector3 f = frame.fraction(s);
        for (int n = 0; n < crystal->unitCellAtomCount; ++n) {
            const AtomSite& atom = crystal->cellAtoms[n];
            const Vector3 r(atom.x, atom.y, atom.z);
            const Vector3 whole(std::round(f.x - r.x), std::round(f.y - r.y), std::round(f.z - r.z));
            if (fractionalLength(*crystal, f - r - whole) < reach)
                return true;
        }
        return false;
    };
    // Atoms added by hand, or moved far from their site, where they lie in
    // the cell (at each of their depth images).
    double lowest = origin.z, highest = origin.z;
    for (int corner = 1; corner < 8; ++corner) {
        const double z = origin.z + ((corner & 1) ? edgeA.z : 0.0) + ((corner & 2) ? edgeB.z : 0.0)
                         + ((corner & 4) ? edgeC.z : 0.0);
        lowest = std::min(lowest, z);
        highest = std::max(highest, z);
    }
    for (int r = 0; r < displayCount; ++r) {
        const DisplayAtom& d = displayAtoms[r];
        if (used[static_cast<size_t>(r)] || !ofGrain(d) || !takes(d))
            continue;
        const Vector3 p(d.atom.x, d.atom.y, d.atom.z);
        int firstImage = 0, lastImage = 0;
        if (period > 0.0) {
            firstImage = static_cast<int>(std::floor((lowest - p.z) / period)) - 1;
            lastImage = static_cast<int>(std::ceil((highest - p.z) / period)) + 1;
        }
        for (int image = firstImage; image <= lastImage; ++image) {
            const Vector3 at = p + Vector3(0.0, 0.0, image * period);
            Vector3 g = apply(slabToCell, at - origin, 0.0);
            for (int m = 0; m < 3; ++m)
                g[m] = onFace(g[m], 0.001);
            if (insideCell(g) && !onLatticeSite(at))
                fill.taken.emplace_back(r, g);
        }
    }
    return true;
}

bool TSlabModel::beyondSlabBorder(const Vector3& point) const
{
    // The build takes a site within this of a face as on it.
    auto tolerance = [](double face) { return 1e-3 + 1e-6 * std::fabs(face); };
    const Vector3 p = unturnedSlabPoint(point);
    const double halfHeight = blockHeight / 2.0;
    return p.x < -tolerance(blockWidth) || p.x > blockWidth + tolerance(blockWidth)
           || p.y < -halfHeight - tolerance(halfHeight) || p.y > halfHeight + tolerance(halfHeight);
}

QString TSlabModel::missingSitesProblem(const LatticeCellFill& fill) const
{
    if (fill.missing <= 0)
        return QString();
    const QString slab = hasGrains() ? QStringLiteral("the interface") : QStringLiteral("the slab");
    QStringList where;
    if (fill.beyondBorder > 0)
        where << QString::asprintf("%d beyond the border of ", fill.beyondBorder) + slab;
    if (fill.inOtherGrain > 0)
        where << QString::asprintf("%d where the other grain stands", fill.inOtherGrain);
    if (const int rest = fill.missing - fill.beyondBorder - fill.inOtherGrain; rest > 0)
        where << QString::asprintf("%d where no atom of it is left", rest);
    const bool grain = cellGrain != nullptr, one = fill.missing == 1;
    return QStringLiteral("Unit Cell reaches beyond %1: %2 of the %3 sites of the %4's lattice in it %5 no atom of "
                          "the %6 (%7), so its crystal would lack %8.")
        .arg(grain ? grainInMessage(cellGrain) : slab)
        .arg(fill.missing)
        .arg(fill.sites)
        .arg(grain ? QStringLiteral("grain") : QStringLiteral("crystal"))
        .arg(one ? QStringLiteral("holds") : QStringLiteral("hold"))
        .arg(grain ? QStringLiteral("grain") : QStringLiteral("slab"))
        .arg(where.join(QStringLiteral(", ")))
        .arg(one ? QStringLiteral("its atom") : QStringLiteral("their atoms"));
}

// --- starting over -----------------------------------------------------------------------------------

void TSlabModel::watchToolChoices(bool watch)
{
    if (watch && toolChoiceHandle == 0) {
        toolChoiceHandle = addToolChoiceHandler([](void* model) { static_cast<TSlabModel*>(model)->restartUnitCell(); },
                                                this);
    } else if (!watch && toolChoiceHandle != 0) {
        removeToolChoiceHandler(toolChoiceHandle);
        toolChoiceHandle = 0;
    }
}

bool TSlabModel::restartUnitCell()
{
    watchToolChoices(false);
    int32_t* step = unitCellStep();
    if (!step || *step == 0)
        return false;
    *step = 0;
    deleteDefinedUnitCell();
    outputLine(QStringLiteral("Unit Cell started over: the next click picks its origin\n"));
    update();
    return true;
}

// --- cells of free points ---------------------------------------------------------------------------------

QString TSlabModel::freeCellDescription()
{
    if (!definedUnitCell)
        return QString();
    TUnitCell& cell = *definedUnitCell;
    const Vector3 edgeA = cell.cornerA - cell.origin, edgeB = cell.cornerB - cell.origin,
                  edgeC = cell.cornerC - cell.origin;
    const double volume = std::fabs(dot(edgeA, cross(edgeB, edgeC)));

    // What the cell holds, and of it what each grain's crystal holds, by
    // the records the atoms come from.
    struct Share {
        std::map<int, double> held;
        double atoms = 0.0;
    };
    std::map<const TCrystal*, Share> shares;
    Share all;
    for (const auto& [index, unused] : atomsInsideCell(false, 0.0f, 0.0f, false)) {
        const DisplayAtom& d = displayAtoms[index];
        const AtomSite* own = slabAtomOf(d);
        const double occupancy = own ? own->occupancy : d.atom.occupancy;
        for (Share* share : {&all, &shares[crystalOfGrain(d.owner)]}) {
            share->held[-d.atom.atomicNumber] += occupancy;
            share->atoms += occupancy;
        }
    }
    auto formula = [](const std::map<int, double>& counts, const std::map<int, double>& also, double factor) {
        QStringList parts;
        std::map<int, double> named = counts;
        for (const auto& [element, n] : also)
            named.try_emplace(element, 0.0);
        for (const auto& [element, unused] : named) {
            const auto it = counts.find(element);
            const char* symbol = elementSymbolOf(-element);
            parts << QString::fromLatin1(symbol ? symbol : "?") + atomCount(it == counts.end() ? 0.0 : it->second * factor);
        }
        return parts.join(QLatin1Char(' '));
    };
    auto contentOf = [](const TCrystal* crystal, std::map<int, double>* perElement) {
        double atoms = 0.0;
        for (int i = 0; crystal && crystal->cellAtoms && i < crystal->unitCellAtomCount; ++i) {
            const AtomSite& atom = crystal->cellAtoms[i];
            if (perElement)
                (*perElement)[-atom.atomicNumber] += atom.occupancy;
            atoms += atom.occupancy;
        }
        return atoms;
    };
    auto densityOf = [&](const TCrystal* crystal) {
        const double v = crystal ? crystal->cellVolumeFromCosines() : 0.0;
        return v > 0.0 ? contentOf(crystal, nullptr) / v : 0.0;
    };
    const QString opening = QStringLiteral("This Unit Cell has corners on free points, not on atoms: it holds ");
    const QString density = volume > 0.0 ? QString::asprintf(" (%.4f atoms/\u00c5\u00b3)", all.atoms / volume) : QString();

    if (shares.size() > 1 && volume > 0.0) {
        // Across the interface: each grain's atoms against that grain's
        // crystal, the grain that fills most of the cell first.
        struct Part {
            const TCrystal* crystal;
            const Share* share;
            double density, fraction;
        };
        std::vector<Part> parts;
        for (const auto& [crystal, share] : shares) {
            const double own = densityOf(crystal);
            parts.push_back({crystal, &share, own, own > 0.0 ? share.atoms / own / volume : 0.0});
        }
        std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.fraction > b.fraction; });
        QStringList said;
        double total = 0.0;
        for (const Part& part : parts) {
            total += part.fraction;
            said << QStringLiteral("the %1 of %2 fill %3 of it at that crystal's atom density (%4 atoms/\u00c5\u00b3)")
                        .arg(formula(part.share->held, {}, 1.0), grainInMessage(part.crystal),
                             QString::number(part.fraction, 'f', 3), QString::number(part.density, 'f', 4));
        }
        return opening + formula(all.held, {}, 1.0) + QString::asprintf(" in %.2f \u00c5\u00b3", volume) + density
               + QStringLiteral(", across both grains: ") + said.join(QStringLiteral("; "))
               + QStringLiteral("; together %1 of the cell. It is kept as defined, but it need not be a cell of "
                                "either crystal.")
                     .arg(QString::number(total, 'f', 3));
    }

    // The crystal compared with: that of the grain the atoms of the cell
    // come from (the grain nearest the cell's middle when it holds none).
    const TCrystal* crystal = shares.size() == 1 ? shares.begin()->first : nullptr;
    if (!crystal) {
        const Vector3 middle = cell.origin + 0.5 * (edgeA + edgeB);
        double nearest = 1e30;
        for (int i = 0; i < displayCount; ++i) {
            const DisplayAtom& d = displayAtoms[i];
            const double distance = std::hypot(d.atom.x - middle.x, d.atom.y - middle.y);
            if (d.state != kAtomRemoved && distance < nearest) {
                nearest = distance;
                crystal = crystalOfGrain(d.owner);
            }
        }
    }
    std::map<int, double> expected;
    const double crystalAtoms = contentOf(crystal, &expected);
    const double crystalVolume = crystal ? crystal->cellVolumeFromCosines() : 0.0;
    QString text = opening + formula(all.held, expected, 1.0) + QString::asprintf(" in %.2f \u00c5\u00b3", volume)
                   + density;
    if (crystal && crystalVolume > 0.0 && crystalAtoms > 0.0 && volume > 0.0) {
        const double own = crystalAtoms / crystalVolume;
        text += QString::asprintf(", %.3f times the atom density of the crystal (%.4f atoms/\u00c5\u00b3), which "
                                  "holds ",
                                  all.atoms / volume / own, own)
                + formula(expected, all.held, volume / crystalVolume) + QStringLiteral(" in that volume");
    }
    text += QStringLiteral(". It is kept as defined, but it need not be a cell of the crystal.");
    return text;
}

// --- the atoms of the cell -----------------------------------------------------------------------------------

std::vector<std::pair<int, Vector3>> TSlabModel::atomsInsideCell(bool layerOnly, float low, float high,
                                                                 bool includeHidden)
{
    std::vector<std::pair<int, Vector3>> inside;
    if (!definedUnitCell)
        return inside;
    const TUnitCell& cell = *definedUnitCell;
    Vector3 O = cell.origin;
    if (layerOnly)
        O.z = low;

    // The cell's own edges, depths included: fractional coordinates by the
    // inverse of the edge matrix.
    const Vector3 edgeA = cell.cornerA - cell.origin, edgeB = cell.cornerB - cell.origin,
                  edgeC = cell.cornerC - cell.origin;
    Matrix4 edges, toCell;
    if (!cellMatrices(edgeA, edgeB, edgeC, edges, toCell))
        return inside;
    constexpr double t = 0.001;

    // Without layers the slab is one repeat deep and c runs along its depth:
    // an atom below or above the cell stands for its image one depth away,
    // and the atoms on the two faces of the slab are one site.
    std::unordered_map<int64_t, std::vector<size_t>> taken;
    // One site: images closer than this (angstroms).
    constexpr double kOneSite = 0.05;
    // Boxes at least kOneSite across between the planes of each pair of
    // faces (at most 2048 along an edge), counted round the cell: a place
    // just inside one face and one just inside the opposite face are
    // neighbours.
    const double volume = std::fabs(dot(edgeA, cross(edgeB, edgeC)));
    int boxes[3];
    const Vector3 faces[3] = {cross(edgeB, edgeC), cross(edgeC, edgeA), cross(edgeA, edgeB)};
    for (int k = 0; k < 3; ++k) {
        const double spacing = volume / vectorLength(faces[k]);
        boxes[k] = std::isfinite(spacing) ? static_cast<int>(std::clamp(std::floor(spacing / kOneSite), 1.0, 2048.0)) : 1;
    }
    auto keyOf = [&](int element, int fa, int fb, int fc) {
        auto round = [](int f, int n) { return ((f % n) + n) % n; };
        return ((static_cast<int64_t>(element) * 4099 + round(fa, boxes[0])) * 4099 + round(fb, boxes[1])) * 4099
               + round(fc, boxes[2]);
    };
    auto alreadyTaken = [&](int element, const Vector3& f) {
        const int fa = static_cast<int>(std::floor(f.x * boxes[0])), fb = static_cast<int>(std::floor(f.y * boxes[1])),
                  fc = static_cast<int>(std::floor(f.z * boxes[2]));
        // Each neighbouring box once, however few boxes an edge has.
        std::vector<int64_t> visited;
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    const int64_t key = keyOf(element, fa + i, fb + j, fc + k);
                    if (std::find(visited.begin(), visited.end(), key) != visited.end())
                        continue;
                    visited.push_back(key);
                    const auto it = taken.find(key);
                    if (it == taken.end())
                        continue;
                    for (size_t n : it->second) {
                        Vector3 d = inside[n].second - f;
                        for (int m = 0; m < 3; ++m)
                            d[m] -= std::round(d[m]);
                        if (vectorLength(d.x * edgeA + d.y * edgeB + d.z * edgeC) < kOneSite)
                            return true;
                    }
                }
        taken[keyOf(element, fa, fb, fc)].push_back(inside.size());
        return false;
    };
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (!(d.atom.occupancy > 0.0) || d.state == kAtomRemoved || (d.state == kAtomHidden && !includeHidden))
            continue;
        // A grain's cell holds that grain's atoms.
        if (cellGrain && d.owner != cellGrain)
            continue;
        if (layerOnly && (d.atom.z < low || d.atom.z > high))
            continue;
        const Vector3 f = apply(toCell, Vector3(d.atom.x, d.atom.y, d.atom.z) - O, 0.0);
        const double fa = onFace(f.x, t);
        const double fb = onFace(f.y, t);
        double fc = f.z;
        if (!layerOnly)
            fc -= std::floor(fc);
        // The top face is the bottom face of the next cell.
        if (std::fabs(fc) < t || std::fabs(fc - 1.0) < t)
            fc = 0.0;
        if (!(fa >= 0.0 && fa < 1.0 && fb >= 0.0 && fb < 1.0 && fc >= 0.0 && fc < 1.0))
            continue;
        const Vector3 fractional(fa, fb, fc + (layerOnly ? 0.5 : 0.0));
        if (alreadyTaken(d.atom.atomicNumber, fractional))
            continue;
        inside.emplace_back(i, fractional);
    }
    return inside;
}

TSlabModel::CellFill TSlabModel::collectCellAtoms()
{
    if (!definedUnitCell)
        return CellFill::kEmpty;
    bool layerOnly = false;
    float low = 0.0f, high = 0.0f;
    if (currentLayer >= 0 && currentLayerRange(low, high)) {
        SlabViews* views = slabViews();
        if (views && !views->cellTakesAllLayers(dialogParent()))
            layerOnly = true;
    }
    bool hidden = false;
    for (int i = 0; i < displayCount && !hidden; ++i)
        hidden = displayAtoms[i].state == kAtomHidden;
    const bool includeHidden =
        hidden && askTwoButtonQuestion("There are Hidden Atoms. Include in the Unit Cell?", "Yes", "No",
                                       dialogParent());
    return gatherCellAtoms(layerOnly, low, high, includeHidden, false);
}

TSlabModel::CellFill TSlabModel::gatherCellAtoms(bool layerOnly, float low, float high, bool includeHidden,
                                                 bool quiet)
{
    if (!definedUnitCell)
        return CellFill::kEmpty;
    TUnitCell& cell = *definedUnitCell;
    delete[] cell.cellAtoms;
    cell.cellAtoms = nullptr;
    cell.cellAtomCount = 0;

    std::vector<std::pair<int, Vector3>> inside;
    LatticeCellFill fill;
    // A cell picked on atoms holds its grain's lattice: each of its sites
    // once, at its exact place, or the cell is refused.
    if (!layerOnly && !cellHasFreeCorner
        && fillFromLattice(cell.origin, cell.cornerA - cell.origin, cell.cornerB - cell.origin,
                           cell.cornerC - cell.origin, includeHidden, fill)) {
        if (fill.missing > 0) {
            if (!quiet)
                showMessage(missingSitesProblem(fill) + QStringLiteral(" Define a cell that lies inside it."));
            return CellFill::kRefused;
        }
        inside = std::move(fill.taken);
    } else {
        inside = atomsInsideCell(layerOnly, low, high, includeHidden);
    }
    if (inside.empty()) {
        if (!quiet)
            showMessage(QStringLiteral("Unit Cell contains no atoms"));
        return CellFill::kEmpty;
    }
    cell.cellAtoms = new AtomSite[inside.size()];
    cell.cellAtomCount = static_cast<int32_t>(inside.size());
    for (size_t k = 0; k < inside.size(); ++k) {
        const DisplayAtom& d = displayAtoms[inside[k].first];
        AtomSite& atom = cell.cellAtoms[k];
        atom = d.atom;
        // The record's occupancy weighs an interface grain in the
        // projection; the cell takes the crystal's own value.
        if (const AtomSite* own = slabAtomOf(d))
            atom.occupancy = own->occupancy;
        atom.x = withoutRounding(inside[k].second.x);
        atom.y = withoutRounding(inside[k].second.y);
        atom.z = withoutRounding(inside[k].second.z);
        atom.state = kAtomNormal;
    }
    return CellFill::kFilled;
}

// --- the clicks ----------------------------------------------------------------------------------------------

void TSlabModel::unitCellClick(const QPoint& point, bool alt, bool shift, int32_t& clickState)
{
    const bool snap = constrainClicks && !alt;
    if (clickState == 0)
        deleteDefinedUnitCell();
    if (!definedUnitCell)
        definedUnitCell = new TUnitCell(this);
    TUnitCell& cell = *definedUnitCell;
    const char corner = clickState == 1 ? 'A' : 'B';

    QPoint p = point;
    Vector3 position;
    DisplayAtom picked;
    if (pickPoint(p, position, picked, snap) < 0) {
        showMessage(QStringLiteral("No atom under the click: with \"Constrain Clicks To Atoms\" on, every corner of "
                                   "a Unit Cell is an atom.")
                    + (clickState != 0 ? nextStep(corner, false) : QString()));
        return;
    }
    // The corners of a cell on atoms keep the atoms' depths: the edges
    // between atoms of one kind are translations of the structure only with
    // them (an oblique axis leaves the picture plane). A click on an atom
    // takes the atom's slab position, whatever the view's turn.
    if (snap)
        position = Vector3(picked.atom.x, picked.atom.y, picked.atom.z);
    const bool squareUp = !snap && shift;
    // The corners of one cell lie in one grain: its edges are translations
    // of that grain, whatever the other holds.
    if (snap && clickState != 0 && cellGrain && picked.owner != cellGrain) {
        showMessage(QString::asprintf("Unit Cell corner %c lies in the other grain: the corners of a cell are "
                                      "atoms of the grain its origin lies in.",
                                      corner)
                    + nextStep(corner, true));
        return;
    }

    if (clickState == 0) {
        cellGrain = snap && hasGrains() ? picked.owner : nullptr;
        if (const QString problem = snap ? depthRepeatProblem() : QString(); !problem.isEmpty()) {
            showMessage(problem);
            cellGrain = nullptr;
            return;
        }
        // A cell on atoms is held to its grain's lattice, from an origin on
        // its exact site; an atom of no grain's lattice (added by hand in
        // an interface) begins a cell as a free point does.
        GrainFrame frame;
        Matrix4 affine;
        const bool lattice =
            snap && frameOfGrain(crystalOfGrain(cellGrain), grainToSlab(cellGrain, affine), affine, frame);
        cellHasFreeCorner = !lattice;
        if (lattice)
            position = frame.slab(latticeSiteAt(frame, position, picked.atom.atomicNumber));
        cell.origin = position;
        outputLine(printedString("Origin of unit cell (%.2f \u00c5, %.2f \u00c5)\n", position.x, position.y));
        cell.originSet = 1;
        clickState = 1;
        watchToolChoices(true);
        update();
        return;
    }
    const bool lattice = snap && !cellHasFreeCorner;

    if (clickState == 1) {
        Vector3 A = position;
        Vector3 O = cell.origin;
        bool leftOfOrigin = A.x - O.x < 0.0;
        if (squareUp) {
            if (static_cast<float>(A.x - O.x) > static_cast<float>(A.y - O.y))
                A.y = O.y;
            else
                A.x = O.x;
        }
        if (cell.onOrigin(A) || !std::isfinite(std::hypot(A.x - O.x, A.y - O.y)))
            return; // a second click on the origin spans no edge
        if (lattice) {
            Vector3 edge;
            if (const QString problem = cellEdgeProblem('A', A - O, &edge); !problem.isEmpty()) {
                showMessage(problem + nextStep('A', true));
                return;
            }
            A = O + edge;
            // Decided on the lattice's edge, not on the rounding of the
            // atoms' positions: an edge straight up stays as it is.
            leftOfOrigin = edge.x < -1e-6;
        }
        cellHasFreeCorner = cellHasFreeCorner || !snap;
        if (leftOfOrigin) {
            // Edge A points right: the corner clicked becomes the origin, and
            // the log says so, or its lines would never name the origin used.
            std::swap(A, O);
            outputLine(QString::asprintf("Origin of unit cell moved to corner A (%.2f \u00c5, %.2f \u00c5), "
                                         "so that edge A points right; corner A is the old origin\n",
                                         O.x, O.y));
        }
        cell.origin = O;
        cell.cornerA = A;
        // The length the cell will have: c, one slab depth along the view,
        // shortens the edge when the atoms lie more than half of it apart.
        const double length =
            vectorLength(TUnitCell::shortenedAlongView(A - O, Vector3(0.0, 0.0, blockDepth())));
        outputLine(printedString("Lattice parameter A = %.2f \u00c5, Position (%.2f \u00c5, %.2f \u00c5)\n",
                                     length, A.x, A.y));
        cell.cornerASet = 1;
        clickState = 2;
        update();
        return;
    }

    Vector3 B = position;
    Vector3 O = cell.origin;
    Vector3 A = cell.cornerA;
    bool belowOrigin = B.y - O.y < 0.0;
    if (squareUp) {
        if (B.y - O.y < B.x - O.x)
            B.y = O.y;
        else
            B.x = O.x;
    }
    // The base's shape in the picture plane: B on the origin, or on the line
    // through O and A (on either side of O), spans no cell.
    if (const QString problem = cell.flatBaseProblem(B, snap); !problem.isEmpty()) {
        showMessage(problem + QStringLiteral(" Press Escape, or choose the Unit Cell tool again, to start over from "
                                             "a new origin."));
        return;
    }
    if (lattice) {
        Vector3 edge;
        if (const QString problem = cellEdgeProblem('B', B - O, &edge); !problem.isEmpty()) {
            showMessage(problem + nextStep('B', true));
            return;
        }
        B = O + edge;
        belowOrigin = edge.y < -1e-6;
    }
    const bool freeCorner = cellHasFreeCorner || !snap;
    if (belowOrigin) {
        // The parallelogram keeps its shape with B above the new origin.
        const Vector3 oldOrigin = O;
        std::swap(B, O);
        A = A + (O - oldOrigin);
        outputLine(QString::asprintf("Origin of unit cell moved to corner B (%.2f \u00c5, %.2f \u00c5), so "
                                     "that edge B points up; corner A moved with it to (%.2f \u00c5, %.2f \u00c5) "
                                     "and corner B is the old origin\n",
                                     O.x, O.y, A.x, A.y));
    }
    // A cell of free points stands on the slab's bottom face: c spans the
    // slab's depth, and only the corners' depths relative to the origin
    // shape the cell. A lattice cell keeps its origin on the site picked,
    // so that its atoms stand at the lattice's own fractions of it: the
    // bottom face lies at a depth the build rounded (in single precision in
    // an interface), which would shift every atom by that rounding along c.
    const double baseDepth = freeCorner ? O.z : 0.0;
    O.z -= baseDepth;
    A.z -= baseDepth;
    B.z -= baseDepth;
    // c runs along the base's normal as the picture shows it (a, b and c
    // in a right-handed turn), as long as the lattice has it: a typed depth
    // of 3.84 taken as one repeat of 3.84008 gives c 3.84008.
    const double turn = (A.x - O.x) * (B.y - O.y) - (A.y - O.y) * (B.x - O.x);
    Vector3 edgeC(0.0, 0.0, turn < 0.0 ? -blockDepth() : blockDepth());
    if (!freeCorner) {
        Vector3 exact;
        if (cellEdgeProblem('C', edgeC, &exact).isEmpty())
            edgeC = exact;
        // Every site of the grain's lattice in the cell must stand in the
        // slab: a cell that reaches beyond the grain would lack atoms.
        LatticeCellFill fill;
        const Vector3 edgeA = TUnitCell::shortenedAlongView(A - O, edgeC);
        const Vector3 edgeB = TUnitCell::shortenedAlongView(B - O, edgeC);
        if (fillFromLattice(O, edgeA, edgeB, edgeC, true, fill) && fill.missing > 0) {
            showMessage(missingSitesProblem(fill) + nextStep('B', true));
            return;
        }
    }
    cellHasFreeCorner = freeCorner;
    cell.origin = O;
    cell.spanEdges(A - O, B - O, edgeC);
    const Vector3 edgeB = cell.cornerB - cell.origin;
    unitCellDefined = true;
    outputLine(printedString("Lattice parameter B = %.2f \u00c5\t Position (%.2f \u00c5, %.2f \u00c5)\n"
                                 "Angle = %.2f Deg.\n",
                                 vectorLength(edgeB), B.x, B.y, cell.gamma));
    outputLine(QString::asprintf("Lattice parameter C = %.2f \u00c5\n", cell.lengthC));
    clickState = 0;
    watchToolChoices(false);
    if (cellHasFreeCorner)
        showMessage(freeCellDescription());
    deselectAll();
    if (SlabViews* views = slabViews())
        views->setCurrentTool(kPointerTool);
    update();
}

// --- drawing -------------------------------------------------------------------------------------------------

void TSlabModel::drawDefinedUnitCell(QPainter* painter)
{
    if (!painter || !definedUnitCell)
        return;
    TUnitCell& cell = *definedUnitCell;
    setPenColor(painter, gAnnotationColor);
    if (cell.cellComplete && cell.modelBox && cell.screenBox) {
        cell.updateScreenVolume();
        cell.updateArrows();
        auto corner = [&](int i) {
            const Vector3 s = cell.screenBox->pointAt(i);
            return QPoint(saturatingRound<int>(s.x), saturatingRound<int>(s.y));
        };
        // Corner order: B + c, A + B - O + c, A + c, O + c, B, A + B - O, A, O.
        const int edges[12][2] = {{7, 6}, {6, 5}, {5, 4}, {4, 7}, {3, 2}, {2, 1},
                                  {1, 0}, {0, 3}, {7, 3}, {6, 2}, {5, 1}, {4, 0}};
        for (const auto& edge : edges)
            drawLine(painter, corner(edge[0]), corner(edge[1]), 3.0f, &gAnnotationColor);
        const QPoint o = corner(7), a = corner(6), b = corner(4), c = corner(3);
        drawLabel(painter, QPoint(o.x() + 6, o.y() - 4), "O", &gAnnotationColor, -1, false);
        drawLabel(painter, QPoint(a.x() + 6, a.y() - 4), "A", &gAnnotationColor, -1, false);
        drawLabel(painter, QPoint(b.x() + 6, b.y() - 4), "B", &gAnnotationColor, -1, false);
        drawLabel(painter, QPoint(c.x() - 14, c.y() - 4), "C", &gAnnotationColor, -1, false);
        if (cell.isSelected())
            cell.drawOverlay(painter);
    } else if (cell.originSet) {
        auto screenOf = [&](const Vector3& p) {
            const Vector3 s = slabToScreen(p);
            return QPoint(saturatingRound<int>(s.x), saturatingRound<int>(s.y));
        };
        const QPoint o = screenOf(cell.origin);
        drawCross(painter, o.x(), o.y(), 4.0f, -1.0f);
        drawLabel(painter, QPoint(o.x() + 6, o.y() - 4), "O", &gAnnotationColor, -1, false);
        if (cell.cornerASet) {
            const QPoint a = screenOf(cell.cornerA);
            drawLine(painter, o, a, 3.0f, &gAnnotationColor);
            drawLabel(painter, QPoint(a.x() + 6, a.y() - 4), "A", &gAnnotationColor, -1, false);
            drawCross(painter, a.x(), a.y(), 4.0f, -1.0f);
        }
    }
    setPenColor(painter, gAnnotationColor);
}
