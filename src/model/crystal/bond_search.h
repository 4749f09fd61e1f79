#pragma once

// Display lists longer than this find the bond partners of an atom through a
// grid of the view positions instead of comparing every pair; a setting of
// its own so that tests can draw the same list both ways.
int& bondGridThreshold();
