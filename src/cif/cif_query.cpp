/*
 * Runs small relational queries over the categories of a data block: a cross join of the
 * from-list, then a filter over the joined rows. The add methods of the query store lowercase
 * names and conditions, joinQueryCategories copies the needed items into a new category under
 * "_category.item" keywords, and filterRows turns the conditions into a tree that it evaluates row
 * by row through testCondition. Join and filter must get the same query, because the join also
 * brings in the items that the conditions name. Conditions own their constants and indexes, tree
 * nodes own their children, and the joined category belongs to the caller.
 */
#include "cif/cif_query.h"

#include "cif/cif_category.h"
#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"

#include <cstring>

using namespace cifdetail;

namespace {

// Cross products above this many values are refused: the query is meant for
// the small categories of a dictionary, not for multiplying large loops.
const uint64_t kMaxJoinValues = 50000000;

// A null name becomes the empty string. Names are lowered on entry because inFromList later
// compares them byte for byte.
CifString lowered(const char* text)
{
    CifString s(text ? text : "");
    s.toLower();
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Conditions

CifJoinCondition::CifJoinCondition(const CifJoinCondition& other)
{
    *this = other;
}

CifJoinCondition& CifJoinCondition::operator=(const CifJoinCondition& other)
{
    // Without this test clear() would destroy the source of a self-assignment before it is copied.
    if (this == &other)
        return *this;
    // Frees the old indexes and constant before the pointers are overwritten. The copy constructor
    // also comes through here, which works because the member initialisers have already set the
    // pointers to null.
    clear();
    connector = other.connector;
    category = other.category;
    item = other.item;
    if (other.leftIndex)
        leftIndex = new CifCategoryIndex(*other.leftIndex);
    operatorCode = other.operatorCode;
    rightCategory = other.rightCategory;
    rightItem = other.rightItem;
    if (other.rightIndex)
        rightIndex = new CifCategoryIndex(*other.rightIndex);
    if (other.constant)
        constant = new CifItemValue(*other.constant);
    return *this;
}

CifJoinCondition::~CifJoinCondition()
{
    clear();
}

// The pointers are nulled after deletion, so clearing twice, or clearing and then destroying,
// deletes nothing a second time.
void CifJoinCondition::clear()
{
    connector = 1;
    category.clear();
    item.clear();
    rightCategory.clear();
    rightItem.clear();
    delete leftIndex;
    leftIndex = nullptr;
    delete rightIndex;
    rightIndex = nullptr;
    delete constant;
    constant = nullptr;
}

// Returns a truth value, not an ordering: 1 when the operands match, 0 otherwise. An operator code
// other than 1 gives 0, as do a missing operand and operands of different value kinds.
int CifJoinCondition::compare(const CifItemValue* left, const CifItemValue* right, int caseSensitive,
                              int operatorCode)
{
    if (operatorCode != 1)
        return 0;
    if (!left || !right || left->valueKind != right->valueKind)
        return 0;
    // Unknown and inapplicable values carry no comparable text, so their statuses decide: unknown
    // matches unknown, but neither inapplicable nor an ordinary value.
    const bool leftNull = left->status == kCifUnknown || left->status == kCifInapplicable;
    const bool rightNull = right->status == kCifUnknown || right->status == kCifInapplicable;
    if (leftNull || rightNull)
        return left->status == right->status;
    return caseSensitive ? left->text.compare(right->text) == 0 : left->text.compareNoCase(right->text) == 0;
}

// ---------------------------------------------------------------------------
// Condition tree

CifConditionNode::~CifConditionNode()
{
    // A node owns both subtrees, so deleting the root frees the whole tree. The parent pointer is
    // only a back reference and must not be deleted here.
    delete left;
    delete right;
}

// The meaning of number depends on the node: in a leaf it is an index into query->conditions, in
// an inner node it is the connector. The tree holds no conditions itself, so the query must stay
// unchanged between building and evaluating.
int CifConditionNode::evaluate(CifCategory* result, unsigned row, CifQuery* query)
{
    if (isLeaf()) {
        if (!result || !query || number < 0 || unsigned(number) >= query->conditions.count)
            return 0;
        return result->testCondition(row, query->categories, query->conditions.data[number]);
    }
    // The left side is evaluated first, and the right one only when it can still change the
    // outcome. A missing subtree counts as false.
    const int a = left ? left->evaluate(result, row, query) : 0;
    if (number == 1)
        return a && right && right->evaluate(result, row, query);
    return a || (right && right->evaluate(result, row, query));
}

CifQuery::~CifQuery()
{
    clear();
}

void CifQuery::clear()
{
    selectCategories.removeAll();
    selectItems.removeAll();
    selectIndexes.removeAll();
    categories.removeAll();
    conditions.removeAll();
}

void CifQuery::addSelectItem(const char* category, const char* item)
{
    selectCategories.append(lowered(category));
    selectItems.append(lowered(item));
}

void CifQuery::addCategory(const char* category)
{
    categories.append(lowered(category));
}

void CifQuery::addCondition(int connector, const char* category, const char* item, int operatorCode,
                            const CifItemValue* constant)
{
    CifJoinCondition condition;
    condition.connector = connector;
    condition.category = lowered(category);
    condition.item = lowered(item);
    condition.operatorCode = operatorCode;
    // The local condition deletes its constant on return. Copying a condition duplicates the
    // constant, so the stored condition keeps one of its own and the caller keeps the value passed
    // in.
    if (constant)
        condition.constant = new CifItemValue(*constant);
    conditions.append(condition);
}

namespace {

CifConditionNode* leaf(unsigned index)
{
    auto* node = new CifConditionNode;
    node->number = int(index);
    return node;
}

// Takes ownership of both subtrees. The parent links are set here, so a root is a node whose
// parent is still null.
CifConditionNode* join(int connector, CifConditionNode* a, CifConditionNode* b)
{
    auto* node = new CifConditionNode;
    node->number = connector;
    node->left = a;
    node->right = b;
    a->parent = node;
    if (b)
        b->parent = node;
    return node;
}

} // namespace

// "and" binds tighter than "or"; an "or" takes everything after it as its
// right operand. The depth is bounded by the number of conditions, which the
// program itself issues.
CifConditionNode* CifQuery::buildFrom(unsigned first)
{
    const unsigned n = conditions.count;
    // The connector of the first condition is not read here: at the top level nothing precedes it,
    // and in a recursive call the caller has already used it for the join.
    CifConditionNode* tree = leaf(first);
    for (unsigned j = first + 1; j < n; ++j) {
        const int connector = conditions.data[j].connector;
        // An "and" extends the tree on the left. The last condition can be added as a leaf
        // whatever its connector, since nothing follows that could bind tighter to it.
        if (connector == 1 || j == n - 1) {
            tree = join(connector, tree, leaf(j));
        } else {
            // The recursion consumes all remaining conditions, hence the break. For A and B or C
            // and D, the loop first builds (A and B), then meets "or" at C and joins it with
            // buildFrom(2), which yields (C and D).
            tree = join(connector, tree, buildFrom(j));
            break;
        }
    }
    return tree;
}

CifConditionNode* CifQuery::buildConditionTree()
{
    if (conditions.count == 0)
        return nullptr;
    return buildFrom(0);
}

// ---------------------------------------------------------------------------
// Join and filter

CifCategory* CifDataBlock::joinQueryCategories(CifQuery* query)
{
    // The result is a new category owned by the caller. It is null when the from-list is empty, a
    // category is not found or the size limit is exceeded, and a partly built result is deleted
    // first.
    if (!query || query->categories.count == 0)
        return nullptr;
    CifCategory* result = nullptr;
    for (const CifString& fromName : query->categories) {
        const int c = findCategoryExact(fromName.data);
        if (c < 0) {
            delete result;
            return nullptr;
        }
        const CifCategory& category = categories.data[c];
        // The result is named after its sources in from-list order, in lower case and joined by
        // points: "a" and "b" give "a.b".
        if (!result) {
            result = new CifCategory;
            result->name = category.name;
            result->name.toLower();
        } else {
            result->name.append(".");
            CifString lower(category.name);
            lower.toLower();
            result->name.append(lower);
        }
        const unsigned existingItems = result->items.count;
        // With no items so far the factor is 1, so that the first category contributes its rows
        // exactly once. A product started from 0 rows would stay empty.
        const unsigned existingRows = existingItems == 0 ? 1 : result->rowCount();
        const unsigned rows = category.rowCount();
        // The estimate counts every item of the category, including those not taken below, so it
        // is an upper bound. With 1000 rows on each side, 20 items give 20 million values and
        // pass, while 60 items give 60 million and are refused. The cast makes the multiplication
        // run in 64 bits.
        if (uint64_t(existingRows) * rows * (category.items.count + existingItems) > kMaxJoinValues) {
            delete result;
            return nullptr;
        }

        ReVarCifArray<int> taken;
        for (unsigned i = 0; i < category.items.count; ++i) {
            const CifDataItem& item = category.items.data[i];
            // An empty select list means all items of the category. Otherwise an item is taken
            // when it is selected or when a condition names it as left or right operand, since
            // testCondition can only look up items present in the result.
            bool take = query->selectItems.count == 0;
            for (unsigned s = 0; s < query->selectItems.count && !take; ++s)
                take = category.name.compareNoCase(query->selectCategories.data[s]) == 0 &&
                       item.keyword.compareNoCase(query->selectItems.data[s]) == 0;
            for (unsigned k = 0; k < query->conditions.count && !take; ++k) {
                const CifJoinCondition& condition = query->conditions.data[k];
                take = (category.name.compareNoCase(condition.category) == 0 &&
                        item.keyword.compareNoCase(condition.item) == 0) ||
                       (condition.rightCategory.length > 0 && category.name.compareNoCase(condition.rightCategory) == 0 &&
                        item.keyword.compareNoCase(condition.rightItem) == 0);
            }
            if (take)
                taken.append(int(i));
        }

        // The older items repeat their rows once per further row of this category.
        for (unsigned e = 0; e < existingItems; ++e) {
            CifDataItem& old = result->items.data[e];
            for (unsigned n = 1; n < rows; ++n)
                for (unsigned k = 0; k < existingRows; ++k) {
                    // Copied out first, so that the append does not get a reference into the array
                    // it is enlarging.
                    CifItemValue copy = k < old.values.count ? old.values.data[k] : CifItemValue();
                    old.values.append(copy);
                }
        }
        for (int i : taken) {
            const CifDataItem& source = category.items.data[i];
            CifDataItem copy;
            makeCifItemName(&copy.keyword, category.name.data, source.keyword.data);
            copy.definition.valueKind = source.definition.valueKind;
            // testCondition reads the case flag from the result's own definition, so it has to
            // travel with the values.
            copy.definition.setCaseSensitive(source.definition.caseSensitive());
            // Here each source row is repeated existingRows times in a block, whereas the older
            // items repeated their whole sequence. Joined row n * existingRows + k thus pairs new
            // row n with old row k: with 2 old and 3 new rows, row 5 pairs new row 2 with old row
            // 1. Swapping these loops would misalign the columns.
            for (unsigned n = 0; n < rows; ++n)
                for (unsigned k = 0; k < existingRows; ++k)
                    copy.values.append(source.valueAtRow(n) ? *source.valueAtRow(n) : CifItemValue());
            result->items.append(copy);
        }
    }
    return result;
}

namespace {

bool inFromList(const ReVarCifArray<CifString>& fromList, const CifString& category)
{
    for (const CifString& name : fromList)
        if (name.compare(category) == 0)
            return true;
    return false;
}

// The result item that stands for category.item: either the result is that
// category and the keyword is the item, or the keyword is "_category.item".
int resultItem(const CifCategory& result, const CifString& category, const CifString& item, bool ignoreCase)
{
    auto equal = [ignoreCase](const char* a, unsigned n, const CifString& b) {
        if (n != b.length)
            return false;
        return ignoreCase ? cifCompareNoCaseN(a, b.data, n) == 0 : std::strncmp(a, b.data, n) == 0;
    };
    // Lets a plain category be searched by bare keyword. The items made by joinQueryCategories are
    // found through the prefixed form below instead.
    const bool sameCategory = equal(result.name.data, result.name.length, category);
    for (unsigned i = 0; i < result.items.count; ++i) {
        const CifString& keyword = result.items.data[i].keyword;
        if (sameCategory && equal(keyword.data, keyword.length, item))
            return int(i);
        if (keyword.length > 0 && keyword.data[0] == '_') {
            const char* point = std::strchr(keyword.data, '.');
            if (point) {
                // For "_atom.id" the length is 8 and the point is at index 5, so catLength is 5 -
                // 0 - 1 = 4 and itemLength is 8 - 4 - 2 = 2.
                const unsigned catLength = unsigned(point - keyword.data - 1);
                const unsigned itemLength = unsigned(keyword.length - catLength - 2);
                if (equal(keyword.data + 1, catLength, category) && equal(point + 1, itemLength, item))
                    return int(i);
            }
        }
    }
    return -1;
}

} // namespace

// Tests one condition on one row. An operand whose category is not in the from-list, or whose item
// is not in this category, makes the condition false rather than reporting an error.
int CifCategory::testCondition(unsigned row, const ReVarCifArray<CifString>& fromList,
                               const CifJoinCondition& condition)
{
    if (!inFromList(fromList, condition.category))
        return 0;
    const int left = resultItem(*this, condition.category, condition.item, true);
    if (left < 0)
        return 0;
    const CifDataItem& leftItem = items.data[left];
    // The left item alone decides about case, also when the right operand is another item.
    const int caseFlag = leftItem.definition.caseSensitive();
    const CifItemValue* leftValue = leftItem.valueAtRow(row);
    // A constant takes precedence over a right operand item. Codes above 8 never look at the right
    // item, and compare answers 0 for them.
    if (condition.operatorCode > 8 || condition.constant)
        return CifJoinCondition::compare(leftValue, condition.constant, caseFlag, condition.operatorCode);
    if (condition.rightCategory.length == 0 || !inFromList(fromList, condition.rightCategory))
        return 0;
    // Unlike the left operand, the right one is looked up in exact case.
    const int right = resultItem(*this, condition.rightCategory, condition.rightItem, false);
    if (right < 0)
        return 0;
    const CifDataItem& rightItem = items.data[right];
    const CifItemValue* rightValue = rightItem.valueAtRow(row);
    return CifJoinCondition::compare(leftValue, rightValue, caseFlag, condition.operatorCode);
}

// Removes the rows for which the condition tree is false. A query without conditions yields no
// tree and leaves the category as it is.
void CifCategory::filterRows(CifQuery* query)
{
    if (!query)
        return;
    CifConditionNode* tree = query->buildConditionTree();
    if (!tree)
        return;
    // Rows are evaluated in order and the failing ones removed together.
    const unsigned rows = rowCount();
    ReVarCifArray<int> keep;
    bool any = false;
    // The verdicts are collected before anything moves, because each evaluation reads several
    // items at the same row index and needs them still aligned.
    for (unsigned row = 0; row < rows; ++row) {
        const int k = tree->evaluate(this, row, query) ? 1 : 0;
        keep.append(k);
        any = any || !k;
    }
    delete tree;
    if (!any)
        return;
    for (CifDataItem& item : items) {
        item.fillRows(0); // every row stored up to the last
        unsigned out = 0;
        const unsigned n = item.values.count;
        // Compacts the column in place and keeps the row order. With keep = 1, 0, 1 the value of
        // row 2 moves to slot 1, out ends at 2 and one value is cut from the tail.
        for (unsigned row = 0; row < n; ++row) {
            if (row < rows && !keep.data[row])
                continue;
            if (out != row)
                item.values.data[out] = item.values.data[row];
            ++out;
        }
        item.values.removeRange(out, n - out);
    }
}

// Returns a new category, owned by the caller, with the selected item and the item tested, limited
// to rows where whereItem equals value. A null value leaves the condition without any right
// operand, so it fails for every row.
CifCategory* CifDataBlock::selectWhereEqual(CifItemValue* value, const CifString& whereItem,
                                            const CifString& category, const CifString& selectItem)
{
    CifQuery query;
    query.addSelectItem(category.data, selectItem.data);
    query.addCategory(category.data);
    query.addCondition(1, category.data, whereItem.data, 1, value);
    CifCategory* result = joinQueryCategories(&query);
    if (result)
        result->filterRows(&query);
    query.clear();
    return result;
}
