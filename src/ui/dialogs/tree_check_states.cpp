/*
 * Keeps the check boxes of a tree consistent in both directions: a row's box is derived from its
 * direct children, and a state can be pushed down to its descendants.
 */
#include "ui/dialogs/tree_check_states.h"

#include <QTreeWidgetItem>

void updateCheckSummary(QTreeWidgetItem* row, int column)
{
    if (!row || row->childCount() == 0)
        return;
    int checked = 0;
    int unchecked = 0;
    for (int i = 0; i < row->childCount(); ++i) {
        const Qt::CheckState state = row->child(i)->checkState(column);
        checked += state == Qt::Checked;
        unchecked += state == Qt::Unchecked;
    }
    // A partly checked child adds to neither sum: with two checked and one partly checked, neither
    // sum reaches 3 and the row becomes partly checked.
    const int count = row->childCount();
    row->setCheckState(column, checked == count     ? Qt::Checked
                               : unchecked == count ? Qt::Unchecked
                                                    : Qt::PartiallyChecked);
}

void setChildrenCheckState(QTreeWidgetItem* row, int column, int state, int depth)
{
    // Depth 1 reaches the direct children only; the row itself is not changed.
    if (!row || depth <= 0)
        return;
    for (int i = 0; i < row->childCount(); ++i) {
        QTreeWidgetItem* child = row->child(i);
        child->setCheckState(column, static_cast<Qt::CheckState>(state));
        setChildrenCheckState(child, column, state, depth - 1);
    }
}
