#pragma once

// Free painting helpers shared by every 2-D view. They work on a QPainter the
// caller has begun and keep no state. A helper that is given a colour, pen
// width or font sets it on the painter and leaves it there for the caller's
// following drawing; a width or point size of -1 keeps the painter's setting.
// Helpers taking an IntRect draw the QRect at (left, top) with width
// right - left and height bottom - top.

#include "core/color.h"
#include "core/geometry.h"

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

class QPainter;

// --- rectangle and point helpers (no painter) ----------------------------------
void insetDoubleRect(DoubleRect& r, float dx, float dy);
void insetQRect(QRect& r, short dx, short dy);
void insetIntRect(IntRect& r, short dx, short dy);
void offsetDoubleRect(DoubleRect& r, float dx, float dy);
void offsetQRect(QRect& r, short dx, short dy);
void offsetIntRect(IntRect& r, short dx, short dy);
void setDoubleRect(DoubleRect& r, float left, float top, float right, float bottom);
void setQRect(QRect& r, short left, short top, short right, short bottom);
void setIntRect(IntRect& r, short left, short top, short right, short bottom);
// out = smallest left and top, largest right and bottom of a and b; out may be a or b.
void unionQRect(const QRect& a, const QRect& b, QRect& out);
// Edges included.
bool pointInIntRect(const QPointF& p, const IntRect& r);
bool pointInIntRect(const QPoint& p, const IntRect& r);
bool qPointInQRect(const QPoint& p, const QRect& r);
bool pointInDoubleRect(const QPointF& p, const DoubleRect& r);

// The QRect drawn for an IntRect: at (left, top), width right - left, height bottom - top.
QRect drawingQRect(const IntRect& r);

// --- pen helpers -----------------------------------------------------------------
void setPenColor(QPainter* painter, const ColorRGB& color);

// A "+" of half-length size. With width other than -1 the strokes use that
// width and the pen is left 1 pixel wide; otherwise the pen's width is used.
void drawCross(QPainter* painter, const DoublePoint& centre, const ColorRGB& color, float size,
               float width = -1);
// Integer geometry.
void drawCross(QPainter* painter, const QPoint& centre, const ColorRGB& color, float size,
               float width = -1);
// In the pen's current colour.
void drawCross(QPainter* painter, float x, float y, float size, float width = -1);
void drawCross(QPainter* painter, float x, float y, const ColorRGB& color, float size,
               float width = -1);

// With width other than -1 the line uses that width and the pen is left 1
// pixel wide. A given colour stays on the pen. Integer geometry.
void drawLine(QPainter* painter, const QPoint& a, const QPoint& b, float width,
              const ColorRGB* color = nullptr);
void drawLine(QPainter* painter, const QPoint& a, const QPoint& b, float width, const ColorRGB& color);
// As above, floating geometry.
void drawLine(QPainter* painter, const QPointF& a, const QPointF& b, float width,
              const ColorRGB* color = nullptr);
void drawLine(QPainter* painter, const QPointF& a, const QPointF& b, float width,
              const ColorRGB& color);
// Floating geometry; the width is applied only when it is neither 1 nor -1,
// and the pen is then left 1 pixel wide.
void drawLine(QPainter* painter, float x1, float y1, float x2, float y2, float width,
              const ColorRGB* color = nullptr);
void drawLine(QPainter* painter, float x1, float y1, float x2, float y2, float width,
              const ColorRGB& color);
// Integer geometry (rounded toward zero); the width is not touched.
void drawLine(QPainter* painter, float x1, float y1, float x2, float y2, const ColorRGB& color);

// The text with its baseline starting at the point. A given colour stays on
// the pen. With a point size other than -1 the painter's font is replaced by a
// copy with that size (and weight 700 when bold); with -1 the font, bold
// included, is left alone.
void drawLabel(QPainter* painter, const QPoint& p, const QString& text,
               const ColorRGB* color = nullptr, int pointSize = -1, bool bold = false);
void drawLabel(QPainter* painter, const QPoint& p, const QString& text, const ColorRGB& color,
               int pointSize = -1, bool bold = false);
void drawLabel(QPainter* painter, const DoublePoint& p, const QString& text,
               const ColorRGB* color = nullptr, int pointSize = -1, bool bold = false);
void drawLabel(QPainter* painter, const DoublePoint& p, const QString& text, const ColorRGB& color,
               int pointSize = -1, bool bold = false);
// The point is rounded toward zero to whole pixels.
void drawLabel(QPainter* painter, float x, float y, const QString& text,
               const ColorRGB* color = nullptr, int pointSize = -1, bool bold = false);
void drawLabel(QPainter* painter, float x, float y, const QString& text, const ColorRGB& color,
               int pointSize = -1, bool bold = false);

// QPainter::drawArc(rect, start x 16, (end - start) x 16), degrees counter-
// clockwise from 3 o'clock. Sets the pen colour; the width only when > 0.
void drawArcDegrees(QPainter* painter, const QRect& rect, float startDegrees, float endDegrees,
                    const ColorRGB& color, float width = -1);

// Outlines use the painter's current brush, so a set brush fills them too.
// Without a colour the width is set when it is not -1; with a colour only when
// it is > 0.
void drawEllipseOutline(QPainter* painter, const QRect& rect, float width = -1);
void drawEllipseOutline(QPainter* painter, const QRect& rect, const ColorRGB& color, float width = -1);
void drawEllipseOutline(QPainter* painter, const IntRect& rect, float width = -1);
void drawEllipseOutline(QPainter* painter, const IntRect& rect, const ColorRGB& color,
                        float width = -1);
// The width is set when it is not -1.
void drawRectOutline(QPainter* painter, const QRect& rect, const ColorRGB& color, float width = -1);
void drawRectOutline(QPainter* painter, const QRect& rect, float width = -1);
void drawRectOutline(QPainter* painter, const IntRect& rect, float width = -1);
void drawRectOutline(QPainter* painter, const IntRect& rect, const ColorRGB& color, float width = -1);

// --- fill helpers (the pen is neither used nor changed) --------------------------
// The ellipse inscribed in the rectangle; the painter's brush is unchanged.
void fillEllipse(QPainter* painter, const QRect& rect, const QColor& color);
void fillEllipse(QPainter* painter, const IntRect& rect, const QColor& color);
void fillEllipse(QPainter* painter, const QRect& rect, const ColorRGB& color);
void fillEllipse(QPainter* painter, const IntRect& rect, const ColorRGB& color);
void fillRectColor(QPainter* painter, const QRect& rect, const ColorRGB& color);
void fillRectColor(QPainter* painter, const IntRect& rect, const ColorRGB& color);
void fillIntRectBlack(QPainter* painter, const IntRect& rect);

// A band of the given half width between two pixel points, dark at its edges
// and bright along its middle, so that a 2-D bond looks round.
void drawBondBand(QPainter* painter, int x1, int y1, int x2, int y2, float halfWidth,
                  const QColor& color);

// A disc lit like a ball: white highlight, the colour, and a dark rim. The
// rectangle is taken as a square of its width. With a light direction the
// highlight moves toward the light's screen direction (x, -y). No outline.
void drawShadedSphere(QPainter* painter, const QRect& rect, const QColor& color,
                      const Vector3* light = nullptr);
void drawShadedSphere(QPainter* painter, const QRect& rect, const QColor& color, const Vector3& light);
void drawShadedSphere(QPainter* painter, const IntRect& rect, const QColor& color,
                      const Vector3* light = nullptr);
void drawShadedSphere(QPainter* painter, const IntRect& rect, const QColor& color,
                      const Vector3& light);
// The same with a smaller highlight.
void drawShadedSphereSmallHighlight(QPainter* painter, const IntRect& rect, const QColor& color,
                                    const Vector3* light = nullptr);
void drawShadedSphereSmallHighlight(QPainter* painter, const IntRect& rect, const QColor& color,
                                    const Vector3& light);

// Width of the text's bounding rectangle in the painter's current font.
int textWidth(QPainter* painter, const char* text);
int textWidth(QPainter* painter, const QString& text);
