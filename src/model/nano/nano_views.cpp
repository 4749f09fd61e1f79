/*
 * Keeps one process-wide pointer to the installed views and never deletes it.
 */
#include "model/nano/nano_views.h"

namespace {

NanoViews* installedViews = nullptr;

} // namespace

NanoViews::~NanoViews() = default;

void setNanoViews(NanoViews* views)
{
    installedViews = views;
}

NanoViews* nanoViews()
{
    return installedViews;
}
