#pragma once

// TGraphWindow: the document window that plots curves: the rows of an image
// one row high or shown as curves, x-y pairs, and the intensity profile of a
// line trace. Every curve has its own style; the window keeps the shown axis
// limits for zooming and panning, offers a graph cursor with a read-out and
// graph rulers, and its commands transform, copy, paste, merge and save the
// data. Its style dialog is TGraphOptionsWindow.
//
// The plot is drawn in a view widget below the menu bar; sizes and mouse
// positions below are those of that view.

#include "ui/frame/window.h"
#include "core/geometry.h"
#include "model/image/plot.h"
#include "ui/image/window_tag.h"
#include "ui/image/window_view.h"

#include <QString>
#include <cstdint>
#include <vector>

class TArray2D;
class TGraphCursor;
class TGraphOptionsWindow;
class TImage;
class TLineTrace;

class TGraphWindow : public TWindow, public TTaggedWindow, public TViewWindow
{
    Q_OBJECT

public:
    // The curves of an image (which the window then owns); shows itself.
    TGraphWindow(TImage* image, QWidget* parent);
    // The profile of a line trace; shows itself.
    TGraphWindow(TLineTrace* trace, QWidget* parent);
    // An empty window: one filled style, no data.
    explicit TGraphWindow(QWidget* parent = nullptr);
    ~TGraphWindow() override;

    // Takes the trace's new profile as the one curve.
    virtual void setLineTrace(TLineTrace* trace);
    // Refills the curves from the source image's pixels as they are now
    // (rebuilding them when its size changed).
    void reloadFromImage(bool refit);
    void paintContents(QPainter* painter);
    // The view less a tenth of its size on every side.
    IntRect plotArea() const;
    void screenToGraph(double x, double y, double* gx, double* gy) const;
    void graphToScreen(double gx, double gy, double* sx, double* sy) const;
    // The current curve's point nearest in x to a screen position; beyond the
    // curve the unsnapped x and y 0.
    void screenToData(double x, double y, double* dataX, double* dataY) const;
    // The curve with the data point nearest to a screen point.
    int nearestCurve(const double point[2]) const;
    // Mirrors graph positions onto the line trace (y -1: the cursor).
    void showTraceMarker(float x, float y);
    // Reserves a tag; the image keeps the number it asked for.
    void allocateWindowTag(short requested);
    // The limits from the data extents: 5 % margins in y, none in x.
    void fitRanges(float extraX);
    // Merges the rows of a pasted image as further curves; returns the new
    // source image.
    TImage* mergeGraph(const TImage* pasted);
    // The curves as text; false (reported) when the file cannot be written.
    bool writeText(const QString& path);
    // The extents of the data and the x row or y row of a curve (real parts).
    float storeValue(int row, int column) const;
    void deleteCursor();
    // Refills the style dialog when it is open.
    void refreshStyleDialog();

    bool canClose() override;
    void resetView() override;
    void connectActions() override;
    QWidget* ownerWidget() override;
    void repaintView() override;

    int viewWidth() const;
    int viewHeight() const;

    // Tool operations.
    virtual void pointerPress(QMouseEvent* event);
    virtual void handPress(QMouseEvent* event);
    virtual void rulerPress(QMouseEvent* event);
    virtual void pointerMove(QMouseEvent* event);
    virtual void zoomMove(QMouseEvent* event);
    virtual void selectionMove(QMouseEvent* event);
    virtual void handMove(QMouseEvent* event);
    virtual void rulerMove(QMouseEvent* event);

    // --- data -----------------------------------------------------------------------
    std::vector<CurveStyle> curveStyles;
    TGraphOptionsWindow* styleDialog = nullptr; // owned
    // Width columns and 2N rows: row i the x values of curve i, row N + i its y values.
    TArray2D* curveStore = nullptr; // owned
    TImage* sourceImage = nullptr;  // owned (a stack or volume member: with its owner)
    std::vector<ColorRGB> curveColors;
    float dataMaxX = 0.0f, dataMinX = 0.0f, dataMaxY = 0.0f, dataMinY = 0.0f;
    QString xUnitLabel, yUnitLabel; // axis captions; empty: none
    float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;
    std::int32_t currentCurve = 0;
    std::int32_t curveCount = 0;
    std::vector<std::int32_t> pointCounts;
    TLineTrace* lineTrace = nullptr; // not owned
    TGraphCursor* cursor = nullptr;  // owned
    std::int32_t handMode = 0;       // 0 none, 1 pan, 2 stretch x, 3 stretch y
    QWidget* view = nullptr;
    bool rightButtonDown = false;

public slots:
    void doCommandPaste() override;
    void doCommandCopy() override;
    void doCommandSave() override;
    void doCommandSaveAs() override;
    void on_actionFileMenuAboutToShow() override;
    void doFFT();
    void doInverseFFT();
    void doInvert();
    void doPowerSpectrum();

protected:
    // These receive the view's events, in view coordinates.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void paintView(QPainter* painter) override;
    void viewResized(int width, int height) override;

private:
    void initWindow();
    // Curve count, store, styles, colours and counts for the source image.
    void buildCurvesFromImage();
    // The store rows and the data extents from the source image.
    void fillFromImage();
    // The colour of each curve: the default colour, the hue advancing by 1/N.
    void spreadColours();
    // An image holding a profile row, calibrated like the trace.
    TImage* profileImage(const TLineTrace* trace) const;
    void profileExtents();
    // Places and titles the window for a curve of count points, then shows it.
    void placeAndShow(int count, const QString& name);
    // The limits zoom by the factor about a graph point.
    void zoomAbout(double gx, double gy, double factor);
    bool insidePlot(const QPoint& p) const;
    void showNewImage(TImage* image);
};
