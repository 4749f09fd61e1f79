/*
 * Holds one process-wide pointer to the installed views: null until set, replaced by each later
 * call, never deleted.
 */
#include "model/diffraction/diffraction_views.h"

namespace {

DiffractionViews* installedViews = nullptr;

} // namespace

PatternProgress::~PatternProgress() = default;
DiffractionViews::~DiffractionViews() = default;

void setDiffractionViews(DiffractionViews* views)
{
    installedViews = views;
}

DiffractionViews* diffractionViews()
{
    return installedViews;
}
