// The bond rules of an interface: the default rules of both crystals,
// merged, grouped by element and with only the shortest sensible bonds of
// each element enabled.

#include <cmath>
#include <vector>

#include "model/crystal/bond_rule.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/crystal.h"
#include "model/interface/interface.h"

namespace {

// The order of the two elements does not matter: a rule for 30 and 8 matches one for 8 and 30.
bool samePair(const BondRule& a, const BondRule& b)
{
    return (a.firstAtomicNumber == b.firstAtomicNumber && a.secondAtomicNumber == b.secondAtomicNumber) ||
           (a.firstAtomicNumber == b.secondAtomicNumber && a.secondAtomicNumber == b.firstAtomicNumber);
}

bool names(const BondRule& rule, int16_t element)
{
    return rule.firstAtomicNumber == element || rule.secondAtomicNumber == element;
}

} // namespace

// Does its work once, guarded by defaultBondRulesMade. If a crystal is missing it returns without
// setting the flag, so a later call can still make the rules.
void TInterface::createDefaultBondRules()
{
    if (defaultBondRulesMade || !crystalA || !crystalB)
        return;
    crystalA->createDefaultBondRules();
    crystalB->createDefaultBondRules();
    if (!bondRules)
        listCreate(&bondRules);
    // A comes first, so of two nearly equal rules A's is the one kept. The list receives copies,
    // and the crystals' own lists stay untouched.
    for (TCrystal* grain : {crystalA, crystalB}) {
        for (int i = 0; i < listCount(&grain->bondRules); ++i) {
            const BondRule* rule = listItemAt(&grain->bondRules, i);
            if (!rule)
                continue;
            // A rule is dropped only if the pair matches and both limits lie within 0.01 of a held
            // rule. Against 1.80 to 2.10, a rule from 1.805 to 2.105 is dropped, while one from
            // 1.80 to 2.15 is kept.
            bool known = false;
            for (int k = 0; k < listCount(&bondRules) && !known; ++k) {
                const BondRule* held = listItemAt(&bondRules, k);
                known = held && samePair(*held, *rule) &&
                        std::fabs(held->maximumDistance - rule->maximumDistance) < 0.01f &&
                        std::fabs(held->minimumDistance - rule->minimumDistance) < 0.01f;
            }
            if (!known)
                listAppend(&bondRules, new BondRule(*rule));
        }
    }
    sortBondRules();
    defaultBondRulesMade = true;
}

// Rewrites the list in place from a copy, then chooses which rules stay enabled. Earlier enabled
// settings are lost, since every rule is switched on first. The list must hold no null entries.
void TInterface::sortBondRules()
{
    const int n = listCount(&bondRules);
    if (n == 0)
        return;
    // The elements in order of first appearance (at most 200).
    std::vector<int16_t> elements;
    auto collect = [&elements](int16_t e) {
        for (int16_t known : elements)
            if (known == e)
                return;
        if (elements.size() < 200)
            elements.push_back(e);
    };
    std::vector<BondRule> copy;
    for (int i = 0; i < n; ++i) {
        BondRule* rule = listItemAt(&bondRules, i);
        rule->enabled = 1;
        collect(rule->firstAtomicNumber);
        collect(rule->secondAtomicNumber);
        copy.push_back(*rule);
    }
    const int m = static_cast<int>(elements.size());

    // Regroup: each element's rules together, the element named first. One
    // pass over the rules per element; a rule goes to the first element it names.
    std::vector<char> taken(copy.size(), 0);
    std::vector<int> groupStart(size_t(m), 0), groupSize(size_t(m), 0);
    int w = 0;
    // For the rules 30-8, 8-8, 30-30 the elements are 30, then 8. Element 30 takes 30-8 and 30-30
    // (start 0, size 2), and 8 is left with 8-8 (start 2, size 1).
    for (int e = 0; e < m && w < n; ++e) {
        groupStart[size_t(e)] = w;
        for (size_t r = 0; r < copy.size() && w < n; ++r) {
            if (taken[r] || !names(copy[r], elements[size_t(e)]))
                continue;
            BondRule rule = copy[r];
            if (rule.secondAtomicNumber == elements[size_t(e)] && rule.firstAtomicNumber != elements[size_t(e)]) {
                rule.secondAtomicNumber = rule.firstAtomicNumber;
                rule.firstAtomicNumber = elements[size_t(e)];
            }
            *listItemAt(&bondRules, w) = rule;
            ++w;
            ++groupSize[size_t(e)];
            taken[r] = 1;
        }
    }
    // Groups are sorted before the selection below, whose result depends on the order in which it
    // meets the rules.
    for (int e = 0; e < m; ++e)
        if (groupSize[size_t(e)] > 1)
            shellSortBondRules(bondRules, groupStart[size_t(e)], groupSize[size_t(e)], true);

    // The shortest bonds of each element stay enabled.
    auto positionOf = [&](int16_t element) {
        for (int k = 0; k < m; ++k)
            if (elements[size_t(k)] == element)
                return k;
        return m;
    };
    // For each element, best is the rule with the smallest minimum distance met so far. A rule
    // that becomes best is enabled again, even if an earlier element switched it off.
    for (int k = 0; k < m; ++k) {
        const int16_t e = elements[size_t(k)];
        BondRule* best = nullptr;
        float smallest = 1000.0f;
        for (int i = 0; i < n; ++i) {
            BondRule* r = listItemAt(&bondRules, i);
            if (!r || !names(*r, e))
                continue;
            const int16_t o = r->secondAtomicNumber;
            if (r->minimumDistance < smallest) {
                r->enabled = 1;
                smallest = r->minimumDistance;
                if (best) {
                    if (best->firstAtomicNumber == r->firstAtomicNumber &&
                        best->secondAtomicNumber == r->secondAtomicNumber) {
                        // A displaced rule for the same pair goes off if it reaches beyond 2.2 and
                        // the new range does not end exactly where it begins. With 2.5 to 3.0
                        // displaced by 1.8 to 2.1 it goes off; displaced by 1.8 to 2.5 it stays.
                        if (r->maximumDistance != best->minimumDistance && best->maximumDistance > 2.2f)
                            best->enabled = 0;
                    } else if (positionOf(o) > k) {
                        // For a different pair, the displaced rule goes off only if the new rule's
                        // second element comes later in the element list than the current one.
                        best->enabled = 0;
                    }
                }
                best = r;
            } else if (o == e && best) {
                // A longer rule may start at most 5 percent beyond the end of the best one. If
                // best ends at 2.0, a rule starting at 2.05 stays and one starting at 2.3 goes
                // off.
                if (r->minimumDistance - best->maximumDistance > 0.05f * best->maximumDistance)
                    r->enabled = 0;
            }
        }
    }
}

void TInterface::showBondsDialog()
{
    if (!defaultBondRulesMade)
        createDefaultBondRules();
    // Without slab views nothing is shown, but the default rules have been requested by then.
    if (SlabViews* views = slabViews())
        views->showBondsDialog(*this, dialogParent());
}
