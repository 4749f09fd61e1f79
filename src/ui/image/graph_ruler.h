#pragma once

// The graph ruler: a horizontal arrow between two x positions of a graph
// window, labelled with its length in pixels or calibrated units. It lives
// in the window's display list; on a line trace's graph both ends show as
// markers on the trace.

#include "core/color.h"
#include "core/object.h"

#include <QString>
#include <cstdint>

class TGraphWindow;
class TImage;

class TGraphRuler : public TObject
{
public:
    // Both ends at the press point, the end handle grabbed.
    TGraphRuler(const QPoint& press, TGraphWindow* window, const ColorRGB* colour);
    ~TGraphRuler() override;

    void draw(QPainter* painter) override;
    // Moves the whole ruler by dx pixels, kept within the data.
    void moveBy(short dx, short dy) override;
    bool contains(const QPoint& point) override;
    bool mousePress(QMouseEvent* event, int tool) override;
    bool mouseMove(QMouseEvent* event, int tool) override;
    void setSelected(bool selected) override;
    bool grabHandle(const QPoint& point) override;
    void getInfoText(char* out) override;

    // The length between the ends snapped to the current curve, in graph units.
    double snappedLength() const;
    // The label drawn over the ruler ("20 Px", "2.000 nm (20.0 Px)", ...).
    // Pixel size, unit and whole-number readout follow the graph's current
    // source (a line trace's graph changes them at every edit of the trace).
    QString lengthLabel();

    double startX = 0.0, endX = 0.0;
    double rulerY = 0.0;
    bool integerReadout = false;
    float grabX = 0.0f;
    ColorRGB color = kRedColor;
    std::int32_t unitCode = 0;
    float pixelSize = 1.0f;
    TGraphWindow* graphWindow = nullptr;
    TImage* image = nullptr;

private:
    // Screen x of both ends and y of the ruler line.
    void screenPoints(double& sx, double& ex, double& ry) const;
    void moveMarkers();
    void followSource();
    // The x of the current curve's sample nearest a graph x (beyond the
    // curve, the x itself).
    double snapped(double x) const;
};
