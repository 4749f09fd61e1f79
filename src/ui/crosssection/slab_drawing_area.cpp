/*
 * Shows a slab model in a widget and turns mouse, key, wheel, pinch and context-menu events into
 * calls on the model, the annotation objects and the window. A press, the drag steps and the
 * release are dispatched by the current tool to toolPress, toolDrag and toolRelease, which share
 * previousPoint, pressPoint, dragAxis, the 2-D and 3-D selections and the two dim flags. Changes
 * to the fit, pan or rotation have to be followed by projectModel and then by update before they
 * show. The model can be taken away while the widget lives on, so the event handlers test it first
 * and the conversions fall back to the base class.
 */
#include "ui/crosssection/slab_drawing_area.h"

#include "model/annotations/3d_cuboid_selection.h"
#include "model/annotations/3d_ellipsoid_selection.h"
#include "model/annotations/3d_oval_selection.h"
#include "model/annotations/3d_polygon_selection.h"
#include "model/annotations/oval_selection.h"
#include "model/annotations/polygon_selection.h"
#include "model/annotations/selection.h"
#include "model/annotations/unit_cell.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/color.h"
#include "core/numeric.h"
#include "core/object.h"
#include "core/object_list.h"
#include "model/crosssection/slab_model.h"
#include "ui/crosssection/slab_window.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/crystalview/grid.h"
#include "ui/crystalview/guide.h"
#include "model/diffraction/recip_lattice.h"
#include "model/image/image.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2, where rounding would give 3 and
// -3. The value has to fit an int, since the cast is undefined outside that range.
int truncated(double v)
{
    return static_cast<int>(v);
}

// How a converted coordinate is brought to its target type. The choice belongs to the overload
// that asks for the conversion, not to the direction of the conversion.
enum class Rounding { kNone, kRound, kTruncate };

// Returns a double even for the whole-number modes, so that convertPair can write the result back
// in place; integer callers cast afterwards without losing anything.
double applyRounding(double v, Rounding r)
{
    switch (r) {
    case Rounding::kRound: return roundToInt(v);
    case Rounding::kTruncate: return truncated(v);
    default: return v;
    }
}

// Null counts as no guide, so callers can pass currentObject or a hit result untested. The cast is
// there so that typeTag can be called through a const pointer.
bool isGuide(const TObject* object)
{
    return object && const_cast<TObject*>(object)->typeTag() == kObjectKindGuide;
}

} // namespace

// --- construction -----------------------------------------------------------------------

TSlabDrawingArea::TSlabDrawingArea(TSlabModel* model_, TSlabWindow* window_) : TDrawingArea(window_), model(model_)
{
    // The grid and the two guide controls belong to the area and are deleted in its destructor.
    // The grid exists from the start but stays hidden until its visible flag is set.
    grid = new TGrid(this);
    grid->visible = false;
    topGuideControl = new TCreateGuideControl(0, this);
    leftGuideControl = new TCreateGuideControl(1, this);
    // A click has to give the area the keyboard focus, otherwise keyPressEvent would not receive
    // the arrow and delete keys after the user clicks into the view.
    setFocusPolicy(Qt::ClickFocus);
    window = window_;
}

TSlabDrawingArea::~TSlabDrawingArea()
{
    // The model is not deleted here or in releaseModel; the area merely refers to it.
    delete grid;
    grid = nullptr;
    removeBackgroundImage();
    delete selection3D;
    selection3D = nullptr;
    delete boldGuides;
    boldGuides = nullptr;
    delete topGuideControl;
    topGuideControl = nullptr;
    delete leftGuideControl;
    leftGuideControl = nullptr;
}

// Detaches the area from its model before the model goes away. The 3-D selections are built with
// the model pointer, so they are deleted while it is still set. Once model is null, painting and
// mouse handling stop and the conversions use the base class.
void TSlabDrawingArea::releaseModel()
{
    delete selection3D;
    selection3D = nullptr;
    delete selection;
    selection = nullptr;
    // currentObject can point into the display list, so it is cleared before the list is deleted;
    // a later mouse event would otherwise follow a dangling pointer.
    currentObject = nullptr;
    delete displayList;
    displayList = nullptr;
    delete boldGuides;
    boldGuides = nullptr;
    model = nullptr;
}

int TSlabDrawingArea::objectCount() const
{
    return displayList ? displayList->count : 0;
}

// --- document hooks ---------------------------------------------------------------------

void TSlabDrawingArea::fitModelToView(int width, int height)
{
    // Fitting does not refresh the projected atoms; callers such as resizeEvent and the zoom
    // tool's double click run projectModel straight afterwards.
    if (model)
        model->fitSlabToView(float(width), float(height));
}

// Recomputes the model's display records from its present placement. It does not repaint, so
// callers follow it with update when no paint is due anyway.
void TSlabDrawingArea::projectModel()
{
    if (model)
        model->projectDisplayRecords();
}

// Does nothing at this level. toolDoubleClick calls it for the pointer and rotate tools and then
// projects and repaints regardless.
void TSlabDrawingArea::resetModelOrientation() {}

// Does nothing at this level. The Alt drag of the pointer tool and the drag of the move-atom tool
// end here when there are no pasted atoms, so those drags leave the model's own atoms in place.
void TSlabDrawingArea::moveSelectedModelAtoms(float, float, float) {}

// Takes back the dimming made through the present 3-D selection and clears the flags. It must run
// before that selection is deleted or replaced, because the model needs the old solid to find the
// atoms it dimmed. Without a solid it returns early and leaves the flags as they are.
void TSlabDrawingArea::undimSelection()
{
    if (!model || !selection3D)
        return;
    if (dimInside) {
        dimInside = false;
        model->dimAtomsInSelection(selection3D, false);
    }
    if (dimOutside) {
        dimOutside = false;
        model->dimAtomsNotInSelection(selection3D, false);
    }
}

// Applies the dimming again for the solid's new place, leaving the flags set. toolDrag calls it
// after each pointer drag step of a 3-D selection, since the atoms inside are then no longer the
// same ones.
void TSlabDrawingArea::redimSelection()
{
    if (!model || !selection3D)
        return;
    if (dimInside)
        model->dimAtomsInSelection(selection3D, true);
    if (dimOutside)
        model->dimAtomsNotInSelection(selection3D, true);
}

// No lattice exists at this level. wheelEvent and applyPinch test the result, so scaling a lattice
// has no effect here.
TObject* TSlabDrawingArea::latticeObject() const
{
    return nullptr;
}

// --- painting -------------------------------------------------------------------------------

void TSlabDrawingArea::paintContents(QPainter* target)
{
    // The painter comes from the caller, so the same drawing can go to the widget or to another
    // paint device. Later steps cover earlier ones: white ground, picture, grid, model, guides,
    // other objects and finally the selections.
    if (!model || !target)
        return;
    QPainter& painter = *target;
    const QRect r = rect();
    // The model's rectangle and view size are set again on each paint, so the drawing uses the
    // widget's present size even if no resize event came first.
    model->setRect(r);
    model->viewRect = QRect(0, 0, r.width(), r.height());
    model->viewWidth = saturatingCast<int16_t>(r.width());
    model->viewHeight = saturatingCast<int16_t>(r.height());

    const QColor white = kWhiteColor.toQColor();
    painter.setPen(white);
    painter.fillRect(r, white);
    painter.setBackground(white);
    if (antialiased)
        painter.setRenderHint(QPainter::Antialiasing, true);
    if (backgroundImage)
        backgroundImage->draw(&painter);
    if (grid && grid->visible)
        grid->drawGrid(&painter, r);
    // The pen was white for the background, so it is set to black before the model draws;
    // otherwise lines drawn with the inherited pen would vanish into the ground.
    painter.setPen(Qt::black);
    model->draw(&painter);

    // Guides stay in the display list while hidden.
    if (showGuides) {
        // Made on the first paint that shows guides and then kept until releaseModel or the
        // destructor deletes it.
        if (!boldGuides)
            boldGuides = new TBoldGuidePair(this);
        boldGuides->draw(&painter);
        topGuideControl->draw(&painter);
        leftGuideControl->draw(&painter);
    }
    if (displayList) {
        // The first pass draws guides and the second draws the other objects, so a guide cannot
        // cover a label or shape. A guide gives true != true in pass 0 and is drawn; another
        // object gives false != true and waits for pass 1. Walking from the tail through previous
        // draws the head of the list last, on top.
        for (int pass = 0; pass < 2; ++pass) {
            for (DisplayObjectNode* node = displayList->displayTail; node; node = node->previous) {
                if (!node->object || isGuide(node->object) != (pass == 0))
                    continue;
                if (pass == 0 && !showGuides)
                    continue;
                node->object->draw(&painter);
            }
        }
    }
    // With latticeView 1 the view shows the reciprocal lattice alone, and the selections, which
    // mark places in the real slab, are left out.
    if (model->latticeView != 1) {
        if (selection3D)
            selection3D->draw(&painter);
        if (selection)
            selection->draw(&painter);
    }
}

void TSlabDrawingArea::paintEvent(QPaintEvent*)
{
    if (!model)
        return;
    QPainter painter(this);
    paintContents(&painter);
}

void TSlabDrawingArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Even sizes, so that movie frames and copied pictures match the view;
    // the window's layout may hand the area an odd size at any time.
    if ((width() | height()) & 1) {
        // Clearing the lowest bit makes a side even: 801 becomes 800, and 600 stays 600. The call
        // to resize brings a new resize event with even sides, which does the work below, so this
        // one stops here and the recursion ends after one step.
        resize(width() & ~1, height() & ~1);
        return;
    }
    if (!model)
        return;
    const int w = width(), h = height();
    // The view size is stored first, then the slab is fitted to it, and then the atoms are
    // projected with the fitted placement; projecting earlier would use the old one.
    model->viewRect = QRect(0, 0, w, h);
    model->viewWidth = saturatingCast<int16_t>(w);
    model->viewHeight = saturatingCast<int16_t>(h);
    fitModelToView(w, h);
    projectModel();
    model->setRect(0, 0, saturatingCast<short>(w), saturatingCast<short>(h));
    // A picture tied to the model is centred again and resized after the fit, because
    // scaleBackgroundImageToModel reads the zoom the model has by then. A picture that is not tied
    // keeps its place.
    if (backgroundImage && imageScaledToModel) {
        imageCentre = QPoint(w / 2, h / 2);
        scaleBackgroundImageToModel();
        update();
    }
}

// Takes an index into a list whose entry 0 stands for no single layer, so the model gets one less:
// 0 gives -1 and 3 gives layer 2. stepLayer relies on the same meaning of a negative layer.
void TSlabDrawingArea::selectLayer(int index)
{
    if (!model)
        return;
    model->setCurrentLayer(saturatingCast<int16_t>(index - 1));
    update();
}

// --- background image -------------------------------------------------------------------------

void TSlabDrawingArea::setBackgroundImage(TImage* image)
{
    adoptBackgroundPicture(backgroundImage, image);
}

void TSlabDrawingArea::removeBackgroundImage()
{
    dropBackgroundPicture(backgroundImage);
}

// Places the picture inside the widget and cuts its tie to the model's zoom, so later zooming
// leaves it alone. The centre is still recorded, so that a later switch to model scale starts from
// where the picture is: x 10 and width 300 give 160.
void TSlabDrawingArea::fitBackgroundImage()
{
    if (!backgroundImage)
        return;
    const QRect placed = fittedPictureRect(QSize(backgroundImage->width, backgroundImage->height), size());
    backgroundImage->setRect(placed);
    imageCentre = QPoint(placed.x() + placed.width() / 2, placed.y() + placed.height() / 2);
    imageScaledToModel = false;
}

// Sizes the picture for the model's current zoom around imageCentre. If pictureRectAtZoom reports
// failure the old rectangle is kept. The caller repaints.
void TSlabDrawingArea::scaleBackgroundImageToModel()
{
    QRect scaled;
    if (backgroundImage && model && pictureRectAtZoom(*backgroundImage, model->zoom, imageCentre, &scaled))
        backgroundImage->setRect(scaled);
}

// The factor is relative: 2 doubles the present zoom. The model is scaled first because the
// picture's new size is worked out from model->zoom. Neither scale nor the repaint is handled
// here; both are left to the callers.
void TSlabDrawingArea::zoomModel(double factor)
{
    if (!model)
        return;
    model->scaleBy(factor);
    if (backgroundImage && imageScaledToModel)
        scaleBackgroundImageToModel();
}

// --- conversions --------------------------------------------------------------------------------

namespace {

// A pair through the model's 2-D slab conversion, then rounded as asked.
template <typename Model>
void convertPair(const Model* model, bool toSlab, double& x, double& y, Rounding rounding)
{
    // The model converts the two coordinates together and in place, so the one-axis methods below
    // pass 0 for the axis they do not need.
    double xy[2] = {x, y};
    if (toSlab)
        model->screenToSlabXY(xy);
    else
        model->slabToScreenXY(xy);
    x = applyRounding(xy[0], rounding);
    y = applyRounding(xy[1], rounding);
}

} // namespace

// Writes the eight overloads of one conversion. A rectangle is converted by two opposite corners
// and its edges are not put back in order, so top may exceed bottom when the conversion flips y.
// Rounding depends on the type: QRect, QPoint and also DoublePoint round, IntRect truncates, and
// the others keep the fraction; 12.7 becomes 13 in a QRect but 12 in an IntRect. The right and
// bottom of a QRect are its last pixels, not the edges beyond them.
#define SLAB_CONVERSIONS(NAME, TO_SLAB)                                                                  \
    void TSlabDrawingArea::NAME(DoubleRect& r)                                                           \
    {                                                                                                    \
        if (!model)                                                                                      \
            return TDrawingArea::NAME(r);                                                                \
        convertPair(model, TO_SLAB, r.left, r.top, Rounding::kNone);                                     \
        convertPair(model, TO_SLAB, r.right, r.bottom, Rounding::kNone);                                 \
    }                                                                                                    \
    void TSlabDrawingArea::NAME(DoublePoint& p)                                                          \
    {                                                                                                    \
        if (!model)                                                                                      \
            return TDrawingArea::NAME(p);                                                                \
        convertPair(model, TO_SLAB, p.x, p.y, Rounding::kRound);                                         \
    }                                                                                                    \
    void TSlabDrawingArea::NAME(QPointF& p)                                                              \
    {                                                                                                    \
        if (!model)                                                                                      \
            return TDrawingArea::NAME(p);                                                                \
        double x = p.x(), y = p.y();                                                                     \
        convertPair(model, TO_SLAB, x, y, Rounding::kNone);                                              \
        p = QPointF(x, y);                                                                               \
    }                                                                                                    \
    void TSlabDrawingArea::NAME(QRectF& r)                                                               \
    {                                                                                                    \
        if (!model)                                                                                      \
            return TDrawingArea::NAME(r);                                                                \
        double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();                               \
        convertPair(model, TO_SLAB, l, t, Rounding::kNone);                                              \
        convertPair(model, TO_SLAB, rt, b, Rounding::kNone);                                             \
        r.setLeft(l);                                                                                    \
        r.setTop(t);                                                                                     \
        r.setRight(rt);                                                                                  \
        r.setBottom(b);                                                                                  \
    }                                                                                                    \
    void TSlabDrawingArea::NAME(QRect& r)                                                                \
    {                                                                                                    \
        if (!model)                                                                                      \
            return TDrawingArea::NAME(r);                                                                \
        double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();                               \
        convertPair(model, TO_SLAB, l, t, Rounding::kRound);                                             \
        convertPair(model, TO_SLAB, rt, b, Rounding::kRound);                                            \
        r.setLeft(int(l));                                                                               \
        r.setTop(int(t));                                                                                \
        r.setRight(int(rt));                                                                             \
        r.setBottom(int(b));                                                                             \
    }                                                                                                    \
    void TSlabDrawingArea::NAME(IntRect& r)                                                              \
    {                                                                                                    \
        if (!model)                                                                                      \
            return TDrawingArea::NAME(r);                                                                \
        double l = r.left, t = r.top, rt = r.right, b = r.bottom;                                        \
        convertPair(model, TO_SLAB, l, t, Rounding::kTruncate);                                          \
        convertPair(model, TO_SLAB, rt, b, Rounding::kTruncate);                                         \
        r.left = decltype(r.left)(l);                                                                    \
        r.top = decltype(r.top)(t);                                                                      \
        r.right = decltype(r.right)(rt);                                                                 \
        r.bottom = decltype(r.bottom)(b);                                                                \
    }                                                                                                    \
    void TSlabDrawingArea::NAME(RoundedPoint& p)                                                         \
    {                                                                                                    \
        if (!model)                                                                                      \
            return TDrawingArea::NAME(p);                                                                \
        convertPair(model, TO_SLAB, p.x, p.y, Rounding::kNone);                                          \
    }                                                                                                    \
    void TSlabDrawingArea::NAME(QPoint& p)                                                               \
    {                                                                                                    \
        if (!model)                                                                                      \
            return TDrawingArea::NAME(p);                                                                \
        double x = p.x(), y = p.y();                                                                     \
        convertPair(model, TO_SLAB, x, y, Rounding::kRound);                                             \
        p = QPoint(int(x), int(y));                                                                      \
    }

// Both directions come from the same body, so a change to the rounding of one type affects
// screenToModel and modelToScreen alike.
SLAB_CONVERSIONS(screenToModel, true)
SLAB_CONVERSIONS(modelToScreen, false)
#undef SLAB_CONVERSIONS

void TSlabDrawingArea::projectPointInView(Vector3& rotated, Vector3& point)
{
    // Both arguments are results: rotated receives the turned point before zooming, and point is
    // overwritten with its place in the view. Without a model the point stays as it was and
    // rotated equals it.
    if (!model) {
        rotated = point;
        return;
    }
    // Turned about the slab centre in single precision, then zoomed and offset.
    rotated = model->slabToView(point.x, point.y, point.z);
    const float zoom = model->zoom;
    // The offset joins the pan and the view centre and is added after zooming, so panning moves
    // the picture by the same number of pixels at any zoom.
    const float ox = float(model->panX + model->viewCentre.x);
    const float oy = float(model->panY + model->viewCentre.y);
    point.x = float(rotated.x) * zoom + ox;
    // Widget y grows downwards while the model's grows upwards, hence the subtraction: in a view
    // 600 high, a zoomed and offset y of 200 ends at 400. Depth below is zoomed but gets no
    // offset.
    point.y = float(height()) - (float(rotated.y) * zoom + oy);
    point.z = float(rotated.z) * zoom;
}

void TSlabDrawingArea::projectPoint3D(Vector3& out, const Vector3& in)
{
    // Works on a copy because projectPointInView overwrites its point. As out is written last, it
    // may be the same object as in.
    Vector3 rotated, point = in;
    projectPointInView(rotated, point);
    out = point;
}

// Converts x at screen row 0, as the pair conversion needs both coordinates. The one-axis methods
// that follow work the same way; the int forms round and the double forms keep the fraction.
int TSlabDrawingArea::screenToModelX(int x)
{
    double px = x, py = 0.0;
    if (!model)
        return TDrawingArea::screenToModelX(x);
    convertPair(model, true, px, py, Rounding::kRound);
    return int(px);
}

double TSlabDrawingArea::screenToModelX(double x)
{
    double py = 0.0;
    if (!model)
        return TDrawingArea::screenToModelX(x);
    convertPair(model, true, x, py, Rounding::kNone);
    return x;
}

int TSlabDrawingArea::screenToModelY(int y)
{
    double px = 0.0, py = y;
    if (!model)
        return TDrawingArea::screenToModelY(y);
    convertPair(model, true, px, py, Rounding::kRound);
    return int(py);
}

double TSlabDrawingArea::screenToModelY(double y)
{
    double px = 0.0;
    if (!model)
        return TDrawingArea::screenToModelY(y);
    convertPair(model, true, px, y, Rounding::kNone);
    return y;
}

int TSlabDrawingArea::modelToScreenX(int x)
{
    double px = x, py = 0.0;
    if (!model)
        return TDrawingArea::modelToScreenX(x);
    convertPair(model, false, px, py, Rounding::kRound);
    return int(px);
}

double TSlabDrawingArea::modelToScreenX(double x)
{
    double py = 0.0;
    if (!model)
        return TDrawingArea::modelToScreenX(x);
    convertPair(model, false, x, py, Rounding::kNone);
    return x;
}

int TSlabDrawingArea::modelToScreenY(int y)
{
    double px = 0.0, py = y;
    if (!model)
        return TDrawingArea::modelToScreenY(y);
    convertPair(model, false, px, py, Rounding::kRound);
    return int(py);
}

double TSlabDrawingArea::modelToScreenY(double y)
{
    double px = 0.0;
    if (!model)
        return TDrawingArea::modelToScreenY(y);
    convertPair(model, false, px, y, Rounding::kNone);
    return y;
}

// --- mouse: the gesture ---------------------------------------------------------------------------

void TSlabDrawingArea::mousePressEvent(QMouseEvent* event)
{
    // The window becomes current before the tests below, so a press with another mouse button or
    // without a model also brings it forward.
    if (window)
        makeCurrentWindow(window);
    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // The three points start equal. slabDelta recognises the first step of a drag by previousPoint
    // still being equal to pressPoint.
    previousPoint = currentPoint = pressPoint = p;
    // Zero means that no axis has been chosen for this drag; 1, 2 and 3 stand for x, y and z.
    dragAxis = 0;
    if (event->button() != Qt::LeftButton || !model)
        return;
    // Set for the left button alone, so mouseMoveEvent treats movement with another button held as
    // plain hovering.
    mouseDown = true;

    TObject* hit = displayList ? displayList->objectAt(p) : nullptr;
    // Reset for each left press. pointerPress reads it to avoid making a second copy for the same
    // press.
    pressMadeCopy = false;
    if (!displayList) {
        currentObject = nullptr;
    } else {
        // With nothing selected, the object hit simply becomes current. If a different object is
        // hit, the selection passes to it; a miss leaves the old object selected but clears
        // currentObject, so the following drag does not move it. altDown is the key state kept by
        // the key and wheel handlers, not read from this press.
        TObject* selected = displayList->firstSelected();
        if (!selected) {
            currentObject = hit;
        } else if (hit != selected) {
            if (hit) {
                selected->setSelected(false);
                hit->setSelected(true);
            }
            currentObject = hit;
        } else if (altDown) {
            // An Alt press on the selected object leaves a copy behind.
            if (TObject* copy = selected->clone()) {
                selected->setSelected(false);
                copy->setSelected(true);
                addObject(copy);
                pressMadeCopy = true;
            }
        }
    }

    if (showGuides && (topGuideControl->contains(p) || leftGuideControl->contains(p))) {
        // Where the two guide controls overlap, the top one wins and the guide is horizontal.
        const int orientation = topGuideControl->contains(p) ? TGuide::kHorizontal : TGuide::kVertical;
        auto* guide = new TGuide(this, 0.0f, 0.0f, orientation);
        guide->setSelected(true);
        addObject(guide);
        // Returning here keeps the current tool and the window's own press handling from acting on
        // the press that makes a guide.
        return;
    }

    // The tool acts first and the window hears of the press afterwards, when selections and
    // measurements are already up to date.
    toolPress(currentTool(), event, p);
    if (window)
        window->slabWindowPress(event);
}

void TSlabDrawingArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    float dx = float(position.x() - previousPoint.x());
    float dy = float(position.y() - previousPoint.y());
    // A move event without displacement is dropped, so the tools do not get empty steps or cause
    // needless repaints.
    if (dx == 0.0f && dy == 0.0f)
        return;
    if (!mouseDown) {
        if (showGuides) {
            // A guide made from the top control is horizontal and moves up and down, hence the
            // vertical arrows; the left control is the reverse.
            if (topGuideControl->contains(position))
                setCursor(Qt::SizeVerCursor);
            else if (leftGuideControl->contains(position))
                setCursor(Qt::SizeHorCursor);
            else
                setCursor(Qt::ArrowCursor);
        }
        return;
    }
    if (!model)
        return;
    // The tools take y as growing upwards: moving the mouse from y 300 to y 290 gives -10, which
    // becomes a step of 10.
    dy = -dy;
    // A guide being dragged goes before the tool, so it can be moved whichever tool is active.
    if (isGuide(currentObject)) {
        currentObject->mouseMove(event, 0);
        previousPoint = position;
        update();
        return;
    }
    currentPoint = position;
    // Lets the code below see whether toolDrag changed previousPoint itself, in which case that
    // value stands. The point must not advance before toolDrag, because slabDelta and the rotation
    // measure from it.
    const QPoint before = previousPoint;
    toolDrag(currentTool(), event, dx, dy);
    // A pointer drag of an object keeps measuring from the press.
    if (previousPoint == before && !(currentTool() == kPointerTool && currentObject))
        previousPoint = position;
}

void TSlabDrawingArea::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends press, release, double click and a second release. The tool has already acted on
    // the double click, so the second release is swallowed here; otherwise toolRelease would run
    // again, perhaps for a different tool.
    if (releaseAfterDoubleClick) {
        releaseAfterDoubleClick = false;
        return;
    }
    // Letting go of a guide ends its drag and deselects it without telling the tool, which took no
    // part in the movement.
    if (isGuide(currentObject)) {
        currentObject->setSelected(false);
        currentObject = nullptr;
        mouseDown = false;
        return;
    }
    if (model)
        toolRelease(currentTool(), event);
    mouseDown = false;
}

void TSlabDrawingArea::mouseDoubleClickEvent(QMouseEvent*)
{
    releaseAfterDoubleClick = true;
    if (model)
        toolDoubleClick(currentTool());
}

// --- mouse: the tools ------------------------------------------------------------------------------

void TSlabDrawingArea::toolPress(int tool, QMouseEvent* event, const QPoint& p)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (tool) {
    case kPointerTool: pointerPress(event, p); break;
    case kZoomTool: zoomClick(modifiers); break;
    case kRectSelectionTool:
    case kOvalSelectionTool: rectangleOrOvalPress(tool, p); break;
    case kPolygonSelectionTool: polygonPress(p); break;
    case kRulerTool:
        model->measureDistance(p, alt);
        update();
        break;
    case kAddAtomTool:
    case kDeleteAtomTool:
        model->mousePress(event, tool);
        update();
        break;
    case kMoveAtomTool: moveAtomPress(p, modifiers); break;
    case kQuestionMarkTool:
        model->showAtomInfo(p, alt);
        update();
        break;
    case kUnitCellTool:
        model->defineUnitCell(p, alt, shift);
        // Once the cell is complete the window's interface menu handler runs at once, so menu
        // states that depend on the cell follow the click.
        if (model->definedUnitCell && model->unitCellDefined && window)
            window->on_actionInterfaceOptionsMenuAboutToShow();
        update();
        break;
    case kAnimateTool:
        if (!window)
            break;
        // The same click stops a running animation or starts one. The start mode is 0 with Alt, 2
        // with Shift and 1 with neither; Alt wins when both keys are held.
        if (window->animating)
            window->stopAnimation();
        else
            window->startAnimation(alt ? 0 : (shift ? 2 : 1));
        break;
    case kAngleTool:
        model->measureAngle(p, alt);
        update();
        break;
    case kPlaneTool:
        model->measurePlane(p, alt);
        update();
        break;
    case kHandTool:
        // With Alt the hand drags pasted atoms in toolDrag, so the press is first given to the
        // model as a pointer press. Without Alt there is nothing to prepare for panning.
        if (alt)
            model->mousePress(event, kPointerTool);
        break;
    case kLineTool:
        model->connectAtoms(p, shift);
        update();
        break;
    case kSelection3DRectTool:
    case kSelection3DOvalTool:
    case kSelection3DEllipsoidTool:
    case kSelection3DPolygonTool: selection3DPress(tool, p, modifiers); break;
    default: break;
    }
}

void TSlabDrawingArea::pointerPress(QMouseEvent* event, const QPoint& p, bool missGoesOn)
{
    // An Alt press on an object leaves one copy behind; a press on the
    // selected object was copied already, and a second copy would leave two.
    if (currentObject && altDown && !pressMadeCopy) {
        if (TObject* copy = currentObject->clone()) {
            currentObject->setSelected(false);
            copy->setSelected(true);
            addObject(copy);
        }
    }
    if (selection) {
        // A press outside a selected outline deselects it and normally ends there, so the same
        // press does not also change the atoms. With missGoesOn the press continues to the model.
        if (selection->isSelected() && !selection->contains(p)) {
            selection->setSelected(false);
            if (!missGoesOn) {
                update();
                return;
            }
        } else if (!selection->isSelected() && selection->contains(p) && !selection->containsPixel(p, true)) {
            selection->setSelected(true);
            update();
            return;
        }
    } else if (selection3D) {
        // The hit is taken before the selected state changes, as both the deselecting and the
        // selecting branch depend on it. A press that has just deselected the solid had no hit, so
        // it cannot select it again further down.
        const bool hit = selection3D->contains(p);
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        if (selection3D->isSelected() && !hit) {
            selection3D->setSelected(false);
            if (!missGoesOn) {
                update();
                return;
            }
        } else if (selection3D->isSelected() && (modifiers & Qt::AltModifier)) {
            // On a selected solid, Alt inserts a vertex at the press and Alt with Shift deletes
            // one.
            if (modifiers & Qt::ShiftModifier)
                selection3D->deleteVertexAt(p);
            else
                selection3D->insertVertexAt(p);
            update();
            return;
        }
        if (!selection3D->isSelected() && hit) {
            selection3D->setSelected(true);
            update();
            return;
        }
    }
    // The picture lies beneath the atoms, so it is selected only if the model did not take the
    // press and the point lies on it. In other cases it is deselected, which returns later drags
    // to the model.
    const bool consumed = model->mousePress(event, kPointerTool);
    if (backgroundImage)
        backgroundImage->setSelected(!consumed && backgroundImage->contains(p));
    update();
}

void TSlabDrawingArea::zoomClick(Qt::KeyboardModifiers modifiers)
{
    const bool alt = modifiers & Qt::AltModifier, shift = modifiers & Qt::ShiftModifier;
    const double factor = zoomClickFactor(shift, alt);
    const double old = scale;
    scale = old * factor;
    // scale keeps the running total while zoomModel wants the step: with an old scale of 1.5 and a
    // factor of 2, scale becomes 3 and the model is zoomed by 2.
    zoomModel(scale / old);
    update();
}

// A press inside the present selection keeps it; a press elsewhere replaces it with a new one
// starting at p, which toolDrag then stretches and toolRelease completes or discards.
void TSlabDrawingArea::rectangleOrOvalPress(int tool, const QPoint& p)
{
    deselectAllObjects();
    if (selection && selection->contains(p)) {
        update();
        return;
    }
    delete selection;
    selection = nullptr;
    if (tool == kOvalSelectionTool)
        selection = new TOvalSelection(p, this);
    else
        selection = new TSelection(p, this);
    update();
}

// While the outline is open, each press adds a vertex. The press that completes it switches to the
// pointer tool, so the next click does not start another polygon.
void TSlabDrawingArea::polygonPress(const QPoint& p)
{
    deselectAllObjects();
    if (selection && !selection->completed) {
        selection->addVertex(p);
        if (selection->completed)
            setCurrentTool(kPointerTool);
        update();
        return;
    }
    // A finished polygon is kept when the press falls inside it. A selection of another kind, or a
    // press outside, starts a new polygon, which is selected at once.
    if (!selection || selection->typeTag() != kObjectKindPolygonSelection || !selection->contains(p)) {
        delete selection;
        selection = new TPolygonSelection(p, this);
        selection->setSelected(true);
    }
    update();
}

void TSlabDrawingArea::moveAtomPress(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    QList<DisplayAtom*> atoms;
    model->collectAtomsAt(DoublePoint{double(p.x()), double(p.y())}, atoms, modifiers & Qt::AltModifier);
    // A press on empty space clears the selection even with Shift held.
    if (atoms.isEmpty()) {
        model->deselectAll();
    } else if (!(modifiers & Qt::ShiftModifier)) {
        // A press on a selected atom keeps the selection, so the drag moves all of it.
        if (atoms.first()->state != kAtomSelected) {
            model->deselectAll();
            for (DisplayAtom* d : atoms)
                model->selectDisplayAtom(d);
        }
    } else if (atoms.first()->state == kAtomSelected) {
        // With Shift the press toggles: the state of the first atom found decides for the whole
        // group at that point, so overlapping atoms end up alike.
        for (DisplayAtom* d : atoms)
            model->setRecordState(*d, kAtomNormal);
    } else {
        for (DisplayAtom* d : atoms)
            model->selectDisplayAtom(d);
    }
    update();
}

void TSlabDrawingArea::selection3DPress(int tool, const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    deselectAllObjects();
    if (tool == kSelection3DPolygonTool) {
        // The area works with either a flat or a solid selection, so starting a solid polygon
        // removes the flat one.
        delete selection;
        selection = nullptr;
        if (selection3D && !selection3D->completed) {
            selection3D->addVertex(p);
            if (selection3D->completed)
                setCurrentTool(kPointerTool);
            update();
            return;
        }
        if (selection3D && selection3D->typeTag() == kObjectKind3DPolygonSelection && selection3D->contains(p)) {
            update();
            return;
        }
        // The order matters: the old solid is needed to lift its dimming, so it is deleted only
        // afterwards.
        undimSelection();
        delete selection3D;
        selection3D = nullptr;
        startingSelection3DPolygon();
        selection3D = new T3DPolygonSelection(p, model);
        selection3D->setSelected(true);
        // undimSelection returns early when there was no old solid, so the flags are cleared here
        // as well; otherwise the new polygon could inherit dimming it did not cause.
        dimInside = dimOutside = false;
        update();
        return;
    }
    if (tool == kSelection3DRectTool) {
        delete selection;
        selection = nullptr;
    }
    // A press inside an existing solid leaves it alone. toolDrag moves solids with these tools
    // only while they are unfinished, so the drag that follows does not change it either.
    if (selection3D && selection3D->contains(p)) {
        update();
        return;
    }
    undimSelection();
    delete selection3D;
    selection3D = nullptr;
    if (tool == kSelection3DRectTool) {
        selection3D = new T3DCuboidSelection(p, model);
        (void)modifiers;
    } else {
        // The cylinder and the ellipsoid start as a 2-D oval, turned into
        // the solid at the release.
        delete selection;
        // toolDrag stretches this oval and ovalTo3DRelease builds the solid from it, so until the
        // release selection3D stays null.
        selection = new TOvalSelection(p, this);
    }
    update();
}

Vector3 TSlabDrawingArea::slabDelta(const QPoint& to, bool lock)
{
    // Both screen points are taken at depth 0 and converted to slab coordinates. Their difference
    // is the drag step along the slab's own axes, whatever way the slab is turned.
    const Vector3 s0 = model->screenToSlab(Vector3(previousPoint.x(), previousPoint.y(), 0.0));
    const Vector3 s1 = model->screenToSlab(Vector3(to.x(), to.y(), 0.0));
    float d[3] = {float(s1.x - s0.x), float(s1.y - s0.y), float(s1.z - s0.z)};
    if (lock) {
        // The axis is chosen at the first move of the drag: x wins ties over y, both over z.
        if (previousPoint == pressPoint) {
            const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
            // For a first step of (0.2, -0.9, 0.4), y is largest, so dragAxis becomes 2 and the
            // result is (0, -0.9, 0). Later steps keep that axis even if they run mostly along
            // another, so the atoms stay on one line.
            dragAxis = (ax >= ay && ax >= az) ? 1 : (ay >= az ? 2 : 3);
        }
        if (dragAxis != 0)
            for (int k = 0; k < 3; ++k)
                if (k != dragAxis - 1)
                    d[k] = 0.0f;
    }
    return Vector3(d[0], d[1], d[2]);
}

void TSlabDrawingArea::panModel(float dx, float dy)
{
    // During a drag the steps are differences of whole pixels, so the truncation loses nothing. A
    // positive dy moves the model upwards.
    model->moveBy(short(truncated(dx)), short(truncated(dy)));
    projectModel();
    update();
}

void TSlabDrawingArea::toolDrag(int tool, QMouseEvent* event, float dx, float dy)
{
    const QPoint position = event->position().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier, shift = modifiers & Qt::ShiftModifier;
    switch (tool) {
    case kPointerTool: {
        // The pointer drags the first that applies: the current object, the selected unit cell,
        // the picture, the 2-D selection, the 3-D selection. With none of these it pans, or with
        // Alt moves atoms.
        if (currentObject) {
            currentObject->mouseMove(event, 0);
            update();
            return;
        }
        TUnitCell* cell = model->definedUnitCell;
        // The cell may decline the movement by returning false, and the drag then goes on to the
        // choices below.
        if (cell && model->unitCellDefined && cell->isSelected() && cell->mouseMove(event, 0)) {
            update();
            return;
        }
        if (backgroundImage && backgroundImage->isSelected()) {
            backgroundImage->mouseMove(event, tool);
        } else if (selection && selection->isSelected()) {
            selection->mouseMove(event, 0);
        } else if (selection3D && selection3D->isSelected()) {
            selection3D->mouseMove(event, 0);
            redimSelection();
        } else if (!alt) {
            panModel(dx, dy);
            return;
        } else {
            const Vector3 d = slabDelta(position, true);
            // Pasted atoms that are not merged yet take precedence over the model's selected
            // atoms. The locked step keeps the movement on a single slab axis.
            if (model->pastedAtomCount() > 0)
                model->movePastedAtoms(float(d.x), float(d.y), float(d.z));
            else
                moveSelectedModelAtoms(float(d.x), float(d.y), float(d.z));
        }
        update();
        return;
    }
    case kRectSelectionTool:
    case kOvalSelectionTool:
        if (selection)
            selection->mouseMove(event, 0);
        update();
        return;
    case kAddAtomTool: update(); return;
    case kMoveAtomTool: {
        // Shift pressed after the first move (no axis chosen) uses the whole step.
        const Vector3 d = slabDelta(position, shift);
        // Pasted atoms follow the mouse in screen pixels, while the model's own atoms get the step
        // in slab coordinates, held to one axis by Shift.
        if (model->pastedAtomCount() > 0)
            model->movePastedAtomsOnScreen(dx, dy);
        else
            moveSelectedModelAtoms(float(d.x), float(d.y), float(d.z));
        update();
        return;
    }
    case kRotateTool: {
        float rdx = dx, rdy = dy;
        if (shift && !alt) {
            // Turned about the view's centre by the angle swept since the last step.
            const float cx = width() * 0.5f, cy = height() * 0.5f;
            // With the centre at (400, 300), moving from (500, 300) to (400, 400) sweeps from 0 to
            // 90 degrees. Widget y grows downwards, so a clockwise sweep is positive and the angle
            // is negated for the model. Crossing the line left of the centre can give -358 instead
            // of 2 degrees, which is the same turn.
            float a = std::atan2(float(position.y()) - cy, float(position.x()) - cx) -
                      std::atan2(float(previousPoint.y()) - cy, float(previousPoint.x()) - cx);
            radiansToDegrees(a);
            model->rotateAboutCoordinateAxis(-a, 2);
            // The sweep has already turned the model, so the drag step is cleared and rotateByDrag
            // below adds nothing to it.
            rdx = rdy = 0.0f;
        }
        // mouseMoveEvent turned dy upwards; the second minus restores the widget's direction, so a
        // drag 3 pixels up arrives as -3.
        model->rotateByDrag(truncated(rdx), truncated(-rdy), shift);
        projectModel();
        update();
        return;
    }
    case kHandTool:
        if (backgroundImage && backgroundImage->isSelected()) {
            backgroundImage->mouseMove(event, tool);
            update();
        } else if (alt && model->pastedAtomCount() > 0) {
            Vector3 d = slabDelta(position, false);
            if (shift) {
                const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
                // Unlike the locked pointer drag, the axis is chosen anew at each step, and equal
                // components both survive: (0.5, -0.5, 0.1) becomes (0.5, -0.5, 0).
                const double largest = std::max({ax, ay, az});
                if (ax != largest)
                    d.x = 0.0;
                if (ay != largest)
                    d.y = 0.0;
                if (az != largest)
                    d.z = 0.0;
            }
            model->movePastedAtoms(float(d.x), float(d.y), float(d.z));
            update();
        } else {
            panModel(dx, dy);
        }
        return;
    case kSelection3DRectTool:
        // A solid that is already complete is not stretched again; a drag that began inside one
        // passes without effect.
        if (selection3D && !selection3D->completed) {
            selection3D->mouseMove(event, 0);
            update();
        }
        return;
    case kSelection3DOvalTool:
    case kSelection3DEllipsoidTool:
        if (selection && !selection->completed)
            selection->mouseMove(event, 0);
        else if (!selection && selection3D && !selection3D->completed)
            selection3D->mouseMove(event, 0);
        update();
        return;
    default: return;
    }
}

void TSlabDrawingArea::toolRelease(int tool, QMouseEvent* event)
{
    switch (tool) {
    case kPointerTool:
    case kHandTool:
        if (backgroundImage && backgroundImage->isSelected()) {
            const QRect b = backgroundImage->bounds;
            // A drag may have moved the picture, so its centre is read back for later scaling. A
            // QRect's right is its last pixel, hence the 1: left 10 and right 109 give 60, the
            // same as fitBackgroundImage gets from x 10 and width 100.
            imageCentre = QPoint(roundToInt((b.left() + b.right() + 1) * 0.5), roundToInt((b.top() + b.bottom() + 1) * 0.5));
        }
        return;
    case kRectSelectionTool:
    case kOvalSelectionTool:
        // A click without a drag leaves an empty selection, which is removed. In either case the
        // pointer tool takes over, so the new outline can be moved straight away.
        if (selection && selection->isEmpty()) {
            delete selection;
            selection = nullptr;
        } else if (selection && !selection->completed) {
            selection->setCompleted(true);
        }
        update();
        setCurrentTool(kPointerTool);
        return;
    case kPolygonSelectionTool:
        // With the polygon still open a release does nothing, and the tool stays active for the
        // next vertex.
        if (selection && selection->completed) {
            selection->setCompleted(true);
            update();
            setCurrentTool(kPointerTool);
        }
        return;
    case kSelection3DRectTool:
        if (selection3D && !selection3D->completed) {
            // A click without a real drag leaves a solid with no extent, which is thrown away
            // rather than completed.
            if (selection3D->isDegenerate()) {
                delete selection3D;
                selection3D = nullptr;
            } else {
                selection3D->setCompleted(true);
                selection3D->setSelected(true);
                // A new solid starts with no dimming, whatever the flags held for the previous
                // one.
                dimInside = dimOutside = false;
                for (const char* name : {"actionCopy_Atoms", "actionCut_Atoms"}) {
                    // A search from the application object reaches only its own children, and
                    // windows are not among them, so the window's own actions are looked up
                    // separately below. With a solid present, its atoms can be copied and cut.
                    const QList<QAction*> found = qApp->findChildren<QAction*>(QString::fromLatin1(name));
                    for (QAction* action : found)
                        action->setEnabled(true);
                    if (window)
                        if (auto* own = window->findChild<QAction*>(QString::fromLatin1(name)))
                            own->setEnabled(true);
                }
            }
        }
        update();
        setCurrentTool(kPointerTool);
        return;
    case kSelection3DOvalTool:
    case kSelection3DEllipsoidTool:
        ovalTo3DRelease(tool == kSelection3DEllipsoidTool, event->modifiers());
        return;
    case kSelection3DPolygonTool:
        if (selection3D && selection3D->completed)
            dimInside = dimOutside = false;
        return;
    default: return;
    }
}

void TSlabDrawingArea::ovalTo3DRelease(bool ellipsoid, Qt::KeyboardModifiers modifiers)
{
    // The cast gives null when there is no 2-D selection or it is of another kind, for example
    // after a press inside an existing solid. The solid is then left alone and only the tool
    // changes.
    auto* oval = dynamic_cast<TOvalSelection*>(selection);
    if (oval && oval->isEmpty()) {
        delete selection;
        selection = nullptr;
        delete selection3D;
        selection3D = nullptr;
    } else if (oval) {
        if (!oval->completed)
            oval->setCompleted(true);
        if (ellipsoid)
            oval->setSelected(true);
        undimSelection();
        delete selection3D;
        selection3D = nullptr;
        // Shift makes the outline round by taking over the vertical radius: radii of 30 and 20
        // become 20 and 20. This has to happen before the solid is built from the oval.
        if (modifiers & Qt::ShiftModifier)
            oval->radiusX = oval->radiusY;
        if (ellipsoid)
            selection3D = new T3DEllipsoidSelection(model, *oval);
        else
            selection3D = new T3DOvalSelection(model, *oval);
        selection3D->setCompleted(true);
        dimInside = dimOutside = false;
        // The solid is constructed from the oval, so the oval is deleted only when that is done.
        delete selection;
        selection = nullptr;
    }
    update();
    setCurrentTool(kPointerTool);
}

void TSlabDrawingArea::toolDoubleClick(int tool)
{
    switch (tool) {
    case kPointerTool:
    case kRotateTool:
        resetModelOrientation();
        projectModel();
        update();
        if (tool == kRotateTool)
            setCurrentTool(kPointerTool);
        return;
    case kZoomTool:
        fitModelToView(width(), height());
        projectModel();
        // The fitted size counts as scale 1, so later zoom steps are counted from here.
        scale = savedScale = 1.0;
        update();
        return;
    case kPolygonSelectionTool:
        // A double click closes an open polygon, which ends the sequence of presses that
        // polygonPress would otherwise continue.
        if (selection && !selection->completed)
            selection->setCompleted(true);
        update();
        setCurrentTool(kPointerTool);
        return;
    case kSelection3DPolygonTool:
        if (selection3D && !selection3D->completed) {
            selection3D->setCompleted(true);
            selection3D->setSelected(true);
            dimInside = dimOutside = false;
        }
        setCurrentTool(kPointerTool);
        update();
        return;
    default: return;
    }
}

// --- keys -----------------------------------------------------------------------------------------------

void TSlabDrawingArea::stepLayer(int direction)
{
    // Needs a model; keyPressEvent has tested it before calling.
    const int n = model->layerCount;
    if (n <= 0)
        return;
    const int layer = model->currentLayer;
    int next;
    // The steps run in a ring that includes -1 for no single layer. With three layers, stepping up
    // goes -1, 0, 1, 2, -1, and stepping down goes -1, 2, 1, 0, -1.
    if (direction > 0)
        next = layer < 0 ? 0 : (layer < n - 1 ? layer + 1 : -1);
    else
        next = layer < 0 ? n - 1 : (layer > 0 ? layer - 1 : -1);
    // Going through the window keeps its layer list in step with the view. That call takes the
    // layer itself, while selectLayer takes the list index, which is one higher.
    if (window)
        window->selectLayerEntry(next);
    else
        selectLayer(next + 1);
}

// Undims the whole model instead of asking the solid for its atoms, so it can run after the solid
// is deleted. The flags are cleared too, so the selection menu does not show stale check marks.
void TSlabDrawingArea::discardSelection3D()
{
    delete selection3D;
    selection3D = nullptr;
    dimInside = dimOutside = false;
    if (model)
        model->undimAllAtoms();
}

void TSlabDrawingArea::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The modifier states are kept because other handlers, such as mousePressEvent and applyPinch,
    // read them instead of asking their own events.
    shiftDown = mods & Qt::ShiftModifier;
    altDown = mods & Qt::AltModifier;
    controlDown = mods & Qt::ControlModifier;
    if (altDown && currentTool() == kZoomTool)
        setCursor(crystalZoomCursor(true));
    if (!model) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The model sees the key first; if it uses the key, none of the handling below takes place.
    if (model->keyPress(event, shiftDown)) {
        update();
        return;
    }
    const bool imageSelected = backgroundImage && backgroundImage->isSelected();
    // Pasted atoms respond to the keys only where keysMovePastedAtoms allows it; otherwise the
    // arrows pass on to the picture or the layers.
    const bool pasted = keysMovePastedAtoms() && model->pastedAtomCount() > 0;
    switch (event->key()) {
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // One press removes one kind of thing, in this order: annotation objects, the 2-D
        // selection, the 3-D selection, pasted atoms, the picture.
        if (findSelectedObject()) {
            deleteSelectedObjects();
        } else if (selection && selection->isSelected()) {
            delete selection;
            selection = nullptr;
        } else if (selection3D && selection3D->isSelected()) {
            discardSelection3D();
        } else if (pasted) {
            model->clearPastedAtoms();
        } else if (imageSelected) {
            removeBackgroundImage();
            imageScaledToModel = false;
        } else {
            return;
        }
        update();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        if (findSelectedObject()) {
            moveSelectedObjects(short(step), 0);
        } else if (pasted) {
            model->movePastedAtomsOnScreen(float(step), 0.0f);
        } else if (imageSelected) {
            backgroundImage->moveBy(short(step), 0);
            // The remembered centre moves with the picture, so a later rescale keeps the nudged
            // position instead of jumping back.
            imageCentre.rx() += step;
        }
        update();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Up is -1 because widget y grows downwards.
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        if (findSelectedObject()) {
            moveSelectedObjects(0, short(step));
        } else if (imageSelected) {
            backgroundImage->moveBy(0, short(step));
            imageCentre.ry() += step;
        } else if (pasted) {
            // The model's y axis points up.
            model->movePastedAtomsOnScreen(0.0f, float(-step));
        } else if (model->layerCount > 0) {
            // The sign is turned back, so Up, with a step of -1, goes to the next higher layer.
            // This is reached only when no object, picture or pasted atoms took the key.
            stepLayer(-step);
            return;
        }
        update();
        return;
    }
    default: QWidget::keyPressEvent(event); return;
    }
}

// --- wheel and pinch ----------------------------------------------------------------------------------

void TSlabDrawingArea::wheelEvent(QWheelEvent* event)
{
    if (!model) {
        // An ignored event passes on to the parent widget, which may have a use for it.
        event->ignore();
        return;
    }
    event->accept();
    shiftDown = event->modifiers() & Qt::ShiftModifier;
    altDown = event->modifiers() & Qt::AltModifier;
    const int delta = event->angleDelta().y();
    // Qt counts wheel turns in eighths of a degree, so movements under 0.75 degrees are dropped as
    // too small to act on.
    if (std::abs(delta) < 6)
        return;
    // A usual wheel notch of 120 zooms by the square root of 1.2, about 1.095, and a notch back by
    // about 0.913. Their product is 1, so turning the wheel forth and back returns to the same
    // size.
    const double factor = std::pow(1.2, delta / 240.0);
    // When only the reciprocal lattice is shown, or Alt is held, the wheel resizes the lattice and
    // leaves the slab's zoom alone.
    if (model->latticeView == 1 || altDown) {
        if (TObject* lattice = latticeObject())
            lattice->scaleBy(factor);
    } else {
        zoomModel(factor);
    }
    update();
}

void TSlabDrawingArea::applyPinch(QPinchGesture::ChangeFlags changes, qreal scaleFactor, Qt::GestureState)
{
    if (!model || !(changes & QPinchGesture::ScaleFactorChanged) || scaleFactor == 1.0)
        return;
    if (model->latticeView == 1 || altDown) {
        if (TObject* lattice = latticeObject())
            lattice->scaleBy(scaleFactor);
    } else {
        zoomModel(scaleFactor);
        // The factor is a step since the last change, so it multiplies into the running scale, as
        // zoomClick does with its own factor.
        scale *= scaleFactor;
    }
    update();
}

// --- context menus ---------------------------------------------------------------------------------------

QAction* TSlabDrawingArea::addWindowEntry(QMenu* menu, const char* text, const char* slot, bool checkable,
                                          bool checked)
{
    QAction* action = menu->addAction(tr(text));
    action->setCheckable(checkable);
    action->setChecked(checked);
    QWidget* target = window;
    // The lambda runs later, so it holds its own copy of the slot name. The slot is found by name
    // at run time and must be a slot without arguments in the window; a misspelt name compiles,
    // and the entry then does nothing but log a warning.
    const QByteArray name(slot);
    // The drawing area is the connection's context, so the connection ends when the area is
    // destroyed.
    connect(action, &QAction::triggered, this, [target, name] {
        if (target)
            QMetaObject::invokeMethod(target, name.constData());
    });
    return action;
}

void TSlabDrawingArea::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (!model || !window)
        return;
    const QPoint p = event->pos();
    // The menus are tried from the most specific to the most general: the selected picture, the
    // selected solid, pasted atoms under the pointer, a selected atom, and last the main menu.
    if (backgroundImage && backgroundImage->isSelected() && backgroundImage->contains(p)) {
        auto menu = std::make_unique<QMenu>(tr("Image Options"));
        QAction* scaleEntry = addWindowEntry(menu.get(), "Scale to model", "doCommandScaleBackgroundImage", true,
                                             imageScaledToModel);
        // A picture measured in pixels carries no length to compare with the model, so it cannot
        // be scaled to it.
        scaleEntry->setEnabled(backgroundImage->unitCode != kUnitPixels);
        menu->exec(event->globalPos());
        return;
    }
    if (selection3D && selection3D->isSelected() && selection3D->contains(p)) {
        showSelectionMenu(event);
        return;
    }
    if (model->pastedAtomCount() > 0 && model->pointHitsPastedAtoms(p)) {
        auto menu = std::make_unique<QMenu>();
        addWindowEntry(menu.get(), "Merge Atoms", "doCommandMergeAtoms");
        menu->exec(event->globalPos());
        update();
        return;
    }
    DoublePoint point{double(p.x()), double(p.y())};
    DisplayAtom picked;
    if (model->pickAtom(point, picked) && picked.state == kAtomSelected) {
        auto menu = std::make_unique<QMenu>();
        QAction* deselect = menu->addAction(tr("Deselect Atoms"));
        // exec returns null when the menu is dismissed, so without a choice the code goes on to
        // the main menu.
        if (menu->exec(event->globalPos()) == deselect) {
            model->deselectAll();
            update();
            return;
        }
    }
    showMainMenu(event);
}

void TSlabDrawingArea::addMainMenuHead(QMenu* menu)
{
    addWindowEntry(menu, "Edit...", "doCommandCrossSectionEdit");
    // The lattice settings appear only while a reciprocal lattice is in view, alone or beside the
    // real one.
    if (model->latticeView != 0) {
        addWindowEntry(menu, "Edit Reciprocal Lattice Settings...", "doSetReciprocalLatticeOptions");
        menu->addSeparator();
    }
}

void TSlabDrawingArea::addViewSubmenus(QMenu* menu)
{
    QMenu* view = menu->addMenu(tr("View Options"));
    // The value is 0 for the real lattice, 1 for the reciprocal one and 2 for both, so one of the
    // three entries is checked. Marks are read from the model as the menu is built, which happens
    // anew for each request, so they need no upkeep.
    const int lattice = model->latticeView;
    addWindowEntry(view, "View Real Lattice", "doCommandViewRealLattice", true, lattice == 0);
    addWindowEntry(view, "View Reciprocal Lattice", "doCommandViewReciprocalLattice", true, lattice == 1);
    addWindowEntry(view, "View Real and Reciprocal Lattice", "doCommandViewRealAndReciprocalLattice", true,
                   lattice == 2);
    view->addSeparator();
    addWindowEntry(view, "Show Unit Cell Boundary", "doCommandToggleDrawUnitCellOutline", true,
                   model->drawUnitCellOutline);
    addWindowEntry(view, "Draw Labels", "doCommandToggleDrawLabels", true, model->drawLabels);
    view->addSeparator();
    addWindowEntry(view, "Show Bonds", "doCommandToggleShowBonds", true, model->showBonds);
    addWindowEntry(view, "Edit Bonds...", "doCommandEditBonds");
    view->addSeparator();
    addWindowEntry(view, "Show Site Properties Inspector", "doCommandEditSiteProperties");
    view->addSeparator();

    QMenu* style = menu->addMenu(tr("Model View"));
    // The display style is 0 for ball and stick, 1 for wireframe and 2 for space filling; the
    // entries must keep matching these numbers.
    addWindowEntry(style, "Ball & Stick", "doCommandDrawBallAndSticks", true, model->displayStyle == 0);
    addWindowEntry(style, "Wireframe", "doCommandDrawWireFrame", true, model->displayStyle == 1);
    addWindowEntry(style, "Space Filling", "doCommandDrawSpaceFilling", true, model->displayStyle == 2);
}

void TSlabDrawingArea::showMainMenu(QContextMenuEvent* event)
{
    auto menu = std::make_unique<QMenu>();
    addMainMenuHead(menu.get());
    addViewSubmenus(menu.get());
    menu->addSeparator();
    // The entries for the particular kind of document are added in the middle, between the shared
    // view entries and the layer options.
    addMainMenuDocumentEntries(menu.get());
    addWindowEntry(menu.get(), "Outline Atoms not in Current Layer", "doCommandOutlineAtomsNotInLayer", true,
                   model->outlineAtomsNotInLayer);
    addWindowEntry(menu.get(), "Draw Bonds not in visible Layer", "doCommandDrawBondsNotInVisibleLayer", true,
                   model->drawBondsNotInVisibleLayer);
    menu->addSeparator();
    addWindowEntry(menu.get(), "Constrain Clicks to Atoms", "doCommandToggleConstrainClicks", true,
                   model->constrainClicks);
    menu->addSeparator();
    addWindowEntry(menu.get(), "Create Crystal From View", "doCommandCreateCrystal");
    // exec waits until the menu closes, so the menu can be freed when this method returns.
    menu->exec(event->globalPos());
}

void TSlabDrawingArea::showSelectionMenu(QContextMenuEvent* event)
{
    auto menu = std::make_unique<QMenu>(tr("Selection Options"));
    addWindowEntry(menu.get(), "Select Atoms", "doCommandSelectAtomsInSelection");
    menu->addSeparator();
    // The marks come from the area's own flags, so code that replaces or deletes the solid has to
    // reset them, or the menu would claim dimming that is gone.
    addWindowEntry(menu.get(), "Dim Atoms Inside Selection", "doCommandDimAtomsInSelection", true, dimInside);
    addWindowEntry(menu.get(), "Dim Atoms Outside Selection", "doCommandDimAtomsNotInSelection", true, dimOutside);
    menu->addSeparator();
    addSelectionMenuDocumentEntries(menu.get());
    addWindowEntry(menu.get(), "Cut Atoms Inside Selection", "doCommandCutAtoms");
    addWindowEntry(menu.get(), "Cut Atoms Outside Selection", "doCommandCutAtomsOutside");
    menu->addSeparator();
    addWindowEntry(menu.get(), "Create Crystal From Selection", "doCommandCreateCrystalFromAtomsInSelection");
    menu->exec(event->globalPos());
}
