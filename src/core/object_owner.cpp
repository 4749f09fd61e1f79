#include "core/object_owner.h"

#include "core/numeric.h"

TObjectOwner::~TObjectOwner() = default;

namespace {

// Truncation toward zero, as a plain conversion does.
int truncated(double v)
{
    return static_cast<int>(v);
}

} // namespace

// --- screen to model --------------------------------------------------------------

void TObjectOwner::screenToModel(DoubleRect& r)
{
    r.left = screenToModelX(r.left);
    r.right = screenToModelX(r.right);
    r.top = screenToModelY(r.top);
    r.bottom = screenToModelY(r.bottom);
}

void TObjectOwner::screenToModel(DoublePoint& p)
{
    p.x = screenToModelX(p.x);
    p.y = screenToModelY(p.y);
}

void TObjectOwner::screenToModel(QPointF& p)
{
    p = QPointF(screenToModelX(p.x()), screenToModelY(p.y()));
}

void TObjectOwner::screenToModel(QRectF& r)
{
    const double left = screenToModelX(r.left()), right = screenToModelX(r.right());
    const double top = screenToModelY(r.top()), bottom = screenToModelY(r.bottom());
    r.setCoords(left, top, right, bottom);
}

void TObjectOwner::screenToModel(QRect& r)
{
    const int left = truncated(screenToModelX(double(r.left())));
    const int right = truncated(screenToModelX(double(r.right())));
    const int top = truncated(screenToModelY(double(r.top())));
    const int bottom = truncated(screenToModelY(double(r.bottom())));
    r.setCoords(left, top, right, bottom);
}

void TObjectOwner::screenToModel(IntRect& r)
{
    r.left = screenToModelX(r.left);
    r.right = screenToModelX(r.right);
    r.top = screenToModelY(r.top);
    r.bottom = screenToModelY(r.bottom);
}

void TObjectOwner::screenToModel(RoundedPoint& p)
{
    p.x = roundToInt(screenToModelX(p.x));
    p.y = roundToInt(screenToModelY(p.y));
}

void TObjectOwner::screenToModel(QPoint& p)
{
    p = QPoint(screenToModelX(p.x()), screenToModelY(p.y()));
}

// --- model to screen --------------------------------------------------------------

void TObjectOwner::modelToScreen(DoubleRect& r)
{
    r.left = modelToScreenX(r.left);
    r.right = modelToScreenX(r.right);
    r.top = modelToScreenY(r.top);
    r.bottom = modelToScreenY(r.bottom);
}

void TObjectOwner::modelToScreen(DoublePoint& p)
{
    p.x = roundToInt(modelToScreenX(p.x));
    p.y = roundToInt(modelToScreenY(p.y));
}

void TObjectOwner::modelToScreen(QPointF& p)
{
    p = QPointF(roundToInt(modelToScreenX(p.x())), roundToInt(modelToScreenY(p.y())));
}

void TObjectOwner::modelToScreen(QRectF& r)
{
    const double left = modelToScreenX(r.left()), right = modelToScreenX(r.right());
    const double top = modelToScreenY(r.top()), bottom = modelToScreenY(r.bottom());
    r.setCoords(left, top, right, bottom);
}

void TObjectOwner::modelToScreen(QRect& r)
{
    const int left = truncated(modelToScreenX(double(r.left())));
    const int right = truncated(modelToScreenX(double(r.right())));
    const int top = truncated(modelToScreenY(double(r.top())));
    const int bottom = truncated(modelToScreenY(double(r.bottom())));
    r.setCoords(left, top, right, bottom);
}

void TObjectOwner::modelToScreen(IntRect& r)
{
    r.left = modelToScreenX(r.left);
    r.right = modelToScreenX(r.right);
    r.top = modelToScreenY(r.top);
    r.bottom = modelToScreenY(r.bottom);
}

void TObjectOwner::modelToScreen(RoundedPoint& p)
{
    p.x = roundToInt(modelToScreenX(p.x));
    p.y = roundToInt(modelToScreenY(p.y));
}

void TObjectOwner::modelToScreen(QPoint& p)
{
    p = QPoint(modelToScreenX(p.x()), modelToScreenY(p.y()));
}

void TObjectOwner::projectPoint3D(Vector3& out, const Vector3& in)
{
    out = in;
}

void TObjectOwner::projectPointInView(Vector3& rotated, Vector3& point)
{
    rotated = point;
    projectPoint3D(point, rotated);
}

// --- single coordinates -------------------------------------------------------------

int TObjectOwner::screenToModelX(int x)
{
    return roundToInt(screenToModelX(double(x)));
}

double TObjectOwner::screenToModelX(double x)
{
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
