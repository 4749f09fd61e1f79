#pragma once

// The coordinate conversions of an owner crystal as the shapes use them: a
// fractional point (x, y, z, w) to widget pixels (z the depth), to the view
// coordinates of the OpenGL drawing, or to cartesian angstroms. Without an
// owner the point comes back unchanged.

#include "core/geometry.h"

class TCrystalObject;
class TObjectOwner;

// The window the owner crystal is shown in, or null.
TObjectOwner* windowOf(TCrystalObject* owner);

Vector4 fractionalToScreenOf(TCrystalObject* owner, const Vector4& p);
Vector4 fractionalToViewOf(TCrystalObject* owner, const Vector4& p);
Vector4 fractionalToCartesianOf(TCrystalObject* owner, const Vector4& p);

inline Vector4 fractionalToScreenOf(TCrystalObject* owner, const Vector3& p)
{
    return fractionalToScreenOf(owner, Vector4(p.x, p.y, p.z, 0.0));
}
inline Vector4 fractionalToViewOf(TCrystalObject* owner, const Vector3& p)
{
    return fractionalToViewOf(owner, Vector4(p.x, p.y, p.z, 0.0));
}
