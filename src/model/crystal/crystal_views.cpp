/*
 * Keeps one file-local pointer, null at start, that the setter replaces without deleting the old
 * object.
 */
#include "model/crystal/crystal_views.h"

namespace {

CrystalViews* gCrystalViews = nullptr;

} // namespace

CrystalViews::~CrystalViews() = default;

CrystalViews* crystalViews()
{
    return gCrystalViews;
}

void setCrystalViews(CrystalViews* views)
{
    gCrystalViews = views;
}
