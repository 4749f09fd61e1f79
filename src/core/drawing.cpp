/*
 * Paints lines, labels, outlines and gradient-filled shapes on the caller's QPainter, and does the
 * rectangle arithmetic that goes with them. The overloads mainly convert their arguments, an
 * IntRect through drawingQRect and a ColorRGB through toQColor, and pass them to a shared worker
 * such as strokeWithWidth, labelAt or shadedSphere. Pen colour is set before the stroke that uses
 * it. Pen and font changes outlast the call, so the order of calls affects what later drawing
 * looks like, whereas the fills bring their own brush.
 */
#include "core/drawing.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

void setPenWidth(QPainter* painter, float width)
{
    // The pen is changed as a copy and set back, so its colour, style, cap and join survive a
    // change of width.
    QPen pen = painter->pen();
    pen.setWidthF(width);
    painter->setPen(pen);
}

void setPenColorQ(QPainter* painter, const QColor& color)
{
    QPen pen = painter->pen();
    pen.setColor(color);
    painter->setPen(pen);
}

// Strokes with the given width when it is not -1 and leaves the pen 1 pixel
// wide afterwards; with -1 the pen's own width is used and kept.
template <typename Draw>
void strokeWithWidth(QPainter* painter, float width, Draw draw)
{
    // Any value but -1 is applied, including 0, which Qt strokes as a line one pixel wide whatever
    // the scale. The earlier width is not remembered: a pen of width 3 stroked with width 2 ends
    // at 1, not at 3.
    if (width != -1.0f) {
        setPenWidth(painter, width);
        draw();
        setPenWidth(painter, 1.0f);
    } else {
        draw();
    }
}

void crossFloating(QPainter* painter, double x, double y, float size, float width)
{
    // Both strokes share one lambda so that the width is set once for the pair. The size reaches
    // out from the centre in each direction: centre 10 with size 4 runs from 6 to 14.
    strokeWithWidth(painter, width, [&] {
        painter->drawLine(QLineF(x - size, y, x + size, y));
        painter->drawLine(QLineF(x, y - size, x, y + size));
    });
}

void applyLabelFont(QPainter* painter, int pointSize, bool bold)
{
    if (pointSize == -1)
        return;
    QFont font = painter->font();
    // A point size of zero or less is rejected by QFont with a warning; keep
    // the font's size then but still honour the bold request.
    if (pointSize > 0)
        font.setPointSize(pointSize);
    // Bold is added but not removed: with bold false, a painter font that is already bold stays
    // bold, because the copy started from it.
    if (bold)
        font.setWeight(QFont::Bold);
    painter->setFont(font);
}

void labelAt(QPainter* painter, const QPointF& p, const QString& text, const ColorRGB* color,
             int pointSize, bool bold)
{
    if (color)
        setPenColor(painter, *color);
    applyLabelFont(painter, pointSize, bold);
    painter->drawText(p, text);
}

QColor scaledColor(const QColor& color, double factor)
{
    // The cap matters for factors above 1: at 1.2 a channel of 0.9 would become 1.08 and is held
    // at 1.0, while 0.5 becomes 0.6. There is no lower bound, so factors must not be negative.
    // Alpha is passed on unscaled.
    auto channel = [factor](float c) {
        const double v = double(c) * factor;
        return float(v < 1.0 ? v : 1.0);
    };
    return QColor::fromRgbF(channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
                            color.alphaF());
}

void shadedSphere(QPainter* painter, const QRect& rect, const QColor& color, const Vector3* light,
                  double colourStop)
{
    QPainterPath path;
    path.addEllipse(QRectF(rect));

    // The radius comes from the width alone and is halved in integers, so a width of 21 gives 10.
    // The ellipse path still follows the rectangle's real width and height; whatever lies beyond
    // the gradient's radius is padded with the rim colour.
    const int r = rect.width() / 2;
    const double cx = rect.left() + r;
    const double cy = rect.top() + r;
    QPointF focal(cx, cy);
    if (light) {
        // l is the length of the light's part in the screen plane and h its full length, so l / h
        // tells how far the light leans away from the view axis.
        const double l = std::sqrt(light->x * light->x + light->y * light->y);
        const double h = std::sqrt(light->x * light->x + light->y * light->y + light->z * light->z);
        // A light straight along the view axis keeps the highlight centred.
        if (l > 0.0 && h > 0.0) {
            // The highlight moves by at most half the radius, which keeps the focal point inside
            // the gradient circle. For light (3, 0, 4) and r = 10, l is 3 and h is 5, so m is 3
            // and the highlight sits 3 pixels right of the centre. y is subtracted because screen
            // y grows downward. z counts through its square, so its sign makes no difference.
            const double m = l * 0.5 / h * r;
            focal = QPointF(cx + m * light->x / l, cy - m * light->y / l);
        }
    }

    QRadialGradient gradient(QPointF(cx, cy), r, focal);
    gradient.setColorAt(0.0, Qt::white);
    // A lower stop makes the white fade into the colour sooner and so shrinks the highlight; the
    // darkening toward the rim then starts nearer the focal point.
    gradient.setColorAt(colourStop, color);
    gradient.setColorAt(1.0, scaledColor(color, 0.25));
    painter->fillPath(path, QBrush(gradient));
}

} // namespace

// --- rectangle and point helpers -------------------------------------------------

void insetDoubleRect(DoubleRect& r, float dx, float dy)
{
    // Both sides move, so the width shrinks by twice dx: edges 10 and 20 inset by 2 become 12 and
    // 18. Negative amounts enlarge the rectangle. Nothing stops an inset of more than half the
    // width from putting left beyond right.
    r.left += dx;
    r.right -= dx;
    r.top += dy;
    r.bottom -= dy;
}

void insetQRect(QRect& r, short dx, short dy)
{
    r.adjust(dx, dy, -dx, -dy);
}

void insetIntRect(IntRect& r, short dx, short dy)
{
    r.left += dx;
    r.right -= dx;
    r.top += dy;
    r.bottom -= dy;
}

void offsetDoubleRect(DoubleRect& r, float dx, float dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

void offsetQRect(QRect& r, short dx, short dy)
{
    r.adjust(dx, dy, dx, dy);
}

void offsetIntRect(IntRect& r, short dx, short dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

void setDoubleRect(DoubleRect& r, float left, float top, float right, float bottom)
{
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
}

void setQRect(QRect& r, short left, short top, short right, short bottom)
{
    // QRect counts right and bottom as its last pixels, so left 0 and right 9 make a rectangle 10
    // pixels wide.
    r.setCoords(left, top, right, bottom);
}

void setIntRect(IntRect& r, short left, short top, short right, short bottom)
{
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
}

void unionQRect(const QRect& a, const QRect& b, QRect& out)
{
    // All four edges are worked out before out is written, which is what lets out be one of the
    // inputs. Unlike QRect::united, an empty rectangle is not ignored: a default QRect still
    // contributes its left and top of 0.
    const int left = std::min(a.left(), b.left());
    const int top = std::min(a.top(), b.top());
    const int right = std::max(a.right(), b.right());
    const int bottom = std::max(a.bottom(), b.bottom());
    out.setCoords(left, top, right, bottom);
}

bool pointInIntRect(const QPointF& p, const IntRect& r)
{
    return r.left <= p.x() && p.x() <= r.right && r.top <= p.y() && p.y() <= r.bottom;
}

bool pointInIntRect(const QPoint& p, const IntRect& r)
{
    return r.left <= p.x() && p.x() <= r.right && r.top <= p.y() && p.y() <= r.bottom;
}

bool qPointInQRect(const QPoint& p, const QRect& r)
{
    return r.left() <= p.x() && p.x() <= r.right() && r.top() <= p.y() && p.y() <= r.bottom();
}

bool pointInDoubleRect(const QPointF& p, const DoubleRect& r)
{
    return r.left <= p.x() && p.x() <= r.right && r.top <= p.y() && p.y() <= r.bottom;
}

QRect drawingQRect(const IntRect& r)
{
    // Edges 10 and 20 give a width of 10, and the resulting QRect reports right() as 19. A point
    // at x = 20 therefore passes pointInIntRect but fails qPointInQRect on the converted
    // rectangle.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// --- pen helpers -----------------------------------------------------------------

void setPenColor(QPainter* painter, const ColorRGB& color)
{
    setPenColorQ(painter, color.toQColor());
}

void drawCross(QPainter* painter, const DoublePoint& centre, const ColorRGB& color, float size,
               float width)
{
    setPenColor(painter, color);
    crossFloating(painter, centre.x, centre.y, size, width);
}

void drawCross(QPainter* painter, const QPoint& centre, const ColorRGB& color, float size,
               float width)
{
    setPenColor(painter, color);
    const double x = centre.x();
    const double y = centre.y();
    strokeWithWidth(painter, width, [&] {
        // The ends are truncated one by one, so a fractional size gives unequal arms: centre 10
        // with size 2.5 runs from 7 to 12.
        painter->drawLine(int(x - size), int(y), int(x + size), int(y));
        painter->drawLine(int(x), int(y - size), int(x), int(y + size));
    });
}

void drawCross(QPainter* painter, float x, float y, float size, float width)
{
    crossFloating(painter, x, y, size, width);
}

void drawCross(QPainter* painter, float x, float y, const ColorRGB& color, float size, float width)
{
    setPenColor(painter, color);
    crossFloating(painter, x, y, size, width);
}

void drawLine(QPainter* painter, const QPoint& a, const QPoint& b, float width,
              const ColorRGB* color)
{
    if (color)
        setPenColor(painter, *color);
    strokeWithWidth(painter, width, [&] { painter->drawLine(a, b); });
}

void drawLine(QPainter* painter, const QPoint& a, const QPoint& b, float width, const ColorRGB& color)
{
    drawLine(painter, a, b, width, &color);
}

void drawLine(QPainter* painter, const QPointF& a, const QPointF& b, float width,
              const ColorRGB* color)
{
    if (color)
        setPenColor(painter, *color);
    strokeWithWidth(painter, width, [&] { painter->drawLine(a, b); });
}

void drawLine(QPainter* painter, const QPointF& a, const QPointF& b, float width,
              const ColorRGB& color)
{
    drawLine(painter, a, b, width, &color);
}

void drawLine(QPainter* painter, float x1, float y1, float x2, float y2, float width,
              const ColorRGB* color)
{
    if (color)
        setPenColor(painter, *color);
    const QLineF line(x1, y1, x2, y2);
    // A width of 1 is not applied, so it relies on the pen already being that wide: a pen of width
    // 3 called with 1 still strokes 3 wide and keeps that width.
    if (width != 1.0f && width != -1.0f) {
        setPenWidth(painter, width);
        painter->drawLine(line);
        setPenWidth(painter, 1.0f);
    } else {
        painter->drawLine(line);
    }
}

void drawLine(QPainter* painter, float x1, float y1, float x2, float y2, float width,
              const ColorRGB& color)
{
    drawLine(painter, x1, y1, x2, y2, width, &color);
}

void drawLine(QPainter* painter, float x1, float y1, float x2, float y2, const ColorRGB& color)
{
    setPenColor(painter, color);
    painter->drawLine(int(x1), int(y1), int(x2), int(y2));
}

void drawLabel(QPainter* painter, const QPoint& p, const QString& text, const ColorRGB* color,
               int pointSize, bool bold)
{
    labelAt(painter, QPointF(p), text, color, pointSize, bold);
}

void drawLabel(QPainter* painter, const QPoint& p, const QString& text, const ColorRGB& color,
               int pointSize, bool bold)
{
    labelAt(painter, QPointF(p), text, &color, pointSize, bold);
}

void drawLabel(QPainter* painter, const DoublePoint& p, const QString& text, const ColorRGB* color,
               int pointSize, bool bold)
{
    labelAt(painter, QPointF(p.x, p.y), text, color, pointSize, bold);
}

void drawLabel(QPainter* painter, const DoublePoint& p, const QString& text, const ColorRGB& color,
               int pointSize, bool bold)
{
    labelAt(painter, QPointF(p.x, p.y), text, &color, pointSize, bold);
}

void drawLabel(QPainter* painter, float x, float y, const QString& text, const ColorRGB* color,
               int pointSize, bool bold)
{
    labelAt(painter, QPointF(int(x), int(y)), text, color, pointSize, bold);
}

void drawLabel(QPainter* painter, float x, float y, const QString& text, const ColorRGB& color,
               int pointSize, bool bold)
{
    labelAt(painter, QPointF(int(x), int(y)), text, &color, pointSize, bold);
}

void drawArcDegrees(QPainter* painter, const QRect& rect, float startDegrees, float endDegrees,
                    const ColorRGB& color, float width)
{
    setPenColor(painter, color);
    if (width > 0.0f)
        setPenWidth(painter, width);
    // Qt takes sixteenths of a degree, and its last argument is a span, not an end angle: 30 to 90
    // degrees becomes start 480 and span 960. An end below the start gives a negative span, which
    // sweeps clockwise.
    painter->drawArc(rect, int(startDegrees * 16.0f), int((endDegrees - startDegrees) * 16.0f));
}

void drawEllipseOutline(QPainter* painter, const QRect& rect, float width)
{
    // A width of 0 reaches the pen here, while the overload with a colour leaves the pen's width
    // alone for it.
    if (width != -1.0f)
        setPenWidth(painter, width);
    painter->drawEllipse(rect);
}

void drawEllipseOutline(QPainter* painter, const QRect& rect, const ColorRGB& color, float width)
{
    setPenColor(painter, color);
    if (width > 0.0f)
        setPenWidth(painter, width);
    painter->drawEllipse(rect);
}

void drawEllipseOutline(QPainter* painter, const IntRect& rect, float width)
{
    drawEllipseOutline(painter, drawingQRect(rect), width);
}

void drawEllipseOutline(QPainter* painter, const IntRect& rect, const ColorRGB& color, float width)
{
    drawEllipseOutline(painter, drawingQRect(rect), color, width);
}

void drawRectOutline(QPainter* painter, const QRect& rect, const ColorRGB& color, float width)
{
    setPenColor(painter, color);
    // The colourless overload decides about the width, so 0 is applied here too, unlike in the
    // coloured ellipse outline.
    drawRectOutline(painter, rect, width);
}

void drawRectOutline(QPainter* painter, const QRect& rect, float width)
{
    if (width != -1.0f)
        setPenWidth(painter, width);
    painter->drawRects(&rect, 1);
}

void drawRectOutline(QPainter* painter, const IntRect& rect, float width)
{
    drawRectOutline(painter, drawingQRect(rect), width);
}

void drawRectOutline(QPainter* painter, const IntRect& rect, const ColorRGB& color, float width)
{
    drawRectOutline(painter, drawingQRect(rect), color, width);
}

// --- fill helpers ----------------------------------------------------------------

void fillEllipse(QPainter* painter, const QRect& rect, const QColor& color)
{
    QPainterPath path;
    path.addEllipse(QRectF(rect));
    // fillPath paints with the brush it is given and strokes nothing, so neither the painter's pen
    // nor its brush can show in the result.
    painter->fillPath(path, QBrush(color, Qt::SolidPattern));
}

void fillEllipse(QPainter* painter, const IntRect& rect, const QColor& color)
{
    fillEllipse(painter, drawingQRect(rect), color);
}

void fillEllipse(QPainter* painter, const QRect& rect, const ColorRGB& color)
{
    fillEllipse(painter, rect, color.toQColor());
}

void fillEllipse(QPainter* painter, const IntRect& rect, const ColorRGB& color)
{
    fillEllipse(painter, drawingQRect(rect), color.toQColor());
}

void fillRectColor(QPainter* painter, const QRect& rect, const ColorRGB& color)
{
    painter->fillRect(rect, QBrush(color.toQColor(), Qt::SolidPattern));
}

void fillRectColor(QPainter* painter, const IntRect& rect, const ColorRGB& color)
{
    fillRectColor(painter, drawingQRect(rect), color);
}

void fillIntRectBlack(QPainter* painter, const IntRect& rect)
{
    // A bare pattern becomes a QBrush of the default colour, which is black.
    painter->fillRect(drawingQRect(rect), Qt::SolidPattern);
}

void drawBondBand(QPainter* painter, int x1, int y1, int x2, int y2, float halfWidth,
                  const QColor& color)
{
    // The band's width runs perpendicular to the bond.
    float angle = 0.0f;
    // For a vertical bond the slope would divide by zero; the angle stays 0 and the band widens
    // sideways.
    if (x1 != x2) {
        const float slope = float(y2 - y1) / float(x2 - x1);
        // Perpendicular lines have slopes whose product is -1. From (0, 0) to (10, 10) the slope
        // is 1 and the angle -45 degrees, so a half width of 4 gives ox about 2.83 and oy about
        // -2.83. A horizontal bond has slope 0; the float division then gives an infinity, and
        // atan turns it into a quarter turn either way.
        angle = std::atan(-1.0f / slope);
    }
    const double ox = double(halfWidth) * std::cos(angle);
    const double oy = double(halfWidth) * std::sin(angle);

    QPainterPath path;
    // The corners go along one side and come back along the other; swapping the last two would
    // cross the outline into a bow tie.
    path.moveTo(x1 - ox, y1 - oy);
    path.lineTo(x2 - ox, y2 - oy);
    path.lineTo(x2 + ox, y2 + oy);
    path.lineTo(x1 + ox, y1 + oy);
    path.closeSubpath();

    const double mx = (x1 + x2) / 2.0;
    const double my = (y1 + y2) / 2.0;
    // The gradient runs across the band through its midpoint, so shades stay constant along the
    // bond. Stop 0.5 falls on the centre line and the two ends on the long edges.
    QLinearGradient gradient(mx - ox, my - oy, mx + ox, my + oy);
    const QColor edge = scaledColor(color, 0.45);
    gradient.setColorAt(0.0, edge);
    gradient.setColorAt(0.5, scaledColor(color, 1.2));
    gradient.setColorAt(1.0, edge);
    painter->fillPath(path, QBrush(gradient));
}

void drawShadedSphere(QPainter* painter, const QRect& rect, const QColor& color, const Vector3* light)
{
    shadedSphere(painter, rect, color, light, 0.3);
}

void drawShadedSphere(QPainter* painter, const QRect& rect, const QColor& color, const Vector3& light)
{
    shadedSphere(painter, rect, color, &light, 0.3);
}

void drawShadedSphere(QPainter* painter, const IntRect& rect, const QColor& color,
                      const Vector3* light)
{
    shadedSphere(painter, drawingQRect(rect), color, light, 0.3);
}

void drawShadedSphere(QPainter* painter, const IntRect& rect, const QColor& color,
                      const Vector3& light)
{
    shadedSphere(painter, drawingQRect(rect), color, &light, 0.3);
}

void drawShadedSphereSmallHighlight(QPainter* painter, const IntRect& rect, const QColor& color,
                                    const Vector3* light)
{
    shadedSphere(painter, drawingQRect(rect), color, light, 0.2);
}

void drawShadedSphereSmallHighlight(QPainter* painter, const IntRect& rect, const QColor& color,
                                    const Vector3& light)
{
    shadedSphere(painter, drawingQRect(rect), color, &light, 0.2);
}

int textWidth(QPainter* painter, const char* text)
{
    // A null pointer is measured as an empty string.
    return textWidth(painter, QString::fromUtf8(text ? text : ""));
}

int textWidth(QPainter* painter, const QString& text)
{
    // The metrics follow the painter's current font, so set the label's font before measuring. The
    // result is the width of the bounding box, not the advance to where following text would
    // start.
    return painter->fontMetrics().boundingRect(text).width();
}
