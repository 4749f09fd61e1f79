// What a graph window does on user input: menu commands (copy, paste with
// merging, save as text, transforms), the context menu with the style
// dialog, keys, the mouse with each tool, the wheel and the double click.

#include "ui/image/graph_window.h"

#include "model/annotations/line_trace.h"
#include "model/annotations/selection.h"
#include "ui/frame/log_window.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "core/user_files.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "model/image/array2d.h"
#include "model/image/checked_output.h"
#include "ui/image/graph_cursor.h"
#include "ui/image/graph_options_window.h"
#include "ui/image/graph_ruler.h"
#include "model/image/image.h"
#include "model/image/image_transforms.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

namespace {

// Gates the merge in doCommandPaste: with Alt held, an image of one of these three kinds joins
// this graph, while an image of another kind opens as a copy in its own window.
bool isCurveKind(int kind)
{
    return kind == kDisplayRealCurve || kind == kDisplayOtherCurve || kind == kDisplayComplexCurve;
}

// The click zoom factor of the modifiers: 1.1, Shift 2, Alt 1/1.1, both 0.5.
double clickFactor(bool shift, bool alt)
{
    // zoomAbout divides the distances to the limits by this factor, so a value above 1 narrows the
    // limits and one below 1 widens them. Alt alone undoes a plain click, and Alt with Shift
    // undoes a Shift click.
    if (alt)
        return shift ? 0.5 : static_cast<double>(1.0f / 1.1f);
    return shift ? 2.0 : 1.1;
}

} // namespace

// --- menus ----------------------------------------------------------------------------------

void TGraphWindow::connectActions()
{
    TWindow::connectActions();
    // Each window carries its own transform entries (the Image menu), so a
    // command transforms this window's curves and no other graph's.
    const struct {
        const char* name;
        void (TGraphWindow::*slot)();
    } transforms[] = {{"actionInvert", &TGraphWindow::doInvert},
                      {"actionPower_Spectrum", &TGraphWindow::doPowerSpectrum},
                      {"actionFFT", &TGraphWindow::doFFT},
                      {"actionIFFT", &TGraphWindow::doInverseFFT}};
    // An entry that findAction does not find is skipped, so the table may name actions that a
    // window's menus lack.
    for (const auto& t : transforms)
        if (QAction* action = findAction(t.name))
            connect(action, &QAction::triggered, this, t.slot);
    // The states are worked out each time the menu opens, because a window can gain or replace its
    // source image during its life.
    if (QMenu* menu = findMenu("menuImage"))
        connect(menu, &QMenu::aboutToShow, this, [this] {
            for (const char* name : {"actionFFT", "actionIFFT", "actionInvert", "actionPower_Spectrum"})
                setActionState(name, sourceImage != nullptr);
        });
}

void TGraphWindow::on_actionFileMenuAboutToShow()
{
    // The base handler runs first, so that the enabling below has the last word on the two save
    // entries.
    TWindow::on_actionFileMenuAboutToShow();
    for (const char* name : {"actionSave", "actionSave_As"})
        if (auto* action = findChild<QAction*>(QString::fromLatin1(name)))
            action->setEnabled(true);
}

// --- copy, save, paste --------------------------------------------------------------------

// Paste brings back the image the graph was taken from; the system
// clipboard gets the graph as drawn, as every window's Copy gives its picture.
void TGraphWindow::doCommandCopy()
{
    // Without a source image, as for the profile of a trace, there is nothing to paste back as an
    // image, and the base class does the copying.
    if (!sourceImage) {
        TWindow::doCommandCopy();
        return;
    }
    // A clone goes to the clipboard because this window may delete its source image later, for
    // instance when mergeGraph replaces it. The name is set on the clone separately.
    TObject* copy = sourceImage->clone();
    static_cast<TImage*>(copy)->name = sourceImage->name;
    putObjectOnClipboard(copy);
    copyImageToSystemClipboard(windowPicture());
    updateSystemClipboard(true);
}

// Builds the whole text in memory, one block per curve below the other, and then writes it in one
// go. Two curves in a store three columns wide give two blocks of a header and three lines, eight
// lines in all. Without a store the text stays empty and an empty file is written.
bool TGraphWindow::writeText(const QString& path)
{
    QByteArray text;
    if (curveStore) {
        // Each curve's columns named for what they hold: the position along
        // the x axis (the distance along a line trace) and the value there,
        // each with its unit where the axes have one.
        const auto withUnit = [](const char* name, const QString& unit) {
            // A unit of "nm" turns "Position" into "Position (nm)"; an empty unit leaves the bare
            // name without brackets.
            return unit.isEmpty() ? QString::fromLatin1(name) : QStringLiteral("%1 (%2)").arg(name, unit);
        };
        const QByteArray header = (withUnit(lineTrace ? "Distance" : "Position", xUnitLabel) + '\t' +
                                   withUnit("Value", yUnitLabel) + '\n')
                                      .toUtf8();
        // Each value with the digits it needs to read back as the same float.
        for (int i = 0; i < curveCount; ++i) {
            text += header;
            for (int k = 0; k < curveStore->width; ++k) {
                text += shortestNumberText(storeValue(i, k)).c_str();
                text += '\t';
                // The y row of curve i lies curveCount rows below its x row. Mind the argument
                // order: storeValue takes the row first, pixelAt the column first.
                text += shortestNumberText(storeValue(curveCount + i, k)).c_str();
                text += '\n';
            }
        }
    }
    // Written beside the target and put in its place only when whole.
    CheckedOutput out(path);
    out.write(text.constData(), text.size());
    // Only the result of commit decides success. The failure is reported here, so a caller such as
    // doCommandSave can ignore the return value without hiding it from the user.
    const bool ok = out.commit();
    if (!ok)
        showMessage(unableToSaveText(path));
    return ok;
}

void TGraphWindow::doCommandSave()
{
    // The home directory stands in until a folder has been stored under this key.
    const QString folder = QSettings().value("structurefile/opendirectory", QDir::homePath()).toString();
    // Written under the name chosen, after the question when that file exists.
    const std::optional<QString> path =
        askSaveTarget(tr("Save Graph Data as Text File:"), folder + "/graph_data.txt", tr("Text (*.txt)"),
                      [](const QString& chosen) {
                          return acceptedSaveTarget(chosen, {QStringLiteral("txt")}, QStringLiteral("the graph data"),
                                                    QStringLiteral("text (.txt) files"));
                      });
    // No path comes back when no target was settled on, and then nothing is written.
    if (path)
        writeText(*path);
}

void TGraphWindow::doCommandSaveAs()
{
    // Save asks for a name every time and the window remembers no path, so both commands can share
    // one course.
    doCommandSave();
}

void TGraphWindow::doCommandPaste()
{
    // Paste reads the program's own object clipboard, not the system one, and takes just its first
    // entry.
    TObject* object = gObjectClipboard->objects->objectAtIndex(0);
    if (!object)
        return;
    switch (object->typeTag()) {
    case kObjectKindImage: {
        auto* pasted = static_cast<TImage*>(object);
        // Both conditions are needed for a merge. Without Alt a curve image opens in a window of
        // its own, like the other images.
        if (isAltDown() && isCurveKind(pasted->displayKind)) {
            if (lineTrace) {
                logLine("Cannot Paste Graph into an active line trace");
                return;
            }
            // All curves share one x axis, so a real-space image is not merged with one that is
            // not, in either direction. The command then ends without opening a window.
            if (!sourceImage || pasted->isRealSpace != sourceImage->isRealSpace)
                return;
            mergeGraph(pasted);
            return;
        }
        // The paste works on a copy, so the clipboard keeps its object and the same image can be
        // pasted again.
        auto* copy = new TImage(*pasted, nullptr);
        copy->setTitle(copyTitle(pasted->name));
        copy->showInWindow(nullptr, nullptr);
        return;
    }
    case kObjectKindCrystal: openCrystalWindow(new TCrystal(*static_cast<TCrystal*>(object))); return;
    default: return; // cross-sections and interfaces open from their own windows
    }
}

TImage* TGraphWindow::mergeGraph(const TImage* pasted)
{
    // Every refusal returns the present source image and comes before the first change, so the
    // graph is left as it was. A caller that must know whether a merge took place has to compare
    // the pointer with the earlier one, since a non-null result does not tell.
    if (!pasted || !pasted->store || !sourceImage || !sourceImage->store || !curveStore)
        return sourceImage;
    const TArray2D& P = *pasted->store;
    const int W = curveStore->width, n = curveCount;
    const int pw = P.width, ph = P.height;
    // The merged graph is as wide as the wider of the two and has the rows of both. A store 100
    // wide with 2 curves and a pasted image of 150 by 3 give W2 = 150 and N2 = 5, hence an image
    // of 150 by 5 and a store of 150 by 10.
    const int W2 = std::max(W, pw), N2 = n + ph;
    if (W2 > 32767 || N2 > 32767)
        return sourceImage; // an image side is 16-bit

    // The first n counts survive the resize, and the array is kept at eight entries or more even
    // for fewer curves.
    pointCounts.resize(std::max(N2, 8));
    for (int j = 0; j < ph; ++j)
        pointCounts[n + j] = pw;

    // Colours: old curves keep theirs; new ones start from the first curve's
    // colour, the hue advancing by 1/N' over all curves.
    const QColor base = curveStyles[0].color.toQColor();
    float hue = 0, saturation = 0, value = 0;
    base.getHsvF(&hue, &saturation, &value);
    QColor current = base;
    // Taken by value, because the resize below may move the vector's contents and would leave a
    // reference dangling.
    const CurveStyle first = curveStyles[0];
    curveStyles.resize(N2);
    curveColors.resize(N2);
    // The hue advances for the old curves too, although they are not recoloured. With n = 2, N2 =
    // 5 and a starting hue of 0, curve 2 gets the base colour itself, curve 3 hue 0.6 and curve 4
    // hue 0.8. The colour is used before it is advanced, which is why the first new curve matches
    // the first curve.
    for (int i = 0; i < N2; ++i) {
        if (i >= n) {
            ColorRGB colour;
            toColorRGB(current, colour);
            curveStyles[i] = first;
            curveStyles[i].color = colour;
            curveColors[i] = colour;
        }
        hue += 1.0f / static_cast<float>(N2);
        // The hue is a fraction of a full turn, so it wraps round past 1.
        if (hue > 1.0f)
            hue -= 1.0f;
        if (i >= n)
            current.setHsvF(std::min(hue, 1.0f), saturation, value, 1.0f);
    }

    // The new source image: the old rows, then the pasted rows.
    const TArray2D& old = *sourceImage->store;
    // The old image alone decides the pixel type of the merged one; the pasted rows are converted
    // to it by copyRow.
    const bool complex = old.isComplex;
    auto* merged = new TImage(W2, N2, nullptr, 90.0f, complex ? kPixelComplexFloat : kPixelFloat);
    merged->pixelSizeX = merged->pixelSizeY = sourceImage->pixelSizeX;
    merged->calibratedWidth = W2 * merged->pixelSizeX;
    merged->calibratedHeight = N2 * merged->pixelSizeY;
    merged->setDisplayKind(sourceImage->displayKind);
    merged->xOrigin = sourceImage->xOrigin;
    merged->unitCode = sourceImage->unitCode;
    std::memcpy(merged->unitX, sourceImage->unitX, sizeof merged->unitX);
    std::memcpy(merged->unitY, sourceImage->unitY, sizeof merged->unitY);
    const std::size_t valueSize = complex ? 2 : 1;
    // Converts while copying. A real row going into a complex image gets imaginary parts of zero,
    // and a complex row going into a real image keeps its real parts only. The n inside is the
    // number of columns to copy and hides the curve count of the same name.
    auto copyRow = [&](const TArray2D& from, int fromRow, int toRow) {
        const std::size_t fromSize = from.isComplex ? 2 : 1;
        const int n = std::min(from.width, W2);
        for (int k = 0; k < n && fromRow < from.height; ++k) {
            const float* src = from.pixelAt(k, fromRow);
            float* dst = merged->store->pixelAt(k, toRow);
            dst[0] = src[0];
            if (valueSize == 2)
                dst[1] = fromSize == 2 ? src[1] : 0.0f;
        }
    };
    // Bounded by the old image's height as well, since curveCount need not equal its number of
    // rows.
    for (int r = 0; r < std::min(old.height, n); ++r)
        copyRow(old, r, r);
    for (int j = 0; j < ph; ++j)
        copyRow(P, j, n + j);
    // The rows were written straight into the store, so the statistics are cleared and worked out
    // from the finished pixels.
    merged->store->resetStatistics();
    merged->computeStatistics();
    // These three values are still needed further down and must be read before the old image is
    // deleted.
    const float p = sourceImage->pixelSizeX;
    const int kindOfDisplay = sourceImage->displayKind;
    const QString name = sourceImage->name;
    // The old image's link to this window is cut first, so that deleting the image finds no window
    // to act on.
    if (sourceImage->window == this)
        sourceImage->window = nullptr;
    // From here on the reference old is dead. The pasted image must be a different object from the
    // source image, because its pixels are read again below; doCommandCopy ensures this for a
    // copied graph by putting a clone on the clipboard.
    delete sourceImage;
    sourceImage = merged;
    merged->setWindow(this);
    merged->name = name;

    // The store: the old curves, then the new ones.
    auto* store = new TArray2D(W2, 2 * N2, 1, nullptr);
    // Copies out of the old store, which must therefore live until the loop ends. The x rows keep
    // their numbers while the y rows move down: with n = 2 and N2 = 5, the y values of curve 1 go
    // from row 3 to row 6.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < W; ++k) {
            *store->pixelAt(k, i) = storeValue(i, k);
            *store->pixelAt(k, N2 + i) = storeValue(n + i, k);
        }
    delete curveStore;
    curveStore = store;
    // Set only once the new store is in place, so that the count and the row layout change
    // together.
    curveCount = N2;

    for (int j = 0; j < ph; ++j) {
        float* xs = store->pixelAt(0, n + j);
        float* ys = store->pixelAt(0, N2 + n + j);
        // The kind of the old source image decides, not that of the pasted one. In this case each
        // complex pixel is a point, its real part x and its imaginary part y, and the x extents
        // have to grow with it.
        const bool xyFromData = P.isComplex && (kindOfDisplay == kDisplayRealCurve || kindOfDisplay == kDisplayOtherCurve);
        for (int k = 0; k < W2; ++k) {
            if (xyFromData) {
                if (k < pw) {
                    const float* z = P.pixelAt(k, j);
                    xs[k] = z[0];
                    ys[k] = z[1];
                    dataMinX = std::min(dataMinX, xs[k]);
                    dataMaxX = std::max(dataMaxX, xs[k]);
                }
            } else if (P.isComplex) {
                // Otherwise a complex pixel is plotted by its magnitude at evenly spaced
                // positions, so the pixel (3, 4) gives y = 5. The spacing p is that of the old
                // source image, here and in the branches below.
                xs[k] = k * p;
                if (k < pw) {
                    const float* z = P.pixelAt(k, j);
                    ys[k] = std::sqrt(z[0] * z[0] + z[1] * z[1]);
                }
            } else if (pasted->isRealSpace) {
                // Positions start at the pasted image's own origin but advance by the old image's
                // pixel size. The sum is formed in double and rounded to float once.
                xs[k] = static_cast<float>(pasted->xOrigin + static_cast<double>(k) * p);
                if (k < pw)
                    ys[k] = *P.realPixelAt(k, j);
            } else {
                // Outside real space the zero of the axis lies at column W2 / 2. With W2 = 8 and p
                // = 0.5, column 0 is at -2, column 4 at 0 and column 7 at 1.5.
                xs[k] = (k - W2 / 2) * p;
                const int column = k - W2 / 2;
                if (k < pw && column < pw && column >= -pw)
                    ys[k] = *P.realPixelAt(column, j);
            }
            // Columns past the pasted width hold no data of this curve and must not widen the y
            // extents.
            if (k < pw) {
                dataMinY = std::min(dataMinY, ys[k]);
                dataMaxY = std::max(dataMaxY, ys[k]);
            }
        }
    }
    // Comes after the loop because the limits are derived from the extents just widened.
    fitRanges(0.0f);
    refreshStyleDialog();
    update();
    return sourceImage;
}

// --- transforms -----------------------------------------------------------------------------

void TGraphWindow::showNewImage(TImage* image)
{
    // A null image is passed over, so a transform that gives no result opens no window.
    if (image)
        image->showInWindow(nullptr, nullptr);
}

void TGraphWindow::doFFT()
{
    // Only the part of a selection inside the image is transformed; none, nothing.
    if (sourceImage)
        showNewImage(fourierTransformOf(*sourceImage, selection));
}

// Takes the whole source image, as do the two commands below; only doFFT hands over the selection.
// The result opens as a new image and this window's curves stay as they are.
void TGraphWindow::doInverseFFT()
{
    if (sourceImage)
        showNewImage(inverseFourierTransformOf(*sourceImage));
}

void TGraphWindow::doInvert()
{
    if (sourceImage)
        showNewImage(inverseOf(*sourceImage));
}

void TGraphWindow::doPowerSpectrum()
{
    if (sourceImage)
        showNewImage(powerSpectrumOf(*sourceImage));
}

// Sets the limits to the bare data extents, without the margins that fitRanges adds after a double
// click with the zoom tool.
void TGraphWindow::resetView()
{
    scale = 1.0;
    originX = originY = 0.0;
    xMin = dataMinX;
    xMax = dataMaxX;
    yMin = dataMinY;
    yMax = dataMaxY;
    refreshStyleDialog();
    update();
}

// --- mouse ------------------------------------------------------------------------------------

void TGraphWindow::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // A false result means the press is not for the tools, and neither the tool nor the last
    // position is touched.
    if (!beginViewPress(this, event, viewWidth(), viewHeight(), rightButtonDown))
        return;
    const QPoint p = event->position().toPoint();
    switch (currentTool()) {
    case kPointerTool: pointerPress(event); break;
    // The zoom box goes into the display list, where zoomMove and the release look it up by type.
    // The rectangle selection lives in its own member instead, so the two do not get in each
    // other's way.
    case kZoomTool:
        if (insidePlot(p))
            addObject(new TSelection(p, this));
        break;
    case kRectSelectionTool:
        if (insidePlot(p)) {
            deleteCursor();
            if (!selection) {
                selection = new TSelection(p, this);
            } else if (!selection->contains(p)) {
                // A press inside the existing selection keeps it for the moves that follow; a
                // press elsewhere in the plot replaces it.
                delete selection;
                selection = new TSelection(p, this);
            }
            update();
        }
        break;
    case kRulerTool: rulerPress(event); break;
    // The unit cell tool has no use of its own on a graph and acts as the hand, here and in
    // mouseMoveEvent.
    case kUnitCellTool:
    case kHandTool: handPress(event); break;
    default: break;
    }
    // The first hand step is measured from this position.
    lastMousePosition = mousePosition;
}

// Tries three things in turn: with Alt, picking the nearest curve; then an object under the
// pointer; then the graph cursor. Curves of kind kDisplayOtherCurve get no cursor in any of them.
void TGraphWindow::pointerPress(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const int kindOfDisplay = sourceImage ? sourceImage->displayKind : kDisplayRealCurve;
    if (isAltDown()) {
        const double point[2] = {double(p.x()), double(p.y())};
        currentCurve = nearestCurve(point);
        // An open style dialog follows the picked curve; a dialog made later starts from
        // currentCurve in contextMenuEvent.
        if (styleDialog) {
            styleDialog->curveIndex = currentCurve;
            styleDialog->updateControls();
        }
        if (kindOfDisplay != kDisplayOtherCurve) {
            deleteCursor();
            cursor = new TGraphCursor(this, p, plotArea(), static_cast<short>(curveStore ? curveStore->width : 0),
                                      xMin, xMax, 1.0f, xUnitLabel, yUnitLabel);
        }
        update();
        return;
    }
    TObject* hit = nullptr;
    // The selected object wins over others lying at the same point. currentObject is read only
    // after findSelectedObject has succeeded, so the order of the two tests matters.
    if (findSelectedObject() && currentObject->contains(p))
        hit = currentObject;
    else if (displayList)
        hit = displayList->objectAt(p);
    if (hit) {
        // The cursor goes when an object is grabbed, since pointerMove gives the drag to the
        // selected object.
        if (cursor) {
            deleteCursor();
            update();
        }
        // Clearing the selection first leaves the hit object as the only one selected.
        deselectAllObjects();
        hit->setSelected(true);
        currentObject = hit;
        hit->grabHandle(p);
    } else {
        deselectAllObjects();
        update();
        if (kindOfDisplay == kDisplayOtherCurve) {
            update();
            return;
        }
        if (insidePlot(p)) {
            if (lineTrace)
                lineTrace->hideGraphMarker();
            // A press on the cursor's grab rectangle keeps the cursor so that it can be dragged;
            // elsewhere in the plot it is replaced by one at the pointer.
            const bool onCursor = cursor && p.x() >= cursor->grabRect.left && p.x() <= cursor->grabRect.right &&
                                  p.y() >= cursor->grabRect.top && p.y() <= cursor->grabRect.bottom;
            if (!onCursor) {
                deleteCursor();
                cursor = new TGraphCursor(this, p, plotArea(), static_cast<short>(curveStore ? curveStore->width : 0),
                                          xMin, xMax, 1.0f, xUnitLabel, yUnitLabel);
            }
        } else {
            deleteCursor();
        }
    }
    update();
}

void TGraphWindow::rulerPress(QMouseEvent* event)
{
    deselectAllObjects();
    addObject(new TGraphRuler(event->position().toPoint(), this, &kRedColor));
    update();
}

// Chooses what the drag will do from where it starts. In a view of 1000 by 500 the plot spans x
// 100 to 900 and y 50 to 450. A press at (500, 250) pans, one at (500, 455) stretches x and one at
// (95, 250) stretches y. A press further than 8 outside the frame leaves the mode at 0, and
// handMove then does nothing.
void TGraphWindow::handPress(QMouseEvent* event)
{
    handMode = 0;
    const QPoint p = event->position().toPoint();
    IntRect inner = plotArea();
    insetIntRect(inner, 8, 8);
    if (p.x() >= inner.left && p.x() <= inner.right && p.y() >= inner.top && p.y() <= inner.bottom) {
        handMode = 1;
        return;
    }
    IntRect grown = plotArea();
    insetIntRect(grown, -8, -8);
    if (!(p.x() >= grown.left && p.x() <= grown.right && p.y() >= grown.top && p.y() <= grown.bottom))
        return;
    // Presses more than 8 inside the frame have already become a pan, so the stretch bands reach 8
    // to either side of it. The margin of 10 along each edge leaves the corners without a mode,
    // where both stretches would be possible.
    const IntRect a = plotArea();
    const int x = p.x(), y = p.y();
    if (a.left + 10 < x && x < a.right - 10 && (y > a.bottom - 16 || y < a.top + 16))
        handMode = 2;
    else if (a.top + 10 < y && y < a.bottom - 10 && (x < a.left + 16 || x > a.right - 16))
        handMode = 3;
}

void TGraphWindow::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    takeModifiers(this, event->modifiers());
    mousePosition = event->position().toPoint();
    switch (currentTool()) {
    case kPointerTool: pointerMove(event); break;
    case kZoomTool: zoomMove(event); break;
    case kRectSelectionTool:
        selectionMove(event);
        setCurrentTool(kPointerTool);
        break;
    case kRulerTool:
        rulerMove(event);
        setCurrentTool(kPointerTool);
        break;
    case kUnitCellTool:
    case kHandTool: handMove(event); break;
    default: break;
    }
    // Updated after the tool has run, because handMove takes its step from the difference of the
    // two positions.
    lastMousePosition = mousePosition;
}

void TGraphWindow::pointerMove(QMouseEvent* event)
{
    if (findSelectedObject()) {
        currentObject->mouseMove(event, kPointerTool);
    } else if (sourceImage && sourceImage->displayKind == kDisplayOtherCurve) {
        return;
    } else if (cursor) {
        const QPoint p = event->position().toPoint();
        const IntRect& g = cursor->grabRect;
        // When the pointer has left the grab rectangle, the cursor is made anew at the pointer, so
        // that the drag below starts from there.
        if (!(p.x() >= g.left && p.x() <= g.right && p.y() >= g.top && p.y() <= g.bottom)) {
            deleteCursor();
            cursor = new TGraphCursor(this, p, plotArea(), static_cast<short>(curveStore ? curveStore->width : 0),
                                      xMin, xMax, 1.0f, xUnitLabel, yUnitLabel);
        }
        cursor->drag(event);
    }
    update();
}

void TGraphWindow::zoomMove(QMouseEvent* event)
{
    if (TObject* box = displayList ? displayList->nthOfType(kObjectKindSelection, 0) : nullptr) {
        box->mouseMove(event, kPointerTool);
        update();
    }
}

void TGraphWindow::selectionMove(QMouseEvent* event)
{
    if (selection) {
        selection->mouseMove(event, kPointerTool);
        update();
    }
}

void TGraphWindow::rulerMove(QMouseEvent* event)
{
    if (TObject* ruler = displayList ? displayList->nthOfType(kObjectKindGraphRuler, 0) : nullptr)
        ruler->mouseMove(event, kPointerTool);
}

void TGraphWindow::handMove(QMouseEvent*)
{
    if (handMode == 0)
        return;
    const int dx = mousePosition.x() - lastMousePosition.x(), dy = mousePosition.y() - lastMousePosition.y();
    const IntRect a = plotArea();
    const double L = a.left, T = a.top, R = a.right, B = a.bottom;
    if (handMode == 1) {
        // The pixel step is scaled to graph units. With limits 0 to 10 on a frame 800 wide, a step
        // of 80 to the right shifts by 1 and gives -1 to 9, so the curve follows the pointer. The
        // y shift has the other sign because screen y grows downwards.
        const double shiftX = (static_cast<double>(xMax) - xMin) * dx / (R - L);
        const double shiftY = (static_cast<double>(yMax) - yMin) * dy / (B - T);
        xMin = static_cast<float>(xMin - shiftX);
        xMax = static_cast<float>(xMax - shiftX);
        yMin = static_cast<float>(yMin + shiftY);
        yMax = static_cast<float>(yMax + shiftY);
    } else {
        double gx = 0.0, gy = 0.0;
        screenToGraph(mousePosition.x(), mousePosition.y(), &gx, &gy);
        // A step that would divide by zero (the pointer on the frame) or
        // leave the maximum at or below the minimum is skipped.
        if (handMode == 2) {
            // The quotient is the graph units per pixel between the pointer and the right edge.
            // With limits 0 to 10 on a frame 800 wide it is 0.0125, so a step of 80 to the right
            // brings xMax to 9 and widens the curve. xMin stays fixed.
            const double d = R - mousePosition.x();
            const double top = d != 0.0 ? xMax - (xMax - gx) / d * dx : xMax;
            if (d != 0.0 && std::isfinite(top) && top > xMin)
                xMax = static_cast<float>(top);
        } else if (handMode == 3) {
            // Measured from the top edge, so d is negative inside the plot and an upward step,
            // also negative, lowers yMax. With limits 0 to 10 on a frame 400 high, 40 upwards
            // gives 9; yMin stays fixed.
            const double d = T - mousePosition.y();
            const double top = d != 0.0 ? yMax - (yMax - gy) / d * dy : yMax;
            if (d != 0.0 && std::isfinite(top) && top > yMin)
                yMax = static_cast<float>(top);
        }
    }
    update();
    refreshStyleDialog();
}

// Divides the distance from the point to each limit by f, so the point keeps its relative place in
// the window. Limits 0 to 10 zoomed by 2 about 4 become 2 to 7, and 4 stays at 40 % of the width.
// f must not be zero; the callers pass positive factors.
void TGraphWindow::zoomAbout(double gx, double gy, double f)
{
    xMin = static_cast<float>(gx - (gx - xMin) / f);
    xMax = static_cast<float>(gx + (xMax - gx) / f);
    yMin = static_cast<float>(gy - (gy - yMin) / f);
    yMax = static_cast<float>(gy + (yMax - gy) / f);
}

void TGraphWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release that ends a double click is swallowed; with the zoom tool it would otherwise
    // count as a click and zoom away from the limits just fitted.
    if (doubleClicked) {
        doubleClicked = false;
        return;
    }
    const QPoint p = event->position().toPoint();
    // Zooms the limits to a screen rectangle.
    auto zoomTo = [this](const DoubleRect& r) {
        // Both corners are converted before a limit is assigned, because screenToGraph depends on
        // the limits being changed. The upper screen edge gives yMax.
        double left = 0, right = 0, top = 0, bottom = 0;
        screenToGraph(r.left, r.top, &left, &top);
        screenToGraph(r.right, r.bottom, &right, &bottom);
        xMin = static_cast<float>(left);
        xMax = static_cast<float>(right);
        yMax = static_cast<float>(top);
        yMin = static_cast<float>(bottom);
    };
    // Both sides must exceed 16, so a box of 16 by 200 still counts as a click with the zoom tool.
    auto large = [](const DoubleRect& r) { return r.right - r.left > 16.0 && r.bottom - r.top > 16.0; };
    switch (currentTool()) {
    case kZoomTool: {
        // A click leaves an empty rectangle: it zooms by the click factor.
        auto* z = displayList ? dynamic_cast<TSelection*>(displayList->nthOfType(kObjectKindSelection, 0)) : nullptr;
        if (z && !z->isEmpty() && large(z->screenRect)) {
            zoomTo(z->screenRect);
        } else {
            double gx = 0.0, gy = 0.0;
            screenToGraph(p.x(), p.y(), &gx, &gy);
            zoomAbout(gx, gy, clickFactor(isShiftDown(), isAltDown()));
        }
        if (z) {
            // currentObject is cleared before the box leaves the list, so that it does not go on
            // pointing at it.
            if (currentObject == z)
                currentObject = nullptr;
            displayList->remove(z);
        }
        update();
        refreshStyleDialog();
        break;
    }
    case kRectSelectionTool:
        if (!selection)
            break;
        // A selection too small to zoom to changes no limits, but it is removed all the same.
        if (!selection->isEmpty() && large(selection->screenRect))
            zoomTo(selection->screenRect);
        delete selection;
        selection = nullptr;
        update();
        refreshStyleDialog();
        break;
    case kRulerTool:
        if (auto* ruler = dynamic_cast<TGraphRuler*>(displayList ? displayList->nthOfType(kObjectKindGraphRuler, 0) : nullptr);
            ruler && !ruler->creationFinished) {
            // A ruler without horizontal extent is dropped, as after a plain click. Only an
            // unfinished ruler is considered, so those completed earlier stay.
            if (ruler->startX == ruler->endX) {
                if (currentObject == ruler)
                    currentObject = nullptr;
                displayList->remove(ruler);
            } else {
                ruler->setSelected(true);
                ruler->creationFinished = true;
            }
        }
        break;
    default: break;
    }
    mouseDown = false;
    rightButtonDown = false;
}

void TGraphWindow::mouseDoubleClickEvent(QMouseEvent*)
{
    // Set for every tool, since the release that follows tests it before looking at the tool.
    doubleClicked = true;
    if (currentTool() != kZoomTool)
        return;
    scale = 1.0;
    originX = originY = 0.0;
    deleteCursor();
    fitRanges(sourceImage ? sourceImage->pixelSizeX : 0.0f);
    update();
    refreshStyleDialog();
}

void TGraphWindow::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    const int d = event->angleDelta().y();
    // Very small turns and purely horizontal scrolling are ignored.
    if (std::abs(d) < 6)
        return;
    // The factor is exponential in the turn, so equal turns back and forth cancel. A common wheel
    // notch of 120 gives the square root of 1.2, about 1.095, and -120 gives about 0.913.
    const double f = std::pow(1.2, d / 240.0);
    double gx = 0.0, gy = 0.0;
    screenToGraph(event->position().x(), event->position().y(), &gx, &gy);
    zoomAbout(gx, gy, f);
    event->accept();
    update();
}

// --- keys and the context menu --------------------------------------------------------------

void TGraphWindow::keyPressEvent(QKeyEvent* event)
{
    takeModifiers(this, event->modifiers());
    switch (event->key()) {
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (findSelectedObject()) {
            deleteSelectedObjects();
            update();
        }
        break;
    // Selected objects move sideways by one step only; the cursor is removed just when there is
    // something to move.
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (findSelectedObject()) {
            deleteCursor();
            moveSelectedObjects(event->key() == Qt::Key_Left ? -1 : 1, 0);
            update();
        }
        break;
    // Taken without effect, so that these keys are not passed on to the base class.
    case Qt::Key_Up:
    case Qt::Key_Down: break;
    default: QWidget::keyPressEvent(event); break;
    }
}

void TGraphWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // Only an object already selected shows its own menu; over an unselected one the style dialog
    // opens as it does over empty ground.
    if (TObject* object = displayList ? displayList->objectAt(event->pos()) : nullptr; object && object->isSelected()) {
        object->contextMenu(event);
        return;
    }
    // The dialog is made once and then kept. It is placed at the pointer only this first time and
    // later reappears where it was.
    if (!styleDialog) {
        styleDialog = new TGraphOptionsWindow(this);
        styleDialog->curveIndex = currentCurve;
        styleDialog->updateControls();
        styleDialog->move(event->globalPos());
    }
    styleDialog->show();
}
