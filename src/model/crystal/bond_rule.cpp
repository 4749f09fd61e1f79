/*
 * Sorts a stretch of a linked list without relinking it: the rule pointers are gathered into an
 * array, so the Shell sort can jump by index while it swaps the rules themselves.
 */
#include "model/crystal/bond_rule.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/crystal/linked_list.h"

void shellSortBondRules(TLinkedList<BondRule>* rules, int first, int count, bool ascending)
{
    if (!rules || first < 0 || first >= rules->count)
        return;
    count = std::min(count, rules->count - first);
    if (count < 2)
        return;
    std::vector<BondRule*> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        items[i] = rules->at(first + i);
    auto belongsBefore = [ascending](const BondRule* moving, const BondRule* neighbour) {
        return ascending ? moving->maximumDistance < neighbour->maximumDistance
                         : moving->maximumDistance > neighbour->maximumDistance;
    };
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = 0; i + gap < count; ++i) {
            // The moving rule sinks in steps of gap until its neighbour is in order: with gap 2, a
            // rule at 4 meets 2, then 0.
            for (int j = i; j >= 0 && items[j + gap] && items[j] && belongsBefore(items[j + gap], items[j]); j -= gap)
                std::swap(*items[j], *items[j + gap]);
        }
    }
    rules->resetCursor();
}
