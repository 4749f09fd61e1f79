#pragma once

// OpenGL drawing helper for 3-D bonds. Needs a current OpenGL context with the
// fixed-function pipeline (compatibility profile).

#include "core/color.h"
#include "core/geometry.h"

// A GLU cylinder of the given radius from start to end (10 slices, 10 stacks)
// in the colour, or in pure red without one. Coinciding points draw nothing.
// The model-view matrix is restored afterwards; the colour stays current.
void drawCylinderGL(const Vector3& start, const Vector3& end, float radius,
                    const ColorRGB* color = nullptr);
void drawCylinderGL(const Vector3& start, const Vector3& end, float radius, const ColorRGB& color);
