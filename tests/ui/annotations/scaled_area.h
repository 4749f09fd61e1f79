#pragma once

// The view the 2-D annotation tests draw on: a drawing area of zoom 2 whose
// model origin lies at the screen point (5, 7), 400 x 300 pixels, so that
// every conversion between screen and model shows.

#include <memory>

#include "ui/crystalview/drawing_area.h"

inline std::unique_ptr<TDrawingArea> makeScaledArea()
{
    auto area = std::make_unique<TDrawingArea>();
    area->resize(400, 300);
    area->scale = 2.0;
    area->xOffset = 5.0;
    area->yOffset = 7.0;
    return area;
}
