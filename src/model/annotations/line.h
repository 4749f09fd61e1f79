#pragma once

// Straight annotations between two end points: the plain line, the ruler
// (red, with its own read-out) and the arrow (a line with a head at its end
// point). The ends live in model coordinates and are converted to the
// owner's screen at every draw; hit tests and mouse drags work on the screen
// copy.

#include "core/color.h"
#include "core/object.h"

#include <QRect>
#include <QString>
#include <cstdint>

class TLine : public TObject
{
public:
    // A line being drawn: both ends at the press point (screen coordinates),
    // the end handle grabbed so that the end follows the mouse. The limits
    // are the given rectangle, else the owner widget's rectangle, else the
    // full 16-bit range.
    TLine(const QPoint& press, TObjectOwner* owner, const ColorRGB& colour, const QRect* limits = nullptr);
    // A finished black line between two model points (selected when its ends
    // differ).
    TLine(short x1, short y1, short x2, short y2, TObjectOwner* owner, const QRect* limits = nullptr);
    ~TLine() override;

    // Euclidean length in model units, single precision.
    virtual float length() const;
    // Direction in degrees from the left end to the right end, between -90
    // and 90; a line rising to the right on the screen is positive.
    virtual float angle();

    void draw(QPainter* painter) override;
    // Both ends move by (dx, dy) model units when both stay inside the limits.
    void moveBy(short dx, short dy) override;
    // An end square (grabHandle), else the body within 4 pixels.
    bool contains(const QPoint& point) override;
    // Selects the line exactly when the press hits it; never consumed.
    bool mousePress(QMouseEvent* event, int tool) override;
    bool mouseMove(QMouseEvent* event, int tool) override;
    void logInfo() override {}
    // The 8-pixel squares around the screen ends, the start square first.
    bool grabHandle(const QPoint& point) override;
    void getInfoText(char* out) override;
    // A plain line (kind 'line') with this one's ends, width, colour and
    // calibration, on no window.
    TObject* clone() override;

    DoublePoint start;
    DoublePoint end;
    float width = 1.0f;
    ColorRGB colour;
    std::int32_t unitCode = 0;  // 0 pixels, 1 angstrom, 2 nm, 3 1/pixel, 4 1/angstrom, 5 1/nm
    float calibration = 1.0f;  // calibrated units per model unit along x
    float calibrationY = 1.0f; // and along y
    // The length in calibrated units, each axis with its own pixel size.
    float calibratedLength() const;
    DoublePoint anchorPoint;   // screen: the fixed end of an end drag, or the last mouse point of a move
    DoublePoint screenStart;
    DoublePoint screenEnd;
    QRect limits;

protected:
    TLine(const TLine& other);
    // The read-out with the line's own wording ("Line=" or "Ruler=").
    void writeReadout(char* out, bool ruler);
    // The screen ends from the model ends.
    void refreshScreenEnds();
    // The model ends from the screen ends.
    void refreshModelEnds();
};

class TRuler : public TLine
{
public:
    // A ruler being drawn; always red, whatever colour is passed.
    TRuler(const QPoint& press, TObjectOwner* owner, const ColorRGB& colour, const QRect* limits = nullptr);

    void getInfoText(char* out) override;
    // The line with its length written beside its end, in the calibrated
    // unit when it has one.
    void draw(QPainter* painter) override;
    // "12.5 nm" or "48.0 Px": the length the ruler shows.
    QString lengthLabel();
};

class TArrow : public TLine
{
public:
    TArrow(short x1, short y1, short x2, short y2, TObjectOwner* owner, const QRect* limits = nullptr);
    ~TArrow() override;

    // The shaft, and a head at the end point when the arrow is 5 model units
    // or longer.
    void draw(QPainter* painter) override;
};
