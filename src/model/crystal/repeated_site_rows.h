#pragma once

// Rows of an atom-site list that repeat an earlier row: a structure written
// out by a program that lists a site twice (the same label, the same
// elements and occupancy, at the same place). Read as written, such a list
// holds the atom twice where its cell holds it once.

#include <string>
#include <utility>
#include <vector>

// One row as the search sees it.
struct SiteRowPlace {
    std::string label; // as written; a row without a label repeats nothing
    // The atomic number and share of the site of each element (several for
    // a mixed site), in the row's order.
    std::vector<std::pair<int, double>> elements;
    double occupancy = 1.0;
    double x = 0.0, y = 0.0, z = 0.0; // fractional
};

// For each row, the earliest row it repeats, or -1. Labels are compared
// ignoring case; places are one place within `tolerance` angstroms along
// each axis of the cell (lengths a, b, c), across the cell edge. Rows are
// found through a hash of label and place, so the time grows with the
// number of rows, not its square.
std::vector<int> repeatedSiteRows(const std::vector<SiteRowPlace>& rows, double a, double b, double c,
                                  double tolerance);
