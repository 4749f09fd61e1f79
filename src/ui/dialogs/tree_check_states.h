#pragma once

// The check boxes of the style and site trees: a row with children shows
// the summary of its children (checked when all are, unchecked when none
// is, partly checked otherwise).

class QTreeWidgetItem;

// Recomputes the row's box in column from its children's boxes.
void updateCheckSummary(QTreeWidgetItem* row, int column);

// Gives the descendants of row, down to depth levels, the check state.
void setChildrenCheckState(QTreeWidgetItem* row, int column, int state, int depth);
