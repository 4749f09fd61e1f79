/*
 * Applies the view transform, in either direction, to points and rectangles of several types. Each
 * in-place overload builds a PlaneMap with toModel or toScreen and runs it on its argument. The
 * map calls back the owner's virtual single-coordinate methods, so a subclass that overrides those
 * also changes the in-place forms it leaves alone. The int coordinate forms go through the double
 * ones, which combine viewScale with viewOriginX or viewOriginY at the time of the call.
 */
#include "core/object_owner.h"

#include "core/numeric.h"

TObjectOwner::~TObjectOwner() = default;

namespace {

// Truncation toward zero, as a plain conversion does.
int truncated(double v)
{
    return static_cast<int>(v);
}

// One direction of the view transform applied to every form, through the
// owner's single-coordinate maps for x and y. The maps are generic, so each
// form keeps the overload its field type picks (int fields the rounding int
// forms). DoublePoint and QPointF are rounded only when roundPoints is set.
template <class MapX, class MapY>
struct PlaneMap {
    MapX x;
    MapY y;
    bool roundPoints;

    template <class Rect>
    void edges(Rect& r) const
    {
        // The edges are mapped one by one and never reordered. In an IntRect each edge is also
        // rounded by itself, so a width need not scale exactly: at scale 1.5 and origin 0, edges 1
        // and 2 become 2 and 3.
        r.left = x(r.left);
        r.right = x(r.right);
        r.top = y(r.top);
        r.bottom = y(r.bottom);
    }
    void operator()(DoubleRect& r) const { edges(r); }
    void operator()(IntRect& r) const { edges(r); }

    void operator()(DoublePoint& p) const
    {
        const double px = x(p.x), py = y(p.y);
        p.x = roundPoints ? roundToInt(px) : px;
        p.y = roundPoints ? roundToInt(py) : py;
    }
    void operator()(QPointF& p) const
    {
        const double px = x(p.x()), py = y(p.y());
        p = roundPoints ? QPointF(roundToInt(px), roundToInt(py)) : QPointF(px, py);
    }
    void operator()(QRectF& r) const
    {
        // The four edges are read before setCoords writes any, because a QRectF stores a corner
        // and a size, not its right and bottom edges.
        const double left = x(r.left()), right = x(r.right());
        const double top = y(r.top()), bottom = y(r.bottom());
        r.setCoords(left, top, right, bottom);
    }
    void operator()(QRect& r) const
    {
        // The cast to double picks the double map; an int argument would be rounded before
        // truncation could act. QRect::right() is the last column inside, so columns 0 to 9 at
        // scale 2 and origin 0 become 0 to 18.
        const int left = truncated(x(double(r.left())));
        const int right = truncated(x(double(r.right())));
        const int top = truncated(y(double(r.top())));
        const int bottom = truncated(y(double(r.bottom())));
        r.setCoords(left, top, right, bottom);
    }
    void operator()(RoundedPoint& p) const
    {
        // The fields are doubles, so the map returns a fraction and the rounding has to happen
        // here, whatever roundPoints says.
        p.x = roundToInt(x(p.x));
        p.y = roundToInt(y(p.y));
    }
    void operator()(QPoint& p) const { p = QPoint(x(p.x()), y(p.y())); }
};

// Spelled out rather than left to aggregate deduction, which older compilers lack.
template <class MapX, class MapY>
PlaneMap<MapX, MapY> planeMap(MapX x, MapY y, bool roundPoints)
{
    return PlaneMap<MapX, MapY>{x, y, roundPoints};
}

auto toModel(TObjectOwner* owner)
{
    // The auto parameter leaves the choice between the int and double overloads to each call. The
    // lambdas keep only the owner pointer, so the map must not outlive the owner.
    return planeMap([owner](auto v) { return owner->screenToModelX(v); },
                    [owner](auto v) { return owner->screenToModelY(v); }, false);
}

auto toScreen(TObjectOwner* owner)
{
    // With roundPoints set, a DoublePoint x of 3.3 at scale 2 and origin 10 gives 16.6 and is
    // stored as 17.0.
    return planeMap([owner](auto v) { return owner->modelToScreenX(v); },
                    [owner](auto v) { return owner->modelToScreenY(v); }, true);
}

} // namespace

// --- conversions, in place -----------------------------------------------------------

void TObjectOwner::screenToModel(DoubleRect& r)
{
    toModel(this)(r);
}

void TObjectOwner::screenToModel(DoublePoint& p)
{
    toModel(this)(p);
}

void TObjectOwner::screenToModel(QPointF& p)
{
    toModel(this)(p);
}

void TObjectOwner::screenToModel(QRectF& r)
{
    toModel(this)(r);
}

void TObjectOwner::screenToModel(QRect& r)
{
    toModel(this)(r);
}

void TObjectOwner::screenToModel(IntRect& r)
{
    toModel(this)(r);
}

void TObjectOwner::screenToModel(RoundedPoint& p)
{
    toModel(this)(p);
}

void TObjectOwner::screenToModel(QPoint& p)
{
    toModel(this)(p);
}

void TObjectOwner::modelToScreen(DoubleRect& r)
{
    toScreen(this)(r);
}

void TObjectOwner::modelToScreen(DoublePoint& p)
{
    toScreen(this)(p);
}

void TObjectOwner::modelToScreen(QPointF& p)
{
    toScreen(this)(p);
}

void TObjectOwner::modelToScreen(QRectF& r)
{
    toScreen(this)(r);
}

void TObjectOwner::modelToScreen(QRect& r)
{
    toScreen(this)(r);
}

void TObjectOwner::modelToScreen(IntRect& r)
{
    toScreen(this)(r);
}

void TObjectOwner::modelToScreen(RoundedPoint& p)
{
    toScreen(this)(p);
}

void TObjectOwner::modelToScreen(QPoint& p)
{
    toScreen(this)(p);
}

void TObjectOwner::projectPoint3D(Vector3& out, const Vector3& in)
{
    out = in;
}

void TObjectOwner::projectPointInView(Vector3& rotated, Vector3& point)
{
    // The copy comes first because projectPoint3D overwrites point while reading its input from
    // rotated. A subclass that overrides only projectPoint3D still gets its projection here.
    rotated = point;
    projectPoint3D(point, rotated);
}

// --- single coordinates -------------------------------------------------------------

int TObjectOwner::screenToModelX(int x)
{
    // The cast selects the double overload; without it this method would call itself forever. With
    // origin 10 and scale 4, 17 gives 1.75 and returns 2, which maps back to 18, so int round
    // trips can shift.
    return roundToInt(screenToModelX(double(x)));
}

double TObjectOwner::screenToModelX(double x)
{
    // The origin is in screen units and comes off before the division. The scale must not be zero.
    return (x - viewOriginX()) / viewScale();
}

int TObjectOwner::screenToModelY(int y)
{
    return roundToInt(screenToModelY(double(y)));
}

double TObjectOwner::screenToModelY(double y)
{
    return (y - viewOriginY()) / viewScale();
}

int TObjectOwner::modelToScreenX(int x)
{
    return roundToInt(modelToScreenX(double(x)));
}

double TObjectOwner::modelToScreenX(double x)
{
    return x * viewScale() + viewOriginX();
}

int TObjectOwner::modelToScreenY(int y)
{
    return roundToInt(modelToScreenY(double(y)));
}

double TObjectOwner::modelToScreenY(double y)
{
    return y * viewScale() + viewOriginY();
}
