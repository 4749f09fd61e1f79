/*
 * Keeps planar polygons as lists of corner points, derives their normals and corner order, and
 * lets one kind of polygon be drawn over a crystal and clicked. Corners come first: the equation
 * and the ordering need at least three, and sortCorners also relies on a normal set beforehand.
 * The drawable kind projects its fractional corners through its owner for both painting and hit
 * testing, so the two agree on screen. Its context menu opens after a hit and changes colour or
 * opacity.
 */
#include "model/nano/plane.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "core/drawing.h"
#include "core/user_interaction.h"
#include "model/nano/crystal_mapping.h"
#include "model/nano/nano_views.h"

namespace {

constexpr double kCentroidHitRadius = 8.0;
constexpr double kEdgeHitDistance = 5.0;

double squaredLength(const Vector4& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

} // namespace

double signedDistanceToPlane(const Vector3& p, const TPlane& plane)
{
    // The result is a true length for a unit normal and is positive on the side the normal points
    // to: with normal (0, 0, 1) through (0, 0, 2), the point (0, 0, 5) gives 3.
    return dot(p - plane.pointOnPlane, toVector3(plane.normal));
}

// --- TPlane ---------------------------------------------------------------------

TPlane::TPlane()
{
    kind = kObjectKindPlane;
}

TPlane::TPlane(const PlaneEquation& e) : TPlane()
{
    normal = Vector4(e.normal.x, e.normal.y, e.normal.z, 0.0);
    pointOnPlane = e.point;
    d = e.d;
    equationValid = true;
}

TPlane::TPlane(const TPlane& other)
    : TObject(),
      color(other.color),
      normal(other.normal),
      pointOnPlane(other.pointOnPlane),
      opacity(other.opacity),
      d(other.d)
{
    kind = kObjectKindPlane;
    TPlane& source = const_cast<TPlane&>(other);
    for (int i = 0; i < source.corners.count; ++i)
        if (const Vector3* c = source.corners.at(i))
            addCorner(*c);
}

TPlane::~TPlane()
{
    corners.clear();
}

TObject* TPlane::clone()
{
    return new TPlane(*this);
}

void TPlane::addCorner(const Vector3& corner)
{
    corners.append(new Vector3(corner));
}

std::vector<Vector3> TPlane::cornerVector()
{
    std::vector<Vector3> out;
    out.reserve(corners.count);
    for (int i = 0; i < corners.count; ++i)
        if (const Vector3* c = corners.at(i))
            out.push_back(*c);
    return out;
}

void TPlane::setCorners(const std::vector<Vector3>& values)
{
    // Values are written into the existing points, so pointers obtained from cornerAt stay valid;
    // surplus values or corners are left alone.
    for (int i = 0; i < corners.count && i < static_cast<int>(values.size()); ++i)
        if (Vector3* c = corners.at(i))
            *c = values[i];
}

Vector3 TPlane::centroid()
{
    Vector3 sum;
    const int n = corners.count;
    if (n == 0)
        return sum;
    for (int i = 0; i < n; ++i)
        if (const Vector3* c = corners.at(i))
            sum += *c;
    return sum * (1.0 / n);
}

void TPlane::computeEquation()
{
    if (corners.count < 3)
        return;
    const std::vector<Vector3> c = cornerVector();
    const PlaneEquation p = planeThroughThreePoints(c[0], c[1], c[2]);
    if (p.normal.x == 0.0 && p.normal.y == 0.0 && p.normal.z == 0.0)
        return; // the first three corners are on one line
    // The fourth component and d keep their earlier values; sortCorners and
    // setNormalAndOrderCorners are the methods that update d.
    normal.x = p.normal.x;
    normal.y = p.normal.y;
    normal.z = p.normal.z;
    pointOnPlane = p.point;
    equationValid = true;
}

void TPlane::sortCorners()
{
    if (corners.count < 3)
        return;
    const double nn = squaredLength(normal);
    if (nn == 0.0)
        return;
    // The corners are shifted so that their centroid becomes the origin, since a polygon lying
    // elsewhere would otherwise be sorted by angles about a point outside it. They are shifted
    // back before being stored.
    std::vector<Vector3> c = cornerVector();
    const Vector3 centre = centroid();
    for (Vector3& v : c)
        v -= centre;
    orderCornersAroundNormal(c, normal);
    for (Vector3& v : c)
        v += centre;
    setCorners(c);

    // This finds the foot of the perpendicular from the origin; dividing by the squared length
    // allows a normal that is not unit. Normal (0, 0, 2) and corner (1, 1, 3) give projection 6, s
    // = 1.5, point (0, 0, 3) and d = -6.
    const float projection = static_cast<float>(dot(toVector3(normal), c[0]));
    const double s = projection / nn;
    pointOnPlane = toVector3(normal) * s;
    d = -dot(toVector3(normal), pointOnPlane);
}

void TPlane::setNormalAndOrderCorners(const Vector4& n)
{
    // The normal is stored before the check, so it changes even when there are too few corners to
    // order.
    normal = n;
    const double nn = squaredLength(n);
    if (corners.count < 3 || nn == 0.0)
        return;
    std::vector<Vector3> c = cornerVector();
    // There is no shift to the centroid here, which relies on the line from the origin along n
    // passing through the face.
    orderCornersAroundNormal(c, n);
    setCorners(c);

    const float projection = static_cast<float>(dot(toVector3(n), c[0]));
    const double s = projection / nn;
    pointOnPlane = toVector3(n) * s;
    const double distance = std::sqrt(dot(pointOnPlane, pointOnPlane));
    if (distance > 0.0) {
        // Taking the direction of the foot turns an inward normal round: n = (0, 0, -2) with
        // corner (1, 1, 3) gives s = -1.5, foot (0, 0, 3), normal (0, 0, 1) and d = -3. The
        // corners keep the order found about the given n.
        const Vector3 unit = pointOnPlane * (1.0 / distance);
        normal.x = unit.x;
        normal.y = unit.y;
        normal.z = unit.z;
    } else {
        // A face through the origin: keep the given direction, made unit.
        const double length = std::sqrt(nn);
        normal.x = n.x / length;
        normal.y = n.y / length;
        normal.z = n.z / length;
    }
    d = -dot(toVector3(normal), pointOnPlane);
}

// --- TCrystalSurfacePlane ---------------------------------------------------------

TCrystalSurfacePlane::TCrystalSurfacePlane(TCrystalObject* owner_, const Vector3& firstCorner)
    : owner(owner_)
{
    kind = kObjectKindCrystalSurfacePlane;
    opacity = 0.5f;
    addCorner(firstCorner);
}

TCrystalSurfacePlane::TCrystalSurfacePlane(const TCrystalSurfacePlane& other)
    : TPlane(other), owner(other.owner), completed(other.completed)
{
    // The base copy constructor has just set the plain plane kind, so it is replaced here.
    kind = kObjectKindCrystalSurfacePlane;
}

TCrystalSurfacePlane::~TCrystalSurfacePlane() = default;

TObject* TCrystalSurfacePlane::clone()
{
    return new TCrystalSurfacePlane(*this);
}

void TCrystalSurfacePlane::draw(QPainter* painter)
{
    if (!painter || corners.count == 0)
        return;
    const Vector4 centre = fractionalToScreenOf(owner, centroid());
    // The centroid decides for the whole polygon: a negative z hides it even if some corners map
    // to a positive one.
    if (centre.z < 0.0)
        return;

    QPolygonF polygon;
    QPointF previous;
    for (int i = 0; i < corners.count; ++i) {
        const Vector3* corner = corners.at(i);
        if (!corner)
            continue;
        const Vector4 s = fractionalToScreenOf(owner, *corner);
        const QPointF point(s.x, s.y);
        polygon << point;
        if (!completed) {
            drawCross(painter, DoublePoint{s.x, s.y}, kGreenColor, 4);
            drawLabel(painter, static_cast<float>(s.x + 4), static_cast<float>(s.y),
                      QString::asprintf("%d", i + 1), kWhiteColor, 14, true);
            if (i > 0)
                drawLine(painter, previous, point, 4, kRedColor);
        }
        previous = point;
    }

    // A plane still being placed has no polygon before its third corner.
    const bool hasPolygon = polygon.size() >= 3;
    QPainterPath path;
    if (hasPolygon) {
        // addPolygon leaves the path open, so the first point is repeated to give the selection
        // outline its closing edge.
        polygon << polygon.first();
        path.addPolygon(polygon);
        QColor fill = color.toQColor();
        fill.setAlphaF(std::clamp(opacity, 0.0f, 1.0f));
        const QBrush oldBrush = painter->brush();
        painter->setBrush(QBrush(fill, Qt::SolidPattern));
        painter->drawPath(path);
        painter->setBrush(oldBrush);
    }

    if (selected) {
        drawCross(painter, QPoint(static_cast<int>(centre.x), static_cast<int>(centre.y)), kRedColor,
                  6, 4);
        if (hasPolygon) {
            QPen pen = painter->pen();
            pen.setColor(Qt::red);
            pen.setWidth(3);
            painter->strokePath(path, pen);
        }
    }
}

bool TCrystalSurfacePlane::contains(const QPoint& p)
{
    const int n = corners.count;
    if (n == 0)
        return false;
    const Vector4 c = fractionalToScreenOf(owner, centroid());
    const double dx = c.x - p.x(), dy = c.y - p.y();
    if (std::sqrt(dx * dx + dy * dy) < kCentroidHitRadius)
        return true;

    // Point and edges are flattened to z = 0, so distances are in pixels and depth plays no part.
    // The modulo below adds the edge from the last corner to the first, even while the polygon is
    // not yet completed.
    const Vector3 point(p.x(), p.y(), 0.0);
    const std::vector<Vector3> c3 = cornerVector();
    for (int i = 0; i < static_cast<int>(c3.size()); ++i) {
        const Vector4 a = fractionalToScreenOf(owner, c3[i]);
        const Vector4 b = fractionalToScreenOf(owner, c3[(i + 1) % c3.size()]);
        const Segment3D edge{Vector3(a.x, a.y, 0.0), Vector3(b.x, b.y, 0.0)};
        if (pointSegmentDistance(point, edge) < kEdgeHitDistance)
            return true;
    }
    return false;
}

bool TCrystalSurfacePlane::contextMenu(QContextMenuEvent* event)
{
    if (!event || !contains(event->pos()))
        return false;
    NanoViews* views = nanoViews();
    const int chosen = views ? views->popUpMenu({QStringLiteral("Set Plane Color..."),
                                                 QStringLiteral("Set Plane Transparency...")})
                             : -1;
    if (chosen == 0)
        askForColor();
    else if (chosen == 1)
        askForOpacity();
    // A hit uses up the event even when the menu is dismissed or there are no views to show it.
    return true;
}

void TCrystalSurfacePlane::askForColor()
{
    if (const std::optional<QColor> chosen = userInteraction().getColor(color.toQColor(), QString()))
        color = toColorRGB(*chosen);
    // This also runs after a cancelled dialog, which leaves the colour as it was.
    setSelected(false);
}

void TCrystalSurfacePlane::askForOpacity()
{
    // The dialog works in whole percent: 0.5 is offered as 50, and an answer of 75 is stored as
    // 0.75. The number is opacity, although the menu entry speaks of transparency, so 0 makes the
    // fill invisible and 100 makes it solid.
    const int current = static_cast<int>(opacity * 100);
    if (const std::optional<int> value = userInteraction().getInteger(
            QStringLiteral("Plane Opacity"), QStringLiteral("Enter Opacity of plane in % (0-100):"),
            current, 0, 100, 1))
        opacity = std::clamp(*value, 0, 100) / 100.0f;
    setSelected(false);
}
