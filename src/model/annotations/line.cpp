/*
 * Draws, hit-tests, drags and describes a two-ended line whose ends are kept in model and in
 * screen coordinates. Drawing rebuilds the screen ends from the model ones; the hit tests and
 * drags then work on those screen ends, so they rely on a refresh having followed any change of
 * view. A hit sets the grab code and anchor point that the next mouse moves read, and a drag
 * writes its result back to the model ends. The arrow and the ruler reuse all this, changing the
 * drawing and, for the ruler, the text.
 */
#include "model/annotations/line.h"

#include "core/drawing.h"
#include "core/numeric.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>

namespace {

// Code 1 stands for the line's body and 0 for no grab. mouseMove tests just those two and treats
// other codes as an end drag.
constexpr int kStartHandle = 10;
constexpr int kEndHandle = 11;

QRect fullRange()
{
    QRect r;
    r.setCoords(-32767, -32767, 32767, 32767);
    return r;
}

QRect ownerRect(TObjectOwner* owner)
{
    return owner && owner->ownerWidget() ? owner->ownerWidgetRect() : fullRange();
}

bool isImageWindow(TObjectOwner* owner)
{
    return owner && owner->documentWindowKind() == kImageWindowKind;
}

// The 8-pixel square around a screen point, rounded half away from zero.
IntRect endSquare(const DoublePoint& p)
{
    // For a coordinate of 10.5 the edges 6.5 and 14.5 become 7 and 15.
    return IntRect{roundToInt(p.x - 4.0), roundToInt(p.y - 4.0), roundToInt(p.x + 4.0), roundToInt(p.y + 4.0)};
}

// Both edges count as inside. QRect::right() is the last pixel column, left + width - 1, so with
// right at 99 a position of 99.5 is already outside.
bool inRect(const QRect& r, double x, double y)
{
    return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
}

const char* unitText(int unitCode)
{
    // UTF-8, as every read-out of the program spells the angstrom.
    static const char* const texts[] = {"Px", "\u00c5", "nm", "1/Px", "\u00c5\u207b\u00b9", "1/nm"};
    // The array order defines the unit codes. writeReadout and lengthLabel choose their formats by
    // the same numbers, so a new unit has to be added in all three places.
    return unitCode >= 0 && unitCode <= 5 ? texts[unitCode] : "";
}

} // namespace

// --- construction ------------------------------------------------------------------

TLine::TLine(const QPoint& press, TObjectOwner* owner, const ColorRGB& colour_, const QRect* limits_)
    : TObject(owner), colour(colour_)
{
    setName("Line");
    kind = kObjectKindLine;
    screenStart = screenEnd = anchorPoint = DoublePoint{double(press.x()), double(press.y())};
    start = end = screenStart;
    // Without an owner there is no conversion, and the model ends equal the press position.
    if (owner) {
        screenToModel(start);
        screenToModel(end);
    }
    limits = limits_ ? *limits_ : ownerRect(owner);
    // The end is grabbed from the start, with the press as anchor, so the next mouse move
    // stretches the line without a hit test.
    grabbedHandle = kEndHandle;
    // On an image, lengths read in the image's calibration.
    float pixelSizeX = 0.0f, pixelSizeY = 0.0f;
    std::int32_t unit = 0;
    if (owner && owner->lengthCalibration(pixelSizeX, pixelSizeY, unit)) {
        // The two directions keep separate sizes, so lengths come out right on pixels that are not
        // square.
        calibration = pixelSizeX;
        calibrationY = pixelSizeY;
        unitCode = unit;
    }
}

// The coordinates given are model ones. If both ends coincide the line stays unfinished and
// unselected, and its bounds are not set here.
TLine::TLine(short x1, short y1, short x2, short y2, TObjectOwner* owner, const QRect* limits_) : TObject(owner)
{
    setName("Line");
    kind = kObjectKindLine;
    colour = kBlackColor;
    start = DoublePoint{double(x1), double(y1)};
    end = DoublePoint{double(x2), double(y2)};
    limits = limits_ ? *limits_ : ownerRect(owner);
    creationFinished = x1 != x2 || y1 != y2;
    if (creationFinished) {
        // The screen ends must be computed first, because the bounds are built from them. The
        // margin of 4 covers the half-width of the end squares.
        refreshScreenEnds();
        QRect spanned;
        spanned.setCoords(int(std::min(screenStart.x, screenEnd.x)), int(std::min(screenStart.y, screenEnd.y)),
                          int(std::max(screenStart.x, screenEnd.x)), int(std::max(screenStart.y, screenEnd.y)));
        bounds = spanned.adjusted(-4, -4, 4, 4);
        setSelected(true);
    }
}

// The copy does not take over the source's limits but starts with the full range. Screen ends and
// anchor are not copied either; the screen ends are filled in by the next draw.
TLine::TLine(const TLine& other)
    : TObject(other),
      start(other.start),
      end(other.end),
      width(other.width),
      colour(other.colour),
      unitCode(other.unitCode),
      calibration(other.calibration),
      calibrationY(other.calibrationY),
      limits(fullRange())
{
    setName("Line");
    kind = kObjectKindLine;
    creationFinished = other.creationFinished;
}

TLine::~TLine() = default;

TObject* TLine::clone()
{
    return new TLine(*this);
}

// --- measures ------------------------------------------------------------------------

float TLine::length() const
{
    // Measured between the model ends, so zooming the view does not change it.
    const float dx = float(end.x - start.x), dy = float(end.y - start.y);
    return std::sqrt(dx * dx + dy * dy);
}

float TLine::calibratedLength() const
{
    // The axes are scaled before the root is taken. With differences 3 and 4 and calibrations 0.5
    // and 1, the result is the root of 2.25 + 16, about 4.27.
    const double dx = (end.x - start.x) * calibration, dy = (end.y - start.y) * calibrationY;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

float TLine::angle()
{
    // Ordering the ends from left to right gives the same angle whichever end was drawn first, and
    // keeps it between -90 and 90 degrees.
    const DoublePoint& left = start.x <= end.x ? start : end;
    const DoublePoint& right = start.x <= end.x ? end : start;
    const double dx = right.x - left.x, dy = right.y - left.y;
    // A line of no length also leaves here, with 90.
    if (dx == 0.0)
        return 90.0f;
    if (dy == 0.0)
        return 0.0f;
    if (dy == dx)
        return -45.0f;
    // The sign is reversed because y grows downwards: a line rising to the right, such as from (0,
    // 10) to (10, 0), reads as 45 degrees.
    float degrees = -std::atan2(float(dy), float(dx));
    radiansToDegrees(degrees);
    return degrees;
}

// --- drawing ---------------------------------------------------------------------------

void TLine::refreshScreenEnds()
{
    screenStart = start;
    screenEnd = end;
    modelToScreen(screenStart);
    modelToScreen(screenEnd);
}

// Needed after each change to the screen ends; otherwise the next draw would rebuild them from the
// old model ends and undo the drag.
void TLine::refreshModelEnds()
{
    start = screenStart;
    end = screenEnd;
    screenToModel(start);
    screenToModel(end);
}

void TLine::draw(QPainter* painter)
{
    if (!painter)
        return;
    refreshScreenEnds();
    drawLine(painter, QPointF(screenStart.x, screenStart.y), QPointF(screenEnd.x, screenEnd.y), width, colour);
    if (isSelected()) {
        fillRectColor(painter, endSquare(screenStart), kGreenColor);
        fillRectColor(painter, endSquare(screenEnd), kGreenColor);
    }
}

TArrow::TArrow(short x1, short y1, short x2, short y2, TObjectOwner* owner, const QRect* limits_)
    : TLine(x1, y1, x2, y2, owner, limits_)
{
    kind = kObjectKindArrow;
}

TArrow::~TArrow() = default;

void TArrow::draw(QPainter* painter)
{
    if (!painter)
        return;
    refreshScreenEnds();
    const QPointF tip(screenEnd.x, screenEnd.y);
    drawLine(painter, QPointF(screenStart.x, screenStart.y), tip, width, colour);
    // This length is in model units, so whether a head is drawn at all does not depend on the
    // zoom, while the head's size below is fixed in pixels.
    if (length() < 5.0f)
        return;
    const double dx = screenEnd.x - screenStart.x, dy = screenEnd.y - screenStart.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0) // a long arrow zoomed down to one pixel has no direction
        return;
    const double ux = dx / len, uy = dy / len;
    // For an arrow pointing right with its tip at (100, 50), back is (92, 50) and side is (0, 4),
    // so the strokes end at (92, 54) and (92, 46).
    const QPointF back(tip.x() - 8.0 * ux, tip.y() - 8.0 * uy);
    const QPointF side(-4.0 * uy, 4.0 * ux);
    // A selected arrow shows a green head in place of the line's green end squares.
    const ColorRGB& headColour = isSelected() ? kGreenColor : colour;
    drawLine(painter, tip, back + side, width, headColour);
    drawLine(painter, tip, back - side, width, headColour);
}

// --- hit tests -----------------------------------------------------------------------

bool TLine::grabHandle(const QPoint& p)
{
    // The start is tested first, so it wins where the two squares overlap on a short line. The
    // anchor becomes the opposite end, the one that stays fixed.
    if (pointInIntRect(p, endSquare(screenStart))) {
        grabbedHandle = kStartHandle;
        anchorPoint = screenEnd;
        return true;
    }
    if (pointInIntRect(p, endSquare(screenEnd))) {
        grabbedHandle = kEndHandle;
        anchorPoint = screenStart;
        return true;
    }
    return false;
}

bool TLine::contains(const QPoint& p)
{
    // Clearing the code first means that a miss leaves no drag armed from an earlier press.
    grabbedHandle = 0;
    if (grabHandle(p))
        return true;
    // Closer than 4 pixels to the line and inside the ends' box grown by 4;
    // a line of no length has no body.
    if (!isPointNearSegment(QPointF(p), screenStart, screenEnd))
        return false;
    grabbedHandle = 1;
    anchorPoint = DoublePoint{double(p.x()), double(p.y())};
    return true;
}

bool TLine::mousePress(QMouseEvent* event, int)
{
    // The hit test both decides the selection and arms the drag; a miss deselects. The press is
    // reported as not consumed even when it hits.
    if (event)
        setSelected(contains(event->position().toPoint()));
    return false;
}

// --- dragging --------------------------------------------------------------------------

bool TLine::mouseMove(QMouseEvent* event, int)
{
    if (grabbedHandle == 0 || !event)
        return false;
    // In an image window the limits follow the widget's present rectangle; elsewhere the earlier
    // ones stay in force.
    if (isImageWindow(window))
        limits = ownerRect(window);
    const QPoint mouse = event->position().toPoint();
    const double mx = mouse.x(), my = mouse.y();

    if (grabbedHandle == 1) {
        if (isSelected()) {
            const double dx = mx - anchorPoint.x, dy = my - anchorPoint.y;
            // Both ends must stay inside, or the whole step is dropped; moving one end alone would
            // change the line's length.
            if (inRect(limits, screenStart.x + dx, screenStart.y + dy) &&
                inRect(limits, screenEnd.x + dx, screenEnd.y + dy)) {
                screenStart.x += dx;
                screenStart.y += dy;
                screenEnd.x += dx;
                screenEnd.y += dy;
            }
            refreshModelEnds();
            // The anchor follows the mouse even after a dropped step, so that step is lost and not
            // made up later by a jump.
            anchorPoint = DoublePoint{mx, my};
            update();
        }
        return true;
    }

    // An end is dragged: the fixed end becomes the start.
    DoublePoint newEnd{mx, my};
    DoublePoint tested = newEnd;
    // With Shift and the anchor at (100, 100), a mouse at (140, 110) has slope 0.25 and gives the
    // horizontal end (140, 100). At (140, 130) the slope 0.75 gives the diagonal end (140, 140),
    // and at (110, 140) the slope 4 gives the vertical end (100, 140).
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        const double dx = mx - anchorPoint.x, dy = my - anchorPoint.y;
        const double g = dx == 0.0 ? 0.0 : std::fabs(dy / dx);
        if (dx != 0.0 && g < 0.5) {
            newEnd = DoublePoint{mx, anchorPoint.y};
        } else if (dx != 0.0 && g <= 1.5) {
            newEnd = DoublePoint{anchorPoint.x + dx, anchorPoint.y + (dy < 0 ? -std::fabs(dx) : std::fabs(dx))};
            // The diagonal takes its height from the width and can leave the limits while the
            // mouse is inside, so the built point is the one tested.
            tested = newEnd;
        } else {
            newEnd = DoublePoint{anchorPoint.x, my};
        }
    }
    if (!inRect(limits, tested.x, tested.y))
        return true;
    // Dragging the start thus swaps the ends. The grab code needs no change, since later moves
    // read the anchor point, which still holds the fixed end.
    screenStart = anchorPoint;
    screenEnd = newEnd;
    refreshModelEnds();
    return true;
}

void TLine::moveBy(short dx, short dy)
{
    const auto inside = [&](const DoublePoint& p) {
        // The limits apply to whole coordinates: 99.7 is cut to 99 and passes a right edge of 99.
        return inRect(limits, std::trunc(p.x + dx), std::trunc(p.y + dy));
    };
    if (!inside(start) || !inside(end))
        return;
    bounds.translate(dx, dy);
    start.x += dx;
    start.y += dy;
    end.x += dx;
    end.y += dy;
}

// --- read-out ----------------------------------------------------------------------------

void TLine::writeReadout(char* out, bool ruler)
{
    if (!out)
        return;
    // The text is emptied first, so an unknown unit code returns an empty string. The buffer must
    // hold at least 256 bytes.
    out[0] = '\0';
    const float pixels = length();
    const float calibrated = calibratedLength();
    const float degrees = angle();
    const int x1 = roundToInt(start.x), y1 = roundToInt(start.y);
    const int x2 = roundToInt(end.x), y2 = roundToInt(end.y);
    const char* format = nullptr;
    switch (unitCode) {
    case 0:
        format = ruler ? "Ruler=%.1f Angle=%.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d"
                       : "Line=%.1f \nAngle=%.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d";
        std::snprintf(out, 256, format, pixels, degrees, x1, y1, x2, y2);
        return;
    case 1:
    case 2:
        format = ruler ? "Ruler=%.1f%s (%.1fPx) \nAngle = %.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d"
                       : "Line=%.1f%s (%.1fPx) \nAngle=%.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d";
        break;
    case 3:
    case 4:
        format = ruler ? "Ruler=%.2f %s (%.1fPx) \nAngle = %.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d"
                       : "Line=%.2f %s (%.1fPx) \nAngle=%.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d";
        break;
    case 5:
        format = ruler ? "Ruler=%.2f %s(%.1fPx) \nAngle = %.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d"
                       : "Line=%.2f %s (%.1fPx) \nAngle=%.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d";
        break;
    default: return;
    }
    // The formats chosen above must all take these arguments in this order: length, unit, pixel
    // length, angle and four integers. Code 0 prints separately because it has no unit argument.
    std::snprintf(out, 256, format, calibrated, unitText(unitCode), pixels, degrees, x1, y1, x2, y2);
}

void TLine::getInfoText(char* out)
{
    writeReadout(out, false);
}

// --- ruler ---------------------------------------------------------------------------------

TRuler::TRuler(const QPoint& press, TObjectOwner* owner, const ColorRGB&, const QRect* limits_)
    : TLine(press, owner, kRedColor, limits_)
{
    kind = kObjectKindRuler;
}

void TRuler::getInfoText(char* out)
{
    writeReadout(out, true);
}

QString TRuler::lengthLabel()
{
    const float pixels = length();
    // Codes 1 and 2 print one decimal and the reciprocal units three. QString::asprintf reads %s
    // as UTF-8, the encoding unitText uses.
    if (unitCode >= 1 && unitCode <= 5)
        return QString::asprintf(unitCode <= 2 ? "%.1f %s" : "%.3f %s", static_cast<double>(calibratedLength()),
                                 unitText(unitCode));
    return QString::asprintf("%.1f Px", static_cast<double>(pixels));
}

void TRuler::draw(QPainter* painter)
{
    // The base draw comes first because it refreshes screenEnd, which places the label. A ruler
    // shorter than one model unit gets no label.
    TLine::draw(painter);
    if (!painter || length() < 1.0f)
        return;
    painter->save();
    painter->setPen(colour.toQColor());
    painter->drawText(QPointF(screenEnd.x + 6.0, screenEnd.y - 6.0), lengthLabel());
    painter->restore();
}
