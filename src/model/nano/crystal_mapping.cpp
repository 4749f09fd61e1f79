/*
 * Lets shapes convert a constant point through a crystal that may be null: the conversions copy
 * the point, have the owner change the copy in place and return it, leaving the caller's point
 * untouched.
 */
#include "model/nano/crystal_mapping.h"

#include "model/crystal/crystal_object.h"

Vector4 fractionalToScreenOf(TCrystalObject* owner, const Vector4& p)
{
    Vector4 v = p;
    if (owner)
        owner->fractionalToScreenInPlace(v);
    return v;
}

Vector4 fractionalToViewOf(TCrystalObject* owner, const Vector4& p)
{
    Vector4 v = p;
    if (owner)
        owner->fractionalToViewInPlace(v);
    return v;
}

Vector4 fractionalToCartesianOf(TCrystalObject* owner, const Vector4& p)
{
    Vector4 v = p;
    if (owner)
        owner->fractionalToCartesianInPlace(v);
    return v;
}

TObjectOwner* windowOf(TCrystalObject* owner)
{
    return owner ? owner->window : nullptr;
}
