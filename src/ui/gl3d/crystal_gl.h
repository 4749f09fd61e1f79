#pragma once

// Texts of the crystal's OpenGL view.

#include <QString>

#include "core/geometry.h"

struct AtomSite;

// The element symbol followed by the label suffix, when there is one (Cu1).
QString atomLabelText(const AtomSite& atom);

// "[u,v,w]" with whole indices while the crystal is not turned (both angles
// exactly 0), else the axis with two decimals, the angles and the axis the
// view started from.
QString zoneAxisLabelText(const Vector4& zone, float rotX, float rotY, const Vector4& startZone);
