// The bond rules a crystal makes for itself from its geometry and the element
// radii, their order and nearest shells, and the coordination polyhedra
// (tetrahedra and octahedra) built from the rules.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/task_progress.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/unit_cell_fill.h"
#include "model/nano/geometry3d.h"

namespace {

// Derives distance windows for bonds from the unit cell, decides which are enabled, and builds
// tetrahedra and octahedra from the enabled ones. createDefaultBondRules fills the shared
// bondRules list once, and sortBondRules orders it and switches on the near shells of each
// element. buildCoordinationPolyhedra makes the default rules if they are missing, gives shapes to
// unit-cell atoms, copies those to the shown atoms and keeps one style per kind of polyhedron.
// updatePolyhedraStyles later carries the styles back to the shapes along the same path, from cell
// atoms to shown atoms.
constexpr int16_t kOxygen = 8;

// The table starts with atomic number 1 at index 0. An invalid number gives radius 0, so it adds
// nothing to a sum of radii.
float elementRadius(int atomicNumber)
{
    return isValidAtomicNumber(atomicNumber) ? gElementRadii[atomicNumber - 1] : 0.0f;
}

// The order of the elements does not matter: a rule for 14 and 8 also matches 8 and 14.
bool samePair(const BondRule& rule, int first, int second)
{
    return (rule.firstAtomicNumber == first && rule.secondAtomicNumber == second)
           || (rule.firstAtomicNumber == second && rule.secondAtomicNumber == first);
}

// Takes a snapshot of the item pointers, leaving out empty nodes; a null list gives an empty
// vector. The rules themselves are not copied, so changes made through the pointers reach the
// list, while rules appended later are missing from the vector.
std::vector<BondRule*> ruleItems(TLinkedList<BondRule>* rules)
{
    std::vector<BondRule*> items;
    if (!rules)
        return items;
    items.reserve(static_cast<size_t>(rules->count));
    for (TLinkedListNode<BondRule>* node = rules->first; node; node = node->next)
        if (node->item)
            items.push_back(node->item);
    return items;
}

BondRule* appendRule(TLinkedList<BondRule>* rules, int16_t first, int16_t second, float minimum, float maximum)
{
    auto* rule = new BondRule;
    rule->firstAtomicNumber = first;
    rule->secondAtomicNumber = second;
    rule->minimumDistance = minimum;
    rule->maximumDistance = maximum;
    rule->enabled = 1;
    rules->append(rule);
    return rule;
}

// Vertex count of a polyhedron style, building its vertices from its faces
// when it has none yet.
int styleVertexCount(TCoordinationShape& style)
{
    return style.vertexList().count;
}

// The vertex count is part of the kind, so a tetrahedron and an octahedron of the same two
// elements have separate styles.
bool sameKind(TCoordinationShape& style, const TCoordinationShape& shape, int vertexCount)
{
    return style.centralAtomicNumber == shape.centralAtomicNumber
           && style.ligandAtomicNumber == shape.ligandAtomicNumber && styleVertexCount(style) == vertexCount;
}

} // namespace

// --- default rules -------------------------------------------------------------------------

void TCrystal::createDefaultBondRules()
{
    // Runs once until the flag is cleared; without this a second call would widen the oxygen rules
    // again.
    if (defaultBondRulesMade)
        return;
    if (!bondRules)
        listCreate(&bondRules);
    // Stays at this large value when the cell has fewer than two atoms and no distance can be
    // measured.
    minimumAtomDistance = 10000.0f;

    if (unitCellAtomCount == 1 && cellAtoms) {
        // One atom per cell: its bonds are the lattice translations.
        const int16_t z = cellAtoms[0].atomicNumber;
        const float fa = static_cast<float>(a), fb = static_cast<float>(b), fc = static_cast<float>(c);
        // The window for a is 10 percent either way, those for b and c only 1 percent: an edge of
        // 3.0 gives 2.7 to 3.3 for a, but 2.97 to 3.03 for b or c.
        appendRule(bondRules, z, z, 0.9f * fa, 1.1f * fa);
        if (std::fabs(b - a) > 0.1) {
            appendRule(bondRules, z, z, 0.99f * fb, 1.01f * fb);
            if (std::fabs(c - b) > 0.1)
                appendRule(bondRules, z, z, 0.99f * fc, 1.01f * fc);
        } else if (std::fabs(c - a) > 0.1) {
            // Here b is within 0.1 of a and needs no rule of its own. With a = b = 3 and c = 5 the
            // cell gets two rules, and a cubic cell gets just the first.
            appendRule(bondRules, z, z, 0.99f * fc, 1.01f * fc);
        }
        defaultBondRulesMade = true;
        return;
    }

    const int n = std::max(unitCellAtomCount, 0);
    // Cartesian positions are worked out once, because both passes over the pairs below need them.
    std::vector<Vector3> positions(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Vector4 v(cellAtoms[i].x, cellAtoms[i].y, cellAtoms[i].z, 0.0);
        fractionalToCartesianInPlace(v);
        positions[i] = Vector3(v.x, v.y, v.z);
    }
    // Every pair twice over: a step of its own for a large cell being opened.
    const int64_t pairs = int64_t(n) * (n - 1) / 2;
    std::optional<TaskProgress> progress;
    if (pairs >= kLongStepPairs && CancellableFillScope::active())
        progress.emplace(QStringLiteral("Finding the bonds between %1 atoms").arg(n), 2 * pairs);
    // Cancelling leaves by exception. Both passes that report come before the first rule is
    // appended and before defaultBondRulesMade is set, so a later call starts afresh.
    auto report = [&progress](int64_t done) {
        if (progress && !progress->advance(done))
            throw UnitCellFillCancelled{};
    };
    double shortest = 10000.0;
    for (int k = 1; k < n; ++k) {
        // Rows before k hold k(k - 1)/2 pairs, so k = 4 reports 6 pairs done.
        report(int64_t(k) * (k - 1) / 2);
        for (int l = 0; l < k; ++l)
            shortest = std::min(shortest, pointDistance(positions[k], positions[l]));
    }
    // The extra 1 percent lets the closest pair itself pass the strict comparison in the second
    // pass: a shortest distance of 2.0 gives 2.02.
    if (n > 1)
        minimumAtomDistance = static_cast<float>(shortest * 1.01);

    // Per element pair, the shortest close pair sets the window: the bond is
    // the nearest neighbour, not whichever close pair the cell lists first.
    struct PairDistance {
        int16_t first, second;
        double distance;
    };
    std::vector<PairDistance> nearest;
    for (int k = 1; k < n; ++k) {
        report(pairs + int64_t(k) * (k - 1) / 2);
        const int16_t zk = cellAtoms[k].atomicNumber;
        for (int l = 0; l < k; ++l) {
            const int16_t zl = cellAtoms[l].atomicNumber;
            const double d = pointDistance(positions[k], positions[l]);
            // Atoms sharing one site (mixed occupancy) are no bond and must not
            // fix the window of their element pair at zero.
            if (!(d > 1e-6))
                continue;
            // A pair counts as close within 1.5 times the sum of its radii, or within the cell's
            // shortest distance if that is larger. Radii adding up to 2.0 accept distances below
            // 3.0, and elements without a radius can still qualify through the shortest distance.
            const double r = static_cast<double>(elementRadius(zk)) + elementRadius(zl);
            if (!(d < std::max(static_cast<double>(minimumAtomDistance), 1.5 * r)))
                continue;
            // Pairs are matched in either order, but the entry keeps the order in which it was
            // first met, and the rule made from it takes that order too.
            auto known = std::find_if(nearest.begin(), nearest.end(), [zk, zl](const PairDistance& p) {
                return (p.first == zk && p.second == zl) || (p.first == zl && p.second == zk);
            });
            if (known == nearest.end())
                nearest.push_back({zk, zl, d});
            else
                known->distance = std::min(known->distance, d);
        }
    }
    // Rules made earlier for a pair (none after a reset) stay as they are.
    for (const PairDistance& p : nearest) {
        bool known = false;
        for (BondRule* rule : ruleItems(bondRules))
            if (samePair(*rule, p.first, p.second)) {
                known = true;
                break;
            }
        // The window reaches 10 percent either way: a nearest distance of 2.0 gives 1.8 to 2.2.
        if (!known)
            appendRule(bondRules, p.first, p.second, static_cast<float>(0.9 * p.distance),
                       static_cast<float>(1.1 * p.distance));
    }

    // Two rules from one element to different partners: the longer one gives way.
    const std::vector<BondRule*> rules = ruleItems(bondRules);
    // Rules are compared when their first elements agree and their second ones differ. Disabled
    // rules still take part, so with means of 2.0, 2.5 and 3.0 from one element only the first
    // stays enabled. On equal means the later rule in the list is disabled.
    for (size_t i = 0; i < rules.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            BondRule& ri = *rules[i];
            BondRule& rj = *rules[j];
            if (ri.firstAtomicNumber != rj.firstAtomicNumber || ri.secondAtomicNumber == rj.secondAtomicNumber)
                continue;
            const float meanI = (ri.minimumDistance + ri.maximumDistance) * 0.5f;
            const float meanJ = (rj.minimumDistance + rj.maximumDistance) * 0.5f;
            if (meanJ > meanI)
                rj.enabled = 0;
            else
                ri.enabled = 0;
        }
    }

    // Widening comes after the comparison above, so the means there are those of the unwidened
    // windows. A maximum of 2.2 becomes 2.86.
    for (BondRule* rule : rules)
        if (rule->firstAtomicNumber == kOxygen || rule->secondAtomicNumber == kOxygen)
            rule->maximumDistance *= 1.3f;

    defaultBondRulesMade = true;
}

// --- order and nearest shells -------------------------------------------------------------------

void TCrystal::sortBondRules()
{
    if (!bondRules)
        return;
    shellSortBondRules(bondRules, 0, bondRules->count, true);
    const int types = elementTypes ? elementTypes->count : 0;
    // Each element type is handled on its own copies of the rules that involve it.
    for (int t = 0; t < types; ++t) {
        const int16_t z = elementTypes->items[t].atomicNumber;
        TLinkedList<BondRule> shell;
        for (BondRule* rule : ruleItems(bondRules)) {
            if (rule->firstAtomicNumber != z && rule->secondAtomicNumber != z)
                continue;
            // A copy is turned so that z comes first and the partner second; the crystal's own
            // rule keeps its order.
            auto* turned = new BondRule(*rule);
            if (turned->firstAtomicNumber != z)
                std::swap(turned->firstAtomicNumber, turned->secondAtomicNumber);
            shell.append(turned);
        }
        if (shell.count == 0)
            continue;
        shellSortBondRules(&shell, 0, shell.count, true);
        const std::vector<BondRule*> copies = ruleItems(&shell);
        // The first copy after sorting is taken as the nearest shell and is enabled whatever its
        // state was before.
        copies[0]->enabled = 1;
        const int16_t partner = copies[0]->secondAtomicNumber;
        float reach = copies[0]->maximumDistance;
        for (size_t i = 1; i < copies.size(); ++i) {
            BondRule& copy = *copies[i];
            if (copy.secondAtomicNumber != partner)
                continue;
            // Shells to the same partner are chained: if the first window ends at 2.2, one
            // starting below 2.42 joins it, and its own maximum becomes the new reach. A window
            // starting farther out is still enabled if it begins within the sum of the radii, but
            // it does not move the reach.
            if (copy.minimumDistance < 1.1f * reach) {
                copy.enabled = 1;
                reach = copy.maximumDistance;
            } else if (copy.minimumDistance < elementRadius(z) + elementRadius(partner)) {
                copy.enabled = 1;
            }
        }
        // Rules are only switched on here, never off, so a rule ends up enabled if it was so
        // before or if the shell of any element type calls for it.
        for (BondRule* rule : ruleItems(bondRules))
            for (const BondRule* copy : copies)
                if (copy->enabled && *rule == *copy)
                    rule->enabled = 1;
    }
    shellSortBondRules(bondRules, 0, bondRules->count, true);
}

// --- coordination polyhedra ------------------------------------------------------------------------

void TCrystal::addPolyhedronStyle(const TCoordinationShape& shape)
{
    // The list gets a copy of its own, so a style does not depend on the atom whose shape it was
    // taken from.
    polyhedronStyles.append(new TCoordinationShape(shape));
}

void TCrystal::buildCoordinationPolyhedra()
{
    // An earlier run that found no polyhedra left the style list empty, so the search is made
    // again in that case.
    if (polyhedraShown && !polyhedronStyles.isEmpty())
        return;
    if (!defaultBondRulesMade)
        createDefaultBondRules();
    polyhedraShown = true;

    // One entry per run of enabled rules with the same element pair.
    struct MergedRule {
        int16_t first, second;
        float maximum;
    };
    std::vector<MergedRule> merged;
    for (const BondRule* rule : ruleItems(bondRules)) {
        if (!rule->enabled)
            continue;
        // Only neighbouring entries with the same elements in the same order are merged, so the
        // result depends on the order of the list. The merged entry keeps the largest maximum, and
        // the minimum distances play no part in what follows.
        if (merged.empty() || merged.back().first != rule->firstAtomicNumber
            || merged.back().second != rule->secondAtomicNumber)
            merged.push_back({rule->firstAtomicNumber, rule->secondAtomicNumber, rule->maximumDistance});
        else
            merged.back().maximum = std::max(merged.back().maximum, rule->maximumDistance);
    }

    const int n = std::max(unitCellAtomCount, 0);
    const double lengths[3] = {a, b, c};
    for (const MergedRule& entry : merged) {
        // Neighbours are accepted up to 5 percent beyond the rule: a maximum of 2.2 gives a reach
        // of 2.31.
        const float reach = static_cast<float>(1.05 * entry.maximum);
        // The reach as a fraction of each edge, with a quarter added as margin: 2.31 on an edge of
        // 12 gives about 0.241.
        const double axisReach[3] = {1.25 * reach / a, 1.25 * reach / b, 1.25 * reach / c};
        for (int ci = 0; ci < n; ++ci) {
            AtomSite& centre = cellAtoms[ci];
            if (!(centre.occupancy > 0.0))
                continue;
            const double centreFrac[3] = {centre.x, centre.y, centre.z};
            // The ranges are shared by all neighbours of this centre and only ever widen. An image
            // searched needlessly does no harm, as the distance decides.
            int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
            TCoordinationShape* polyhedron = nullptr;
            bool overfull = false;
            int16_t ligand = 0;
            for (int ni = 0; ni < n && !overfull; ++ni) {
                const AtomSite& neighbour = cellAtoms[ni];
                if (ni == ci || !(neighbour.occupancy > 0.0) || neighbour.atomicNumber == centre.atomicNumber)
                    continue;
                const bool pair = (entry.first == centre.atomicNumber && entry.second == neighbour.atomicNumber)
                                  || (entry.second == centre.atomicNumber && entry.first == neighbour.atomicNumber);
                if (!pair)
                    continue;
                const double neighbourFrac[3] = {neighbour.x, neighbour.y, neighbour.z};
                for (int axis = 0; axis < 3; ++axis) {
                    // Along an edge of at most 10 both adjacent cells are searched. Along a longer
                    // one an adjacent cell is searched only if the two atoms lie near opposite
                    // faces: with a margin of 0.241, a centre at 0.1 and a neighbour at 0.95 call
                    // for the image at -0.05.
                    if (lengths[axis] <= 10.0) {
                        low[axis] = -1;
                        high[axis] = 1;
                        continue;
                    }
                    if (centreFrac[axis] < axisReach[axis] && neighbourFrac[axis] > 1.0 - axisReach[axis])
                        low[axis] = -1;
                    if (centreFrac[axis] > 1.0 - axisReach[axis] && neighbourFrac[axis] < axisReach[axis])
                        high[axis] = 1;
                }
                for (int oz = low[2]; oz <= high[2] && !overfull; ++oz)
                    for (int oy = low[1]; oy <= high[1] && !overfull; ++oy)
                        for (int ox = low[0]; ox <= high[0] && !overfull; ++ox) {
                            // The offset from the centre stays fractional and is stored that way
                            // as the vertex; the Cartesian copy serves only to measure the
                            // distance.
                            const Vector4 offset(neighbour.x + ox - centre.x, neighbour.y + oy - centre.y,
                                                 neighbour.z + oz - centre.z, 0.0);
                            Vector4 cartesian = offset;
                            fractionalToCartesianInPlace(cartesian);
                            const double distance = vectorLength(cartesian);
                            // A neighbour on the centre's own site gives no direction.
                            if (!(distance < reach) || !(distance > 1e-6))
                                continue;
                            // Made at the first accepted neighbour, so a centre without any costs
                            // no allocation. From here on the shape is either deleted below or
                            // handed to the centre atom.
                            if (!polyhedron)
                                polyhedron = new TCoordinationShape(this);
                            polyhedron->addVertex(offset);
                            // The rule's pair and the centre's element leave one possible element,
                            // so every vertex gives the same ligand.
                            ligand = neighbour.atomicNumber;
                            // More than six vertices can be neither shape, so all the loops stop
                            // at once.
                            if (polyhedron->vertexCount() > 6)
                                overfull = true;
                        }
            }
            if (!polyhedron)
                continue;
            bool keep = false;
            const int count = polyhedron->vertexCount();
            if (count == 4) {
                Vector3 corners[4];
                for (int v = 0; v < 4; ++v) {
                    Vector4 p = polyhedron->vertices.at(v)->position;
                    fractionalToCartesianInPlace(p);
                    corners[v] = Vector3(p.x, p.y, p.z);
                }
                // Four neighbours in one plane enclose no volume, so a square around the centre is
                // rejected and only a true tetrahedron is kept.
                keep = !isPointOnPlane(corners[3], planeThroughThreePoints(corners[0], corners[1], corners[2]));
            } else if (count == 6) {
                keep = true;
            }
            // The centre keeps any shape an earlier entry gave it.
            if (overfull || !keep) {
                delete polyhedron;
                continue;
            }
            // The vertices are offsets from the central atom, so the centre of the shape is the
            // origin.
            polyhedron->setCenter(0.0f, 0.0f, 0.0f);
            polyhedron->opacity = 0.6f;
            polyhedron->color = centre.color;
            polyhedron->buildFaces();
            // The centre and ligand elements must be set before the style search below, which
            // compares both.
            polyhedron->setCentralAtom(centre.atomicNumber);
            polyhedron->ligandAtomicNumber = ligand;
            // Polyhedra around oxygen are still built and given a style, but start hidden.
            if (centre.atomicNumber == kOxygen)
                polyhedron->shown = false;
            // A later entry that also yields a polyhedron for this atom replaces this one.
            centre.replaceShape(polyhedron);

            bool styled = false;
            for (TLinkedListNode<TCoordinationShape>* node = polyhedronStyles.first; node && !styled; node = node->next)
                styled = node->item && sameKind(*node->item, *polyhedron, count);
            // The first polyhedron of a kind supplies the style, including the colour of its
            // centre atom.
            if (!styled)
                addPolyhedronStyle(*polyhedron);
        }
    }

    bool anyPolyhedron = false;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& shown = displayAtoms[i];
        const AtomSite* cellAtom = cellAtomAt(shown.cellAtomIndex);
        if (!cellAtom || shown.cellAtomIndex >= unitCellAtomCount || !cellAtom->shape)
            continue;
        anyPolyhedron = true;
        // Every shown atom gets its own copy of the shape, and one that already has a shape keeps
        // it.
        if (!shown.atom.shape)
            shown.atom.shape = new TCoordinationShape(*cellAtom->shape);
    }
    // Judged by the shown atoms: polyhedra on cell atoms that have no shown record do not prevent
    // the message.
    if (!anyPolyhedron)
        if (window)
            window->showInfo("No Valid Polyhedra found for the structure");
}

void TCrystal::updatePolyhedraStyles()
{
    // Cell atoms take their style first, because the second loop copies from them to the shown
    // atoms.
    for (int i = 0; i < unitCellAtomCount; ++i) {
        TCoordinationShape* shape = cellAtoms[i].shape;
        if (!shape)
            continue;
        const int count = shape->vertexList().count;
        for (TLinkedListNode<TCoordinationShape>* node = polyhedronStyles.first; node; node = node->next) {
            // The first style of the same kind wins; a shape without a matching style keeps its
            // look.
            if (node->item && sameKind(*node->item, *shape, count)) {
                shape->copyStyle(*node->item);
                break;
            }
        }
    }
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& shown = displayAtoms[i];
        const AtomSite* cellAtom = cellAtomAt(shown.cellAtomIndex);
        if (shown.atom.shape && cellAtom && shown.cellAtomIndex < unitCellAtomCount && cellAtom->shape)
            shown.atom.shape->copyStyle(*cellAtom->shape);
    }
}
