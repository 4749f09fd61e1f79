#pragma once

// TLineTrace: the intensity-profile tool of images. A line drawn over an
// image whose pixels are averaged across an integration width and sampled
// along the line; the profile is shown in a graph window, which the first
// profile opens and every later edit of the line refreshes.

#include "model/annotations/line.h"

class TArray2D;
class TGraphWindow;
class TImage;

class TLineTrace : public TLine
{
public:
    // A red line at the press point on the image's window, not finished, with
    // the image's pixel size and unit code.
    TLineTrace(const QPoint& start, TImage* image, const QRect* limits);
    // Lets go of the graph window (which keeps its last curve).
    ~TLineTrace() override;

    // The line, and the graph cursor's markers on it.
    void draw(QPainter* painter) override;
    // Moves only when both ends stay on the image; then a new profile.
    void moveBy(short dx, short dy) override;
    // Asks for the integration width.
    bool mouseDoubleClick(QMouseEvent* event, int tool) override;
    // Drags as a line does, then a new profile.
    bool mouseMove(QMouseEvent* event, int tool) override;
    // No other menu opens over a trace.
    bool contextMenu(QContextMenuEvent* event) override;
    void getInfoText(char* out) override;

    // Samples the image along the trace and hands the profile to its graph
    // window (opening one when it has none). Nothing before the trace is
    // finished, or for a trace of no extent.
    virtual void computeProfile();
    // The calibrated distance between two samples of the profile: one pixel
    // along the trace, each axis with its own pixel size.
    float sampleSpacing() const;
    // Ends the drag of a new trace: false (the caller drops it) for a trace
    // of 4 screen pixels or less.
    bool finishTrace();
    bool editWidth();
    // The graph cursor (a; b -1) or a graph ruler (a, b), in samples.
    void showGraphMarker(float a, float b);
    void hideGraphMarker();

    TArray2D* profile = nullptr; // owned; width N samples, row 0 the index, row 1 the value
    TImage* image = nullptr;     // not owned
    bool markerShown = false;
    bool secondMarkerShown = false;
    float markerPosition = 0.0f;
    float secondMarkerPosition = 0.0f;
    float profileMin = 0.0f;
    float profileMax = 0.0f;
    TGraphWindow* graphWindow = nullptr; // not owned

private:
    // The ends ordered by x (swapped whole).
    void orderEnds();
    void repaintImageWindow();
};
