/*
 * Keeps one unowned pointer, null at first, that setSlabViews replaces and slabViews returns.
 */
#include "model/crosssection/slab_views.h"

namespace {

SlabViews* installedViews = nullptr;

} // namespace

SlabViews::~SlabViews() = default;

void setSlabViews(SlabViews* views)
{
    installedViews = views;
}

SlabViews* slabViews()
{
    return installedViews;
}
