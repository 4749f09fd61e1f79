// The 2-D paint of a crystal: real and reciprocal lattice, the crystal's
// shape, the cell outline around the atoms, a cutting (hkl) plane with the
// atoms behind it drawn first, the origin axes and the zone label.

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_views.h"
#include "model/crystal/crystal_window_appearance.h"
#include "model/diffraction/recip_lattice.h"
#include "model/nano/coordination_shape.h"
#include "model/nano/geometry3d.h"
#include "model/nano/plane.h"
#include "model/nano/shape.h"

namespace {

// The plane corners in screen coordinates before the y flip.
struct ProjectedPlane {
    // Zero leaves the plane out: drawPlane and the plane equation in drawCrystal both need at
    // least three corners.
    int count = 0;
    // Twelve slots suffice because placePlaneAtOffset keeps at most one point for each of the
    // block's twelve edges.
    Vector3 corners[12];
};

// Applies the same rule as buildCellFaces: rotate, scale by the zoom, then add the view offset
// from column 3. The fourth component is passed as 0 and the offset added by hand, so the zoom
// never scales the offset. The corners keep the order sortCorners gave them, which lets drawPlane
// join neighbours into an outline.
ProjectedPlane projectPlaneCorners(const TCrystal& crystal)
{
    ProjectedPlane projected;
    const Matrix4& m = crystal.viewMatrix;
    const int count = std::clamp<int>(crystal.planeVertexCount, 0, 12);
    for (int i = 0; i < count; ++i) {
        const Vector4& c = crystal.planeVertices[i];
        Vector4 v;
        transformVector(v, m, Vector4(c.x, c.y, c.z, 0.0));
        projected.corners[i] =
            Vector3(crystal.zoom * v.x + m[0][3], crystal.zoom * v.y + m[1][3], crystal.zoom * v.z + m[2][3]);
    }
    projected.count = count;
    return projected;
}

// p x + q y + r z = 1 through three points (Cramer's rule); all zero when
// the points leave the system singular.
Vector3 planeCoefficients(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    auto det3 = [](const Vector3& r0, const Vector3& r1, const Vector3& r2) {
        return r0.x * (r1.y * r2.z - r1.z * r2.y) - r0.y * (r1.x * r2.z - r1.z * r2.x)
               + r0.z * (r1.x * r2.y - r1.y * r2.x);
    };
    // The determinant vanishes when the three points are collinear or when their plane contains
    // the coordinate origin. For (0,0,2), (1,0,2) and (0,1,2) it is 2 and the determinant for r is
    // 1, so the result is (0, 0, 0.5), and 0.5 * 2 = 1 holds at each point.
    const double d = det3(p0, p1, p2);
    if (d == 0.0 || !std::isfinite(d))
        return Vector3();
    const Vector3 ones(1.0, 1.0, 1.0);
    const Vector3 column0(p0.x, p1.x, p2.x), column1(p0.y, p1.y, p2.y), column2(p0.z, p1.z, p2.z);
    // Rows of the system are the points; replace one column at a time by ones.
    auto rows = [](const Vector3& c0, const Vector3& c1, const Vector3& c2, int row) {
        return Vector3(c0[row], c1[row], c2[row]);
    };
    const double dp = det3(rows(ones, column1, column2, 0), rows(ones, column1, column2, 1),
                           rows(ones, column1, column2, 2));
    const double dq = det3(rows(column0, ones, column2, 0), rows(column0, ones, column2, 1),
                           rows(column0, ones, column2, 2));
    const double dr = det3(rows(column0, column1, ones, 0), rows(column0, column1, ones, 1),
                           rows(column0, column1, ones, 2));
    return Vector3(dp / d, dq / d, dr / d);
}

// Accepts 0.999 to 1.001, so an opacity that picked up single-precision rounding still counts as
// opaque.
bool nearOne(float value)
{
    return std::fabs(value - 1.0f) <= 0.001f;
}

} // namespace

// --- OpenGL entries, drawn by the installed views ---------------------------------------------

void TCrystal::drawGL()
{
    if (CrystalViews* views = crystalViews())
        views->drawCrystalGL(*this);
}

void TCrystal::drawBondsGL()
{
    if (CrystalViews* views = crystalViews())
        views->drawCrystalBondsGL(*this);
}

// --- paint entry ------------------------------------------------------------------------------

void TCrystal::draw(QPainter* painter)
{
    if (!window || !painter)
        return;
    // The drawing area takes precedence over the window, and the reciprocal lattice is handed the
    // same view, so both patterns share one set of bounds.
    TObjectOwner* view = drawingArea ? drawingArea : window;
    if (view->ownerWidget())
        bounds = view->ownerWidgetRect();

    // Modes 1 and 3 show the shape in place of the lattice, so annotations and the zone label are
    // skipped as well. Modes 2 and 4 are handled below, where the shape is painted over the atoms.
    if (shapeMode == 1 || shapeMode == 3) {
        drawShapes(painter);
        return;
    }
    // The crystal's own pattern, without a zone caption of its own, in the
    // crystal's view.
    auto drawReciprocal = [&] {
        if (!reciprocalLattice)
            return;
        // These settings must be in place before draw is called. They are written on every paint,
        // so a changed view or resized bounds reaches the lattice each time.
        reciprocalLattice->drawZoneCaption = false;
        reciprocalLattice->setDrawingArea(view);
        reciprocalLattice->bounds = bounds;
        reciprocalLattice->draw(painter);
    };
    switch (latticeView) {
    case 0:
        drawCrystal(painter);
        if (shapeMode == 2 || shapeMode == 4)
            drawShapes(painter);
        break;
    case 1:
        drawReciprocal();
        break;
    case 2:
        drawCrystal(painter);
        drawReciprocal();
        if (shapeMode == 2)
            drawShapes(painter);
        break;
    default:
        return;
    }
    drawAnnotations(painter);
    if (drawZoneAxis)
        drawZoneLabel(painter);
}

void TCrystal::drawShapes(QPainter* painter)
{
    if (!shape || !painter)
        return;
    // The dual is built on the first paint that needs it and then kept in the shape, so later
    // paints reuse it. If none can be created, nothing is drawn.
    if (shapeMode == 3 || shapeMode == 4) {
        if (!shape->dual)
            shape->dual = shape->createDual();
        if (shape->dual)
            shape->dual->draw(painter);
        return;
    }
    shape->draw(painter);
}

// --- atoms, faces, plane and axes -------------------------------------------------------------------

void TCrystal::drawCrystal(QPainter* painter)
{
    if (!painter)
        return;
    // Without a plane, paint order alone gives the depth: the far faces, the atoms from back to
    // front, the near faces, and the axes on top of everything.
    if (!showPlane) {
        if (drawUnitCellOutline)
            drawBackCellFaces(painter);
        drawDisplayList(painter);
        if (drawUnitCellOutline)
            drawFrontCellFaces(painter);
        if (drawOrigin)
            drawAxes(painter);
        return;
    }

    if (drawUnitCellOutline)
        drawBackCellFaces(painter);
    const ProjectedPlane projected = projectPlaneCorners(*this);
    PlaneEquation E;
    if (projected.count >= 3) {
        screenPlane = planeCoefficients(projected.corners[0], projected.corners[1], projected.corners[2]);
        // The plane passes through the block centre, which lies at depth 0:
        // seen face-on it also holds the screen origin, where p x + q y + r z = 1
        // has no solution. The plane through the corners themselves always exists.
        E = planeThroughThreePoints(projected.corners[0], projected.corners[1], projected.corners[2]);
    }
    // E still has no normal when there were too few corners. The coefficients p, q, r of p x + q y
    // + r z = 1 are themselves a normal to that plane, so they can stand in for its direction.
    if (E.normal.x == 0.0 && E.normal.y == 0.0 && E.normal.z == 0.0)
        E = planeFromNormal(screenPlane.x, screenPlane.y, screenPlane.z);
    viewWidth = static_cast<int16_t>(viewRect.width());
    viewHeight = static_cast<int16_t>(viewRect.height());
    if (displayCount <= 0 || !displayAtoms)
        return;

    const bool wireFrame = displayStyle == 1;
    // The default rules must be created before the list is counted, because an empty rule list
    // turns bonds off for the whole paint.
    if (showBonds || wireFrame)
        createDefaultBondRules();
    const bool bonds = (showBonds || wireFrame) && listCount(&bondRules) > 0;
    // The test for a plane is needed because drawPass dereferences it when clipping.
    const bool clipping = (hideAtomsInside || hideAtomsOutside) && plane;

    // Which side of the plane a record lies on, in screen pixels (> 0: in front).
    auto depthFromPlane = [&](const DisplayAtom& d) {
        // The plane corners were projected before the y flip, so the record's screenY is flipped
        // back to put both in the same coordinates.
        const Vector3 p(d.screenX, viewHeight - d.screenY, d.screenZ);
        float distance = static_cast<float>(signedDistanceToPlaneEquation(p, E));
        // The direction of the normal depends on the order of the corners. Turning it towards the
        // viewer makes larger depths positive: with the plane at depth 50 and normal (0, 0, -1),
        // an atom at depth 80 gives -30, which becomes 30, in front.
        if (E.normal.z < 0.0)
            distance = -distance;
        return distance;
    };
    auto drawPass = [&](bool behind) {
        for (int i = 0; i < displayCount; ++i) {
            DisplayAtom& d = displayAtoms[i];
            if (!nearOne(d.atom.opacity) || d.state == kAtomHidden || d.state == kAtomRemoved)
                continue;
            if (clipping) {
                // Clipping is measured in block coordinates, not on the screen, so rotating or
                // zooming never changes which atoms are hidden. The tolerance keeps atoms lying on
                // the plane: a distance of 0.00005 passes both tests.
                const float s = static_cast<float>(signedDistanceToPlane(Vector3(d.atom.x, d.atom.y, d.atom.z), *plane));
                if ((hideAtomsInside && s < -1e-4f) || (hideAtomsOutside && s > 1e-4f))
                    continue;
            }
            const float distance = depthFromPlane(d);
            // The split lies 20 pixels behind the plane, so atoms that sit on it or just behind it
            // are painted over it: -35 goes to the first pass, -5 to the second. The negated
            // comparisons also drop a distance that is not a number from both passes.
            if (behind ? !(distance <= -20.0f) : !(distance >= -20.0f))
                continue;
            if (!(d.atom.occupancy > 0.0))
                continue;
            // Bonds come before the atom itself, so that its disc or shape covers their ends.
            if (bonds)
                drawAtomBonds(painter, d.atom.atomicNumber, i);
            drawAtomDiscOrShape(painter, d, d.atom.shape, wireFrame);
        }
    };
    // The plane has to be painted between the two passes so that it tints the atoms behind it and
    // is covered by those in front. Within each pass the list's back-to-front order still holds.
    drawPass(true);
    drawPlane(painter);
    drawPass(false);
    if (drawUnitCellOutline)
        drawFrontCellFaces(painter);
    if (drawOrigin)
        drawAxes(painter);
}

void TCrystal::drawBackCellFaces(QPainter* painter)
{
    if (!cellOutlineFaces)
        return;
    // The sign of the projected normal decides the side. Unrotated, the z = 0 face gives -A * B
    // and is a back face, while z = C gives +A * B and is a front face. An edge-on face with
    // exactly 0 counts as back, so the two methods never draw the same face.
    for (int f = 0; f < 6; ++f)
        if (cellOutlineFaces[f].normal[2] <= 0.0)
            drawCellFace(painter, cellOutlineFaces[f]);
}

void TCrystal::drawFrontCellFaces(QPainter* painter)
{
    if (!cellOutlineFaces)
        return;
    for (int f = 0; f < 6; ++f)
        if (cellOutlineFaces[f].normal[2] > 0.0)
            drawCellFace(painter, cellOutlineFaces[f]);
}

void TCrystal::drawCellFace(QPainter* painter, const CellOutlineFace& face)
{
    if (!painter || !crystalWindowOf(window))
        return;
    // Cyan serves every background not listed in the switch; the listed ones get black or white
    // for contrast.
    ColorRGB color = kCyanColor;
    switch (crystalWindowBackgroundKind(window)) {
    case kWhiteBackgroundKind:
        color = kBlackColor;
        break;
    case kRedBackgroundKind:
    case kGreenBackgroundKind:
    case kBlueBackgroundKind:
        color = kWhiteColor;
        break;
    default:
        break;
    }
    QPoint corners[4];
    // Face corners are stored with y pointing up, so the flip to widget coordinates happens here.
    for (int i = 0; i < 4; ++i)
        corners[i] = QPoint(roundToInt(face.corners[i][0]), roundToInt(viewHeight - face.corners[i][1]));
    for (int i = 0; i < 4; ++i)
        drawLine(painter, corners[i], corners[(i + 1) % 4], 3.0f, color);
    // Only the colour is reset to opaque black; the pen's other settings stay as they are.
    QPen pen = painter->pen();
    pen.setColor(QColor(0, 0, 0, 255));
    painter->setPen(pen);
}

void TCrystal::drawAxes(QPainter* painter)
{
    if (!painter)
        return;
    auto toQPoint = [](const DoublePoint& p) { return QPointF(p.x, p.y); };
    const QPointF origin = toQPoint(fractionalToScreenPoint(Vector3(0.0, 0.0, 0.0)));
    // The ends are fractions of a cell edge, so the arms turn and scale with the cell. Each label
    // sits at 0.31, just beyond the tip of its arm at 0.3.
    const Vector3 ends[3] = {Vector3(0.3, 0.0, 0.0), Vector3(0.0, 0.3, 0.0), Vector3(0.0, 0.0, 0.3)};
    const Vector3 labels[3] = {Vector3(0.31, 0.0, 0.0), Vector3(0.0, 0.31, 0.0), Vector3(0.0, 0.0, 0.31)};
    setPenColor(painter, kYellowColor);
    for (const Vector3& end : ends)
        drawLine(painter, origin, toQPoint(fractionalToScreenPoint(end)), 6.0f);
    const char* names[3] = {"A", "B", "C"};
    const ColorRGB grey{40000.0f, 40000.0f, 40000.0f};
    // The label size is half the zoom, cut to a whole number: a zoom of 25 gives 12. A zoom below
    // 2 gives 0, which the calls below raise to 1.
    const int pointSize = std::clamp(screenPixel(std::trunc(zoom * 0.5f)), 0, 1000);
    for (int i = 0; i < 3; ++i) {
        const DoublePoint p = fractionalToScreenPoint(labels[i]);
        // The grey copy, one pixel right and down, must be drawn first so that the red letter lies
        // on top of it.
        const DoublePoint shadow{p.x + 1.0, p.y + 1.0};
        drawLabel(painter, shadow, QString::fromLatin1(names[i]), grey, std::max(pointSize, 1), false);
        drawLabel(painter, p, QString::fromLatin1(names[i]), kRedColor, std::max(pointSize, 1), false);
    }
    setPenColor(painter, kBlackColor);
}

void TCrystal::drawPlane(QPainter* painter)
{
    if (!painter)
        return;
    const ProjectedPlane projected = projectPlaneCorners(*this);
    if (projected.count < 3)
        return;
    screenPlane = planeCoefficients(projected.corners[0], projected.corners[1], projected.corners[2]);
    setPenColor(painter, planeColor);
    const int n = projected.count;
    // The outline uses whole pixels, while the fill below keeps fractional positions. The modulo
    // joins the last corner back to the first.
    for (int i = 0; i < n; ++i) {
        const Vector3& from = projected.corners[i];
        const Vector3& to = projected.corners[(i + 1) % n];
        painter->drawLine(screenPixel(std::trunc(from.x)), screenPixel(std::trunc(viewHeight - from.y)),
                          screenPixel(std::trunc(to.x)), screenPixel(std::trunc(viewHeight - to.y)));
    }
    QPolygonF polygon;
    for (int i = 0; i < n; ++i)
        polygon << QPointF(projected.corners[i].x, viewHeight - projected.corners[i].y);
    polygon << polygon.first();
    QPainterPath path;
    path.addPolygon(polygon);
    QColor fill = planeColor.toQColor();
    // Opacity is limited to 0 to 1, the range setAlphaF accepts.
    fill.setAlphaF(std::clamp(planeOpacity, 0.0f, 1.0f));
    const QBrush oldBrush = painter->brush();
    painter->setBrush(QBrush(fill, Qt::SolidPattern));
    // The pen is switched off for the fill so that the outline is not stroked a second time, then
    // restored along with the brush.
    const QPen oldPen = painter->pen();
    painter->setPen(Qt::NoPen);
    painter->drawPath(path);
    painter->setPen(oldPen);
    painter->setBrush(oldBrush);
}

void TCrystal::drawZoneLabel(QPainter* painter)
{
    if (!painter || !crystalWindowOf(window))
        return;
    Vector4 z;
    currentZoneAxis(z);
    // Large axes are scaled so that the largest component becomes 1 or -1: (200, 100, 0) turns
    // into (1, 0.5, 0). An infinite component becomes not-a-number in the division, and the finite
    // check below then drops the label.
    const float largest = static_cast<float>(std::max({std::fabs(z.x), std::fabs(z.y), std::fabs(z.z)}));
    if (largest > 100.0f) {
        z.x /= largest;
        z.y /= largest;
        z.z /= largest;
    }
    // A direction that cannot be computed has no label.
    if (!std::isfinite(z.x) || !std::isfinite(z.y) || !std::isfinite(z.z))
        return;
    const ColorRGB color = crystalWindowLabelColor(window);
    char text[256];
    // Any rotation angle other than zero selects the long form, with two decimals and the axis the
    // rotation started from; otherwise the axis is rounded to whole indices.
    if (rotationAngleX != 0.0f || rotationAngleY != 0.0f)
        std::snprintf(text, sizeof text, "[%.2f,%.2f,%.2f] rotX = %.2f, rotY = %.2f; starting at [%d,%d,%d]", z.x, z.y,
                      z.z, rotationAngleX, rotationAngleY, roundToInt(startZoneAxis.x), roundToInt(startZoneAxis.y),
                      roundToInt(startZoneAxis.z));
    else
        std::snprintf(text, sizeof text, "[%d,%d,%d]", roundToInt(z.x), roundToInt(z.y), roundToInt(z.z));
    drawLabel(painter, QPoint(10, 20), QString::fromLatin1(text), color, 8, false);
}
