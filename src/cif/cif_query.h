#pragma once

#include "cif/cif_array.h"
#include "cif/cif_item_value.h"
#include "cif/cif_name_attribute.h"
#include "cif/cif_string.h"

class CifCategory;

// One condition of a query: left operand item compared with a constant or
// with a right operand item. Operator 1 is equality.
class CifJoinCondition
{
public:
    int connector = 1; // to the preceding condition: 1 "and", anything else "or"
    CifString category;
    CifString item;
    CifCategoryIndex* leftIndex = nullptr;  // not filled by the library
    int operatorCode = 1;
    CifString rightCategory;
    CifString rightItem;
    CifCategoryIndex* rightIndex = nullptr; // not filled by the library
    CifItemValue* constant = nullptr;       // owned copy, or null

    CifJoinCondition() = default;
    CifJoinCondition(const CifJoinCondition& other);
    CifJoinCondition& operator=(const CifJoinCondition& other);
    ~CifJoinCondition();

    void clear();
    static int compare(const CifItemValue* left, const CifItemValue* right, int caseSensitive, int operatorCode = 1);
};

class CifQuery;

// A node of the condition tree: an inner node joins two subtrees with its
// connector, a leaf evaluates the condition of its index.
class CifConditionNode
{
public:
    int number = 0;
    CifConditionNode* left = nullptr;
    CifConditionNode* right = nullptr;
    CifConditionNode* parent = nullptr;

    CifConditionNode() = default;
    CifConditionNode(const CifConditionNode&) = delete;
    CifConditionNode& operator=(const CifConditionNode&) = delete;
    ~CifConditionNode();

    bool isLeaf() const { return !left && !right; }
    int evaluate(CifCategory* result, unsigned row, CifQuery* query);
};

// A small relational query over the categories of one data block.
class CifQuery
{
public:
    ReVarCifArray<CifString> selectCategories;
    ReVarCifArray<CifString> selectItems;
    ReVarCifArray<CifCategoryIndex> selectIndexes; // not filled by the library
    ReVarCifArray<CifString> categories;          // the from-list
    ReVarCifArray<CifJoinCondition> conditions;

    ~CifQuery();
    void clear();
    void addSelectItem(const char* category, const char* item);
    void addCategory(const char* category);
    void addCondition(int connector, const char* category, const char* item, int operatorCode,
                      const CifItemValue* constant);
    // Owned by the caller; null without conditions.
    CifConditionNode* buildConditionTree();

private:
    CifConditionNode* buildFrom(unsigned first);
};
