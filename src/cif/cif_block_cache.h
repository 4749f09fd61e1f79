#pragma once

#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"
#include "cif/cif_string.h"

#include <regex.h>
#include <unordered_map>
#include <vector>

// Derived data of a data block that is expensive to rebuild. It is never
// copied with the block, and the block drops it whenever one of its own
// operations changes its categories.
//
// Compiled type expressions are keyed by type row and checked against the
// expression text on every use, so a changed expression is compiled again.
// Row indexes are keyed by the indexed item and checked against the item's
// value storage and count.
struct CifCompiledExpression
{
    CifString expression;
    regex_t regex;
    bool compiled = false; // regex holds a compiled expression
};

struct CifCachedRowIndex
{
    const CifItemValue* storage = nullptr;
    unsigned count = 0;
    cifdetail::CifRowIndex index;
};

struct CifBlockCache
{
    std::vector<CifCompiledExpression*> expressions;
    std::unordered_map<const CifDataItem*, CifCachedRowIndex> rowIndexes;

    ~CifBlockCache()
    {
        for (CifCompiledExpression* e : expressions) {
            if (e && e->compiled)
                regfree(&e->regex);
            delete e;
        }
    }

    static CifBlockCache* of(CifDataBlock* block)
    {
        if (!block->cache)
            block->cache = new CifBlockCache;
        return block->cache;
    }

    // The rows of item (an item of block) grouped by folded text.
    static const cifdetail::CifRowIndex* rowIndex(CifDataBlock* block, const CifDataItem* item)
    {
        if (!item)
            return nullptr;
        CifCachedRowIndex& entry = of(block)->rowIndexes[item];
        if (entry.storage != item->values.data || entry.count != item->values.count) {
            entry.index.build(item);
            entry.storage = item->values.data;
            entry.count = item->values.count;
        }
        return &entry.index;
    }

    // Drops the row indexes, keeping the compiled expressions.
    static void dropIndexes(CifDataBlock* block)
    {
        if (block->cache)
            block->cache->rowIndexes.clear();
    }
};
