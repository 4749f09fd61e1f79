/*
 * Keeps one global views pointer that imageViews() hands out; setting another replaces it without
 * deleting the former.
 */
#include "model/image/image_views.h"

namespace {

ImageViews* gImageViews = nullptr;

} // namespace

ImageViews::~ImageViews() = default;

void setImageViews(ImageViews* views)
{
    gImageViews = views;
}

ImageViews* imageViews()
{
    return gImageViews;
}
