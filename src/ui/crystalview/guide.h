#pragma once

// Guide lines of slab views: dashed horizontal or vertical lines that the
// user drags out of two hatched strips along the top and the left edge of
// the view, and a pair of solid lines crossing at the view's centre. A guide
// keeps its place in model coordinates and converts through its view.

#include "core/object.h"

#include <cstdint>

class QPainter;

class TGuide : public TObject
{
public:
    enum Orientation : std::int32_t { kHorizontal = 0, kVertical = 1 };

    // A guide through the screen point (x, y) of the area, spanning the area.
    TGuide(TObjectOwner* area, float x, float y, int orientation);
    ~TGuide() override;

    // A dashed line across the window at the guide's model position.
    void draw(QPainter* painter) override;
    // Within a band 8 pixels thick around the line, edges included.
    bool contains(const QPoint& point) override;
    // Selects the guide when the press lies on its line; always consumed.
    bool mousePress(QMouseEvent* event, int tool) override;
    // Follows the mouse inside the window; outside it the guide jumps to the
    // window's top or left edge and the move is not consumed.
    bool mouseMove(QMouseEvent* event, int tool) override;

    std::int32_t orientation = kHorizontal;
    float modelX = 0.0f; // a vertical guide's position
    float modelY = 0.0f; // a horizontal guide's position

protected:
    // The guide's line from its model position and the window's size.
    void placeInWindow();
};

// A guide drawn as a solid line.
class TBoldGuide : public TGuide
{
public:
    TBoldGuide(TObjectOwner* area, float x, float y, int orientation);

    void draw(QPainter* painter) override;
};

// One of the two hatched strips out of which guides are dragged: edge 0 runs
// along the top of the area, edge 1 along its left side.
class TCreateGuideControl : public TObject
{
public:
    TCreateGuideControl(int edge, TObjectOwner* area);
    ~TCreateGuideControl() override;

    void draw(QPainter* painter) override;

    std::int32_t edge = 0;

private:
    void placeInWindow();
};

// The two solid guides crossing at the model point that lay at the area's
// centre when the pair was made.
struct TBoldGuidePair {
    explicit TBoldGuidePair(TObjectOwner* area);
    ~TBoldGuidePair();
    TBoldGuidePair(const TBoldGuidePair&) = delete;
    TBoldGuidePair& operator=(const TBoldGuidePair&) = delete;

    void draw(QPainter* painter);

    TObjectOwner* area = nullptr;
    TBoldGuide* horizontal = nullptr; // owned
    TBoldGuide* vertical = nullptr;   // owned
    double xOffset = 0.0;
    double yOffset = 0.0;
};
