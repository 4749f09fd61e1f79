/*
 * Runs the 2-D view of a crystal: it converts between screen and model coordinates, paints, and
 * sends mouse, wheel, pinch, key and menu input to the crystal, the 3-D selection, the display
 * objects or the background picture. A press stores the point and the modifier keys, moves work on
 * the step since the previous point, and a release finishes a new selection and goes back to the
 * pointer tool. Rotation and zoom belong to the crystal, while the area keeps the selection with
 * its dimming and hiding flags and the picture's centre. The flags must be cleared when their
 * selection goes, and the picture rescaled when the crystal zooms.
 */
#include "ui/crystalview/crystal_drawing_area.h"

#include "core/printed_numbers.h"
#include "model/annotations/3d_cuboid_selection.h"
#include "model/annotations/3d_ellipsoid_selection.h"
#include "model/annotations/3d_oval_selection.h"
#include "model/annotations/3d_polygon_selection.h"
#include "model/annotations/3d_selection.h"
#include "ui/frame/window_list.h"
#include "ui/frame/tool_window.h"
#include "core/color.h"
#include "core/numeric.h"
#include "core/object.h"
#include "core/object_list.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/dialogs/site_browser.h"
#include "model/diffraction/recip_lattice.h"
#include "model/image/image.h"

#include <QActionGroup>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// The background picture as the image it is: plain images and the section
// and stack images derived from them; null for any other object.
TImage* imageOf(TObject* object)
{
    if (!object)
        return nullptr;
    const ObjectKind k = object->kind;
    if (k == kObjectKindImage || k == kObjectKindSectionImage || k == kObjectKindStackImage)
        return static_cast<TImage*>(object);
    return nullptr;
}

} // namespace

// Combines a bitmap and a mask from the application's resources. If either cannot be loaded the
// arrow is returned, since the shaped cursor needs both.
QCursor crystalZoomCursor(bool zoomOut)
{
    const QBitmap bits = QBitmap::fromImage(
        QImage(zoomOut ? QStringLiteral(":/Images/zoomDownCursor.png") : QStringLiteral(":/Images/zoomUpCursor.png")));
    const QBitmap mask = QBitmap::fromImage(QImage(":/Images/zoomCursorMask.png"));
    if (bits.isNull() || mask.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(bits, mask); // hot spot at the centre
}

// Turns the point by the upper 3 x 3 part of the view matrix, then applies the zoom and adds the
// fourth column. Both vectors are results: rotated gets the turned point before zoom and shift,
// and point is overwritten. Without rotation, with zoom 10, shift (100, 50, 0) and height 400, the
// point (2, 3, 1) becomes (120, 320, 10).
void projectThroughCrystalView(const TCrystalObject& crystal, int viewHeight, Vector3& rotated, Vector3& point)
{
    const Matrix4& m = crystal.viewMatrix;
    const float zoom = crystal.zoom;
    const float px = float(point.x), py = float(point.y), pz = float(point.z);
    const float rx = float(m[0][0]) * px + float(m[0][1]) * py + float(m[0][2]) * pz;
    const float ry = float(m[1][0]) * px + float(m[1][1]) * py + float(m[1][2]) * pz;
    const float rz = float(m[2][0]) * px + float(m[2][1]) * py + float(m[2][2]) * pz;
    rotated = Vector3(rx, ry, rz);
    point.x = rx * zoom + float(m[0][3]);
    // Model y grows upwards and screen y downwards, so y is measured from the bottom of the view:
    // 400 - (3 * 10 + 50) = 320 in the example above.
    point.y = float(viewHeight) - (ry * zoom + float(m[1][3]));
    point.z = rz * zoom + float(m[2][3]);
}

namespace {

// Drops the fraction towards zero: 7.9 becomes 7 and -7.9 becomes -7. The IntRect conversions use
// it in both directions, while the QRect ones go through roundToInt.
int truncated(double v)
{
    return static_cast<int>(v);
}

} // namespace

// --- construction -----------------------------------------------------------------

TCrystalDrawingArea::TCrystalDrawingArea(TCrystal* crystal_, TCrystalWindow* window_)
    : TDrawingArea(window_), crystal(crystal_), window(window_)
{
}

TCrystalDrawingArea::~TCrystalDrawingArea()
{
    // The selection is owned by the area and goes with it; the crystal and the window are left
    // alone.
    delete selection3D;
    selection3D = nullptr;
    removeBackgroundImage();
}

bool TCrystalDrawingArea::recording() const
{
    return window && window->recording;
}

TObject* TCrystalDrawingArea::latticeObject() const
{
    return crystal ? crystal->reciprocalLattice : nullptr;
}

// --- background picture -------------------------------------------------------------

void TCrystalDrawingArea::setBackgroundImage(TObject* image)
{
    adoptBackgroundPicture(backgroundImage, image);
}

void TCrystalDrawingArea::removeBackgroundImage()
{
    dropBackgroundPicture(backgroundImage);
}

void TCrystalDrawingArea::placeBackgroundImage()
{
    if (!backgroundImage)
        return;
    const TImage* image = imageOf(backgroundImage);
    // An image gives its own pixel size; any other object has none to offer, so the size of its
    // present bounds is fitted instead.
    const QSize size = image ? QSize(image->width, image->height) : backgroundImage->bounds.size();
    const QRect placed = fittedPictureRect(size, this->size());
    backgroundImage->setRect(placed);
    // The centre is kept because later rescaling grows or shrinks the picture around it. A picture
    // placed at x = 20 with width 300 has its centre at 170.
    imageCentreX = placed.x() + placed.width() / 2;
    imageCentreY = placed.y() + placed.height() / 2;
    // Fitting to the window ends the tie to the crystal's zoom, so later zooms and resizes leave
    // the picture's size alone.
    scaleImageToModel = false;
}

void TCrystalDrawingArea::scaleBackgroundImageToModel()
{
    if (!backgroundImage || !crystal)
        return;
    const TImage* image = imageOf(backgroundImage);
    QRect scaled;
    // The rectangle changes only when pictureRectAtZoom succeeds; an object that is not an image,
    // or an image it gives no rectangle for, stays as it is.
    if (image && pictureRectAtZoom(*image, crystal->zoom, QPoint(imageCentreX, imageCentreY), &scaled))
        backgroundImage->setRect(scaled);
}

bool TCrystalDrawingArea::backgroundImageCalibrated() const
{
    const TImage* image = imageOf(backgroundImage);
    // imageOf returns null both for no picture and for an object of another kind, so either counts
    // as not calibrated.
    return image && (image->unitCode == kUnitAngstrom || image->unitCode == kUnitNanometre);
}

// The zoom tool, the wheel and the pinch come through here, so a picture tied to the model scale
// follows them. The crystal is scaled first because scaleBackgroundImageToModel reads its new
// zoom.
void TCrystalDrawingArea::zoomCrystal(double factor)
{
    if (!crystal)
        return;
    crystal->scaleBy(factor);
    if (backgroundImage && scaleImageToModel)
        scaleBackgroundImageToModel();
}

// --- delete cascade -------------------------------------------------------------------

bool TCrystalDrawingArea::deleteSelectedItems()
{
    // One call removes the first of three things it finds: the selected display objects, then the
    // selected 3-D selection, then the selected picture. False tells the caller that nothing was
    // selected and no repaint is needed.
    if (findSelectedObject()) {
        deleteSelectedObjects();
        currentObject = nullptr;
        return true;
    }
    if (selection3D && selection3D->isSelected()) {
        delete selection3D;
        selection3D = nullptr;
        if (crystal)
            crystal->resetAtomOpacity();
        // The four flags describe atoms relative to this selection, so they return to their
        // defaults with it: nothing dimmed and everything drawn.
        dimInsideSelection = false;
        dimOutsideSelection = false;
        drawInsideSelection = true;
        drawOutsideSelection = true;
        return true;
    }
    if (backgroundImage && backgroundImage->isSelected()) {
        removeBackgroundImage();
        scaleImageToModel = false;
        return true;
    }
    return false;
}

// --- conversions ------------------------------------------------------------------------

Vector3 TCrystalDrawingArea::toScreen(double x, double y, double z) const
{
    // Needs a crystal. The callers test for one first and otherwise fall back on the conversion of
    // TDrawingArea; the same holds for toCartesian.
    return crystal->cartesianToScreen(Vector3(x, y, z));
}

Vector3 TCrystalDrawingArea::toCartesian(double x, double y, double z) const
{
    return crystal->screenToCartesian(Vector3(x, y, z));
}

void TCrystalDrawingArea::screenToModel(DoubleRect& r)
{
    if (!crystal)
        return TDrawingArea::screenToModel(r);
    // Just two opposite corners are converted. A view that is turned or flips y can swap their
    // order, so a caller that needs left < right and top < bottom has to put them in order itself.
    const Vector3 a = toCartesian(r.left, r.top), b = toCartesian(r.right, r.bottom);
    r.left = a.x;
    r.top = a.y;
    r.right = b.x;
    r.bottom = b.y;
}

void TCrystalDrawingArea::screenToModel(DoublePoint& p)
{
    if (!crystal)
        return TDrawingArea::screenToModel(p);
    const Vector3 c = toCartesian(p.x, p.y);
    // Unlike the QPointF overload, which keeps the fraction, this one goes through roundToInt.
    p.x = roundToInt(c.x);
    p.y = roundToInt(c.y);
}

void TCrystalDrawingArea::screenToModel(QPointF& p)
{
    if (!crystal)
        return TDrawingArea::screenToModel(p);
    const Vector3 c = toCartesian(p.x(), p.y());
    p = QPointF(c.x, c.y);
}

void TCrystalDrawingArea::screenToModel(QRectF& r)
{
    if (!crystal)
        return TDrawingArea::screenToModel(r);
    // Both corners are computed before the first setter runs, because the setters change the
    // rectangle that is being read.
    const Vector3 a = toCartesian(r.left(), r.top()), b = toCartesian(r.right(), r.bottom());
    r.setLeft(a.x);
    r.setTop(a.y);
    r.setRight(b.x);
    r.setBottom(b.y);
}

void TCrystalDrawingArea::screenToModel(QRect& r)
{
    if (!crystal)
        return TDrawingArea::screenToModel(r);
    // QRect's right and bottom are its last pixels, so QRect(0, 0, 100, 50) has its second corner
    // converted from (99, 49) and not from (100, 50).
    const Vector3 a = toCartesian(r.left(), r.top()), b = toCartesian(r.right(), r.bottom());
    r.setLeft(roundToInt(a.x));
    r.setTop(roundToInt(a.y));
    r.setRight(roundToInt(b.x));
    r.setBottom(roundToInt(b.y));
}

void TCrystalDrawingArea::screenToModel(IntRect& r)
{
    if (!crystal)
        return TDrawingArea::screenToModel(r);
    const Vector3 a = toCartesian(r.left, r.top), b = toCartesian(r.right, r.bottom);
    r.left = truncated(a.x);
    r.top = truncated(a.y);
    r.right = truncated(b.x);
    r.bottom = truncated(b.y);
}

void TCrystalDrawingArea::screenToModel(RoundedPoint& p)
{
    if (!crystal)
        return TDrawingArea::screenToModel(p);
    const Vector3 c = toCartesian(p.x, p.y);
    p.x = c.x;
    p.y = c.y;
}

void TCrystalDrawingArea::screenToModel(QPoint& p)
{
    if (!crystal)
        return TDrawingArea::screenToModel(p);
    const Vector3 c = toCartesian(p.x(), p.y());
    p = QPoint(roundToInt(c.x), roundToInt(c.y));
}

void TCrystalDrawingArea::modelToScreen(DoubleRect& r)
{
    if (!crystal)
        return TDrawingArea::modelToScreen(r);
    const Vector3 a = toScreen(r.left, r.top), b = toScreen(r.right, r.bottom);
    r.left = a.x;
    r.top = a.y;
    r.right = b.x;
    r.bottom = b.y;
}

void TCrystalDrawingArea::modelToScreen(DoublePoint& p)
{
    if (!crystal)
        return TDrawingArea::modelToScreen(p);
    const Vector3 s = toScreen(p.x, p.y);
    p.x = s.x;
    p.y = s.y;
}

void TCrystalDrawingArea::modelToScreen(QPointF& p)
{
    if (!crystal)
        return TDrawingArea::modelToScreen(p);
    const Vector3 s = toScreen(p.x(), p.y());
    p = QPointF(s.x, s.y);
}

void TCrystalDrawingArea::modelToScreen(QRectF& r)
{
    if (!crystal)
        return TDrawingArea::modelToScreen(r);
    const Vector3 a = toScreen(r.left(), r.top()), b = toScreen(r.right(), r.bottom());
    r.setLeft(a.x);
    r.setTop(a.y);
    r.setRight(b.x);
    r.setBottom(b.y);
}

void TCrystalDrawingArea::modelToScreen(QRect& r)
{
    if (!crystal)
        return TDrawingArea::modelToScreen(r);
    const Vector3 a = toScreen(r.left(), r.top()), b = toScreen(r.right(), r.bottom());
    r.setLeft(roundToInt(a.x));
    r.setTop(roundToInt(a.y));
    r.setRight(roundToInt(b.x));
    r.setBottom(roundToInt(b.y));
}

void TCrystalDrawingArea::modelToScreen(IntRect& r)
{
    if (!crystal)
        return TDrawingArea::modelToScreen(r);
    const Vector3 a = toScreen(r.left, r.top), b = toScreen(r.right, r.bottom);
    r.left = truncated(a.x);
    r.top = truncated(a.y);
    r.right = truncated(b.x);
    r.bottom = truncated(b.y);
}

void TCrystalDrawingArea::modelToScreen(RoundedPoint& p)
{
    if (!crystal)
        return TDrawingArea::modelToScreen(p);
    const Vector3 s = toScreen(p.x, p.y);
    p.x = s.x;
    p.y = s.y;
}

void TCrystalDrawingArea::modelToScreen(QPoint& p)
{
    if (!crystal)
        return TDrawingArea::modelToScreen(p);
    const Vector3 s = toScreen(p.x(), p.y());
    // Truncates, while screenToModel for a QPoint rounds, so going there and back need not end on
    // the same pixel.
    p = QPoint(truncated(s.x), truncated(s.y));
}

void TCrystalDrawingArea::projectPoint3D(Vector3& out, const Vector3& in)
{
    if (!crystal)
        return TDrawingArea::projectPoint3D(out, in);
    Vector3 rotated, point = in;
    // Uses the widget's present height for the flip of y, so a result is good only until the view
    // is resized.
    projectThroughCrystalView(*crystal, height(), rotated, point);
    out = point;
}

// Works in place: point goes in as a model position and comes out as a screen position, with the
// turned position in rotated. Without a crystal both hold the unchanged input.
void TCrystalDrawingArea::projectPointInView(Vector3& rotated, Vector3& point)
{
    if (!crystal) {
        rotated = point;
        return;
    }
    projectThroughCrystalView(*crystal, height(), rotated, point);
}

void TCrystalDrawingArea::unprojectPoint3D(Vector3& out, const Vector3& in)
{
    // The z of the input takes part, so a caller has to supply the screen depth as well as x and
    // y.
    out = crystal ? toCartesian(in.x, in.y, in.z) : in;
}

int TCrystalDrawingArea::screenToModelX(int x)
{
    // The other coordinate is taken as 0. The result fits a whole point only if model x does not
    // depend on screen y; otherwise the point overloads, which convert both coordinates together,
    // are the ones to use. The same holds for the other single-axis conversions below.
    return crystal ? roundToInt(toCartesian(x, 0.0).x) : TDrawingArea::screenToModelX(x);
}

double TCrystalDrawingArea::screenToModelX(double x)
{
    return crystal ? toCartesian(x, 0.0).x : TDrawingArea::screenToModelX(x);
}

int TCrystalDrawingArea::screenToModelY(int y)
{
    return crystal ? roundToInt(toCartesian(0.0, y).y) : TDrawingArea::screenToModelY(y);
}

double TCrystalDrawingArea::screenToModelY(double y)
{
    return crystal ? toCartesian(0.0, y).y : TDrawingArea::screenToModelY(y);
}

int TCrystalDrawingArea::modelToScreenX(int x)
{
    return crystal ? roundToInt(toScreen(x, 0.0).x) : TDrawingArea::modelToScreenX(x);
}

double TCrystalDrawingArea::modelToScreenX(double x)
{
    return crystal ? toScreen(x, 0.0).x : TDrawingArea::modelToScreenX(x);
}

int TCrystalDrawingArea::modelToScreenY(int y)
{
    return crystal ? roundToInt(toScreen(0.0, y).y) : TDrawingArea::modelToScreenY(y);
}

double TCrystalDrawingArea::modelToScreenY(double y)
{
    return crystal ? toScreen(0.0, y).y : TDrawingArea::modelToScreenY(y);
}

// --- painting and resizing --------------------------------------------------------------

void TCrystalDrawingArea::paintEvent(QPaintEvent*)
{
    if (!crystal || !window)
        return;
    QPainter painter(this);
    paintPicture(painter);
}

// Takes whatever painter it is given, but lays the picture out for the widget's own rectangle.
// Later items cover earlier ones: fill, background picture, crystal, display objects and, on top,
// the 3-D selection.
void TCrystalDrawingArea::paintPicture(QPainter& painter)
{
    if (!crystal || !window)
        return;
    const QRect r = rect();
    crystal->setRect(r);

    // Kind 6 is the window's own colour; the other kinds are looked up among the plain ones. A
    // null result means no fill, and the painter's background is then left alone too.
    const ColorRGB* fill =
        window->colorKind == 6 ? &window->windowColor : plainBackgroundColor(window->colorKind);
    if (fill) {
        const QColor color = fill->toQColor();
        painter.setPen(color);
        painter.fillRect(r, color);
        // Drawings that pick their colours by the background read it here.
        painter.setBackground(color);
    }
    painter.setRenderHint(QPainter::Antialiasing, window->antiAliased);
    if (backgroundImage)
        backgroundImage->draw(&painter);
    // After a fill the pen still has the background colour, and lines drawn with it would not
    // show.
    painter.setPen(Qt::black);
    crystal->draw(&painter);
    drawObjects(&painter);
    if (selection3D)
        selection3D->draw(&painter);
}

void TCrystalDrawingArea::resizeEvent(QResizeEvent* event)
{
    TDrawingArea::resizeEvent(event);
    if (!crystal)
        return;
    crystal->setViewRect(rect());
    crystal->setRect(0, 0, short(width()), short(height()));
    // A picture tied to the model is moved back to the middle, (400, 300) for a view of 800 x 600,
    // and rescaled there. Any other picture keeps its place.
    if (backgroundImage && scaleImageToModel) {
        imageCentreX = width() / 2;
        imageCentreY = height() / 2;
        scaleBackgroundImageToModel();
        update();
    }
}

// --- mouse tools ------------------------------------------------------------------------

void TCrystalDrawingArea::switchDimmingOff()
{
    // Has to run while the selection still exists, because the same selection is what tells the
    // crystal which atoms to restore. Callers that replace a selection therefore call this before
    // the delete. The hiding flags are not touched.
    if (!crystal || !selection3D)
        return;
    if (dimInsideSelection) {
        dimInsideSelection = false;
        crystal->dimAtomsInside3DSelection(selection3D, false);
    }
    if (dimOutsideSelection) {
        dimOutsideSelection = false;
        crystal->dimAtomsOutside3DSelection(selection3D, false);
    }
}

void TCrystalDrawingArea::reapplySelectionFlags()
{
    // Sends only the flags that differ from their defaults, after the selection has moved or
    // changed shape. The senses are opposite: the dim calls take true to dim, the draw calls take
    // false to hide.
    if (!crystal || !selection3D)
        return;
    if (dimInsideSelection)
        crystal->dimAtomsInside3DSelection(selection3D, true);
    if (dimOutsideSelection)
        crystal->dimAtomsOutside3DSelection(selection3D, true);
    if (!drawInsideSelection)
        crystal->drawAtomsInside3DSelection(selection3D, false);
    if (!drawOutsideSelection)
        crystal->drawAtomsOutside3DSelection(selection3D, false);
}

void TCrystalDrawingArea::mousePressEvent(QMouseEvent* event)
{
    if (recording() || !crystal || !window)
        return;
    makeCurrentWindow(window);
    const QPoint p = event->position().toPoint();
    // The edges count as inside.
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // Stored before the button test, so a press of another button also starts a drag from the
    // right place.
    previousPoint = currentPoint = pressPoint = p;
    // Measured from the crystal's view centre: with the centre at (400, 300), a press at (450,
    // 280) gives (50, -20).
    previousDragVector = Vector4(p.x() - crystal->viewCentre.x, p.y() - crystal->viewCentre.y, 0.0, 0.0);
    if (event->button() != Qt::LeftButton)
        return;
    mouseDown = true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Kept as members because pointerPress and applyPinch, among others, read them without having
    // the modifiers of an event at hand.
    shiftDown = modifiers.testFlag(Qt::ShiftModifier);
    altDown = modifiers.testFlag(Qt::AltModifier);
    controlDown = modifiers.testFlag(Qt::ControlModifier);

    const int tool = currentTool();
    switch (tool) {
    case kPointerTool: pointerPress(event, p); break;
    case kZoomTool: {
        const double factor = zoomClickFactor(shiftDown, altDown);
        const double oldScale = scale;
        scale = oldScale * factor;
        // The crystal gets the ratio of new to old scale, which is the click factor again; the
        // changed scale is what applyPinch compares with later.
        zoomCrystal(float(scale / oldScale));
        update();
        break;
    }
    case kRulerTool:
        crystal->measureDistance(p, false);
        update();
        break;
    case kRotateTool:
        // Gives the crystal's own drag state its starting point before the move handler calls
        // rotateByMouse.
        crystal->lastMouseX = int16_t(p.x());
        crystal->lastMouseY = int16_t(p.y());
        crystal->previousRotationVector =
            Vector4(p.x() - crystal->viewCentre.x, p.y() - crystal->viewCentre.y, 0.0, 0.0);
        break;
    case kQuestionMarkTool:
        crystal->showAtomInfo(p, altDown);
        update();
        break;
    case kAnimateTool:
        // The click is a switch: a running animation stops. Otherwise the start mode is 0 with
        // Alt, 2 with Shift and 1 with neither, and Alt wins when both are held.
        if (window->animating)
            window->stopAnimation();
        else
            window->startAnimation(altDown ? 0 : (shiftDown ? 2 : 1));
        break;
    case kAngleTool:
        crystal->measureAngle(p, false);
        update();
        break;
    case kPlaneTool:
        if (window->planeToolClick(p, altDown))
            update();
        break;
    case kPickerTool: colourPickerPress(p, modifiers); break;
    case kLineTool:
        crystal->connectAtoms(p, shiftDown);
        update();
        break;
    case kSelection3DRectTool:
    case kSelection3DOvalTool:
    case kSelection3DEllipsoidTool: selection3DPress(tool, p); break;
    case kSelection3DPolygonTool: polygonSelectionPress(p); break;
    default: break;
    }
}

void TCrystalDrawingArea::pointerPress(QMouseEvent* event, const QPoint& p)
{
    // 1. The 3-D selection's handles.
    if (selection3D) {
        // A press inside a selected selection keeps it selected. With Alt it inserts a vertex, or
        // with Alt and Shift deletes one, and the press ends there. Without Alt, or after a press
        // outside has deselected it, the press goes on to the tests below.
        if (selection3D->isSelected()) {
            if (selection3D->contains(p)) {
                if (altDown) {
                    if (shiftDown)
                        selection3D->deleteVertexAt(p);
                    else
                        selection3D->insertVertexAt(p);
                    update();
                    return;
                }
            } else {
                selection3D->setSelected(false);
            }
        } else if (selection3D->contains(p) && !selection3D->containsPixel(p, true)) {
            // Taken when contains accepts the point but containsPixel(p, true) does not; the
            // objects and atoms behind it then do not see the press.
            selection3D->setSelected(true);
            update();
            return;
        }
    }
    // 2. The display objects.
    deselectAllObjects();
    // Cleared before the new search, so a press that hits nothing does not leave the previous
    // object current.
    currentObject = nullptr;
    if (displayList)
        if (TObject* hit = displayList->objectAt(p)) {
            hit->setSelected(true);
            currentObject = hit;
            update();
            return;
        }
    // 3. The crystal's annotations.
    if (crystal->annotations) {
        crystal->annotations->deselectAll();
        if (TObject* hit = crystal->annotations->objectAt(p)) {
            hit->setSelected(true);
            update();
            return;
        }
    }
    // 4. An atom: its read-out.
    QPoint at = p;
    const int index = crystal->findAtomIndexAt(at);
    if (index >= 0) {
        const DisplayAtom& record = crystal->displayAtoms[index];
        // The symbol and the suffix are joined without a space: Si with the suffix 1 reads "Atom:
        // Si1". A null symbol prints as nothing.
        char text[256];
        // The view's cartesian position, in angstroms.
        printInto(text, "Atom: %s%s\t x = %.2f \u00c5, y = %.2f \u00c5, z = %.2f \u00c5",
                      record.atom.symbol ? record.atom.symbol : "", record.atom.labelSuffix, record.viewX,
                      record.viewY, record.viewZ);
        crystal->showInfo(text);
        if (backgroundImage)
            backgroundImage->setSelected(false);
        update();
        return;
    }
    // 5. The crystal itself, then the background picture.
    static_cast<TObject*>(crystal)->mousePress(event, kPointerTool);
    // Nothing in front was hit, so the picture becomes selected if it contains the press and loses
    // its selection if not.
    if (backgroundImage)
        backgroundImage->setSelected(!currentObject && backgroundImage->contains(p));
    update();
}

void TCrystalDrawingArea::colourPickerPress(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    QPoint at = p;
    const int index = crystal->findAtomIndexAt(at);
    if (index < 0)
        return;
    // Alt takes the atom's colour into the shared picker colour and changes no atom. The colour
    // object is made on first use and overwritten after that, so the pointer stays the same.
    if (modifiers.testFlag(Qt::AltModifier)) {
        if (!gPickerColor)
            gPickerColor = new ColorRGB;
        *gPickerColor = crystal->displayAtoms[index].atom.color;
        return;
    }
    const bool sameKind = modifiers.testFlag(Qt::ShiftModifier);
    // A colour taken earlier wins; the dialog, which starts from the atom's present colour, opens
    // only when there is none. If it gives no colour, the optional stays empty and the atoms keep
    // theirs.
    std::optional<ColorRGB> colour;
    if (gPickerColor)
        colour = *gPickerColor;
    else if (const std::optional<QColor> chosen =
                 userInteraction().getColor(crystal->displayAtoms[index].atom.color.toQColor(), QString()))
        colour = toColorRGB(*chosen);
    if (colour) {
        crystal->applyPickedColor(index, *colour, sameKind, true);
        crystal->clearAtomSelection();
        update();
    }
    crystal->refreshAtomProperties();
    if (crystal->siteBrowser)
        crystal->siteBrowser->update();
    crystal->modified = true;
}

void TCrystalDrawingArea::selection3DPress(int tool, const QPoint& p)
{
    deselectAllObjects();
    if (selection3D && selection3D->contains(p)) {
        // The drag moves or reshapes the selection under the press.
        update();
        return;
    }
    if (selection3D) {
        // The dimming is undone through the old selection, so this must come before the delete.
        switchDimmingOff();
        delete selection3D;
        selection3D = nullptr;
    }
    // The press handler sends just three tools here, so the default case is the ellipsoid.
    switch (tool) {
    case kSelection3DRectTool: selection3D = new T3DCuboidSelection(p, crystal); break;
    case kSelection3DOvalTool: selection3D = new T3DOvalSelection(p, crystal); break;
    default: selection3D = new T3DEllipsoidSelection(p, crystal); break;
    }
    selection3D->setDrawingArea(this);
    update();
}

void TCrystalDrawingArea::polygonSelectionPress(const QPoint& p)
{
    deselectAllObjects();
    // An unfinished selection takes the press as its next vertex. addVertex may complete the
    // shape, and the pointer tool is then set so that further presses do not start a new polygon.
    if (selection3D && !selection3D->completed) {
        selection3D->addVertex(p);
        if (selection3D->completed)
            setCurrentTool(kPointerTool);
        update();
        return;
    }
    // A press inside a finished polygon keeps it. A press outside, or a finished selection of
    // another shape, leads to a new polygon beginning at this point.
    if (selection3D && selection3D->typeTag() == kObjectKind3DPolygonSelection && selection3D->contains(p)) {
        update();
        return;
    }
    switchDimmingOff();
    delete selection3D;
    selection3D = new T3DPolygonSelection(p, crystal);
    selection3D->setDrawingArea(this);
    selection3D->setSelected(true);
    dimInsideSelection = false;
    dimOutsideSelection = false;
    update();
}

// Returns true when the picture took the move. The callers then return at once and skip the common
// end of mouseMoveEvent, so previousPoint is brought forward here.
bool TCrystalDrawingArea::dragBackgroundImage(QMouseEvent* event, int tool)
{
    if (!backgroundImage || !backgroundImage->isSelected())
        return false;
    backgroundImage->mouseMove(event, tool);
    previousPoint = event->position().toPoint();
    update();
    return true;
}

void TCrystalDrawingArea::panCrystal(const QPoint& to)
{
    // Passes previous minus present: a drag from (100, 100) to (110, 95) gives (-10, 5).
    // previousPoint is not changed here; mouseMoveEvent does that after the switch.
    crystal->panBy(float(previousPoint.x() - to.x()), float(previousPoint.y() - to.y()));
    update();
}

void TCrystalDrawingArea::mouseMoveEvent(QMouseEvent* event)
{
    if (recording() || !crystal || !window)
        return;
    const QPoint m = event->position().toPoint();
    currentPoint = m;
    const int tool = currentTool();
    // The crystal is asked first, and a move it takes does not reach the tools below.
    if (static_cast<TObject*>(crystal)->mouseMove(event, tool)) {
        update();
        return;
    }
    switch (tool) {
    case kRotateTool:
        currentDragVector = Vector4(m.x() - crystal->viewCentre.x, m.y() - crystal->viewCentre.y, 0.0, 0.0);
        // Alt turns the rotate tool into a pan for as long as it is held, with the same step as
        // panCrystal.
        if (event->modifiers().testFlag(Qt::AltModifier)) {
            crystal->panBy(float(previousPoint.x() - m.x()), float(previousPoint.y() - m.y()));
        } else {
            crystal->rotateByMouse(event);
            if (selection3D) {
                // Turning can bring other atoms into the selection and take some out. The states
                // are therefore cleared first and the dimming worked out again for the new
                // position.
                crystal->resetAtomStates();
                if (dimInsideSelection)
                    crystal->dimAtomsInside3DSelection(selection3D, true);
                if (dimOutsideSelection)
                    crystal->dimAtomsOutside3DSelection(selection3D, true);
            }
        }
        update();
        break;
    case kPointerTool:
        // Order of claim for a pointer drag: a selected picture, then a selected 3-D selection,
        // then the crystal, which is panned.
        if (dragBackgroundImage(event, tool))
            return;
        if (selection3D && selection3D->isSelected()) {
            selection3D->mouseMove(event, kPointerTool);
            reapplySelectionFlags();
            update();
        } else {
            panCrystal(m);
        }
        break;
    case kHandTool:
        if (dragBackgroundImage(event, tool))
            return;
        panCrystal(m);
        break;
    case kSelection3DRectTool:
    case kSelection3DOvalTool:
    case kSelection3DEllipsoidTool:
        // Until the release sets creationFinished, the drag gives the new shape its size. The
        // selection is told kPointerTool, the same tool as in a later drag with the pointer.
        if (selection3D && !selection3D->creationFinished) {
            selection3D->mouseMove(event, kPointerTool);
            update();
        }
        break;
    default: break;
    }
    // Has to come last, since the cases above measure their step from the old point.
    previousPoint = m;
    previousDragVector = currentDragVector;
}

void TCrystalDrawingArea::mouseReleaseEvent(QMouseEvent*)
{
    // Qt sends a second release after a double click. The double click has done its work and may
    // have changed the tool, so that release must not be handled as the end of an ordinary press.
    if (releaseAfterDoubleClick) {
        releaseAfterDoubleClick = false;
        return;
    }
    switch (currentTool()) {
    case kPointerTool:
    case kHandTool:
        // A drag may have moved the picture, so the centre for later rescaling is taken from its
        // bounds: left 100 and right 300 give 200.
        if (backgroundImage && backgroundImage->isSelected()) {
            const QRect& r = backgroundImage->bounds;
            imageCentreX = roundToInt((r.left() + r.right()) * 0.5);
            imageCentreY = roundToInt((r.top() + r.bottom()) * 0.5);
        }
        break;
    case kSelection3DRectTool:
    case kSelection3DOvalTool:
    case kSelection3DEllipsoidTool:
        if (selection3D && !selection3D->completed) {
            // A shape without usable extent is dropped here rather than kept as a completed
            // selection.
            if (selection3D->isDegenerate()) {
                delete selection3D;
                selection3D = nullptr;
            } else {
                // Ends the sizing by drag and leaves the shape selected, so that the pointer tool
                // set below can move it straight away.
                selection3D->creationFinished = true;
                selection3D->setCompleted(true);
                selection3D->setSelected(true);
                dimInsideSelection = false;
                dimOutsideSelection = false;
                if (crystal)
                    crystal->resetAtomStates();
            }
        }
        update();
        // Also reached when the shape was dropped or already complete, so each release with these
        // three tools ends with the pointer tool.
        setCurrentTool(kPointerTool);
        break;
    case kSelection3DPolygonTool:
        if (selection3D && selection3D->completed) {
            dimInsideSelection = false;
            dimOutsideSelection = false;
            if (crystal)
                crystal->resetAtomStates();
        }
        break;
    default: break;
    }
    mouseDown = false;
}

void TCrystalDrawingArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (recording() || !crystal || !window)
        return;
    releaseAfterDoubleClick = true;
    const int tool = currentTool();
    const QPoint p = event->position().toPoint();
    // The crystal answers the zoom tool's double click without a change (for
    // the OpenGL view); in this view it resets the view, so the area takes it.
    if (tool != kZoomTool && static_cast<TObject*>(crystal)->mouseDoubleClick(event, tool)) {
        update();
        return;
    }
    previousPoint = currentPoint = p;
    switch (tool) {
    case kZoomTool:
        // Besides the crystal's view, the dimming and both scale values go back to their starting
        // state, so the next zoom or pinch begins from 1.
        crystal->resetViewToRect(rect());
        switchDimmingOff();
        scale = savedScale = 1.0;
        update();
        break;
    case kPlaneTool:
        window->planeToolDoubleClick(p);
        update();
        break;
    case kSelection3DPolygonTool:
        // A double click closes a polygon still being drawn, with the same follow-up as a finished
        // box or oval: dimming flags off, atom states reset, pointer tool.
        if (selection3D && !selection3D->completed) {
            selection3D->setCompleted(true);
            selection3D->setSelected(true);
            dimInsideSelection = false;
            dimOutsideSelection = false;
            crystal->resetAtomStates();
            setCurrentTool(kPointerTool);
            update();
        }
        break;
    default: break;
    }
}

// --- wheel and pinch ----------------------------------------------------------------------

void TCrystalDrawingArea::wheelEvent(QWheelEvent* event)
{
    if (!crystal) {
        event->ignore();
        return;
    }
    // Accepted before the recording test, so that a wheel turn during a recording is swallowed
    // here and does not scroll a parent widget.
    event->accept();
    if (recording())
        return;
    const int d = event->angleDelta().y();
    // Qt counts in eighths of a degree, so turns under 0.75 degrees are dropped.
    if (std::abs(d) < 6)
        return;
    // The factor depends on the size of the turn: 240 gives 1.2, -240 gives about 0.83, and one
    // notch of 120 the square root of 1.2.
    const double factor = std::pow(1.2, d / 240.0);
    const bool alt = event->modifiers() & Qt::AltModifier;
    TObject* lattice = latticeObject();
    // View 1 zooms the reciprocal lattice alone. In view 2, which shows both lattices, Alt chooses
    // the reciprocal one and a plain turn the crystal.
    if (lattice && (crystal->latticeView == 1 || (crystal->latticeView == 2 && alt)))
        lattice->scaleBy(factor);
    else
        zoomCrystal(factor);
    if (displayList) {
        // The first selected display object is scaled as well, by the same factor and whichever
        // lattice was zoomed.
        if (TObject* selected = displayList->firstSelected())
            selected->scaleBy(factor);
    }
    update();
}

void TCrystalDrawingArea::applyPinch(QPinchGesture::ChangeFlags changes, qreal scaleFactor,
                                     Qt::GestureState state)
{
    if (!crystal || recording())
        return;
    if (changes & QPinchGesture::ScaleFactorChanged) {
        const double s = scaleFactor;
        const float a = float(s * savedScale / scale);
        if (a != 1.0f) {
            TObject* lattice = latticeObject();
            // The function is given no modifier keys, so Alt is read from altDown as the press and
            // key handlers stored it.
            if (lattice && (crystal->latticeView == 1 || altDown))
                lattice->scaleBy(s);
            else
                zoomCrystal(s);
            scale = a * scale;
            update();
        }
    }
    if (state == Qt::GestureFinished) {
        scale = savedScale;
        savedScale = 1.0;
    }
}

// --- keys ---------------------------------------------------------------------------------

void TCrystalDrawingArea::keyPressEvent(QKeyEvent* event)
{
    if (recording())
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    shiftDown = mods & Qt::ShiftModifier;
    altDown = mods & Qt::AltModifier;
    controlDown = mods & Qt::ControlModifier;
    if (altDown && currentTool() == kZoomTool)
        setCursor(crystalZoomCursor(true));

    // The crystal is offered the key first; what it handles does not reach the arrows and delete
    // keys below.
    if (crystal && crystal->keyPress(event, shiftDown)) {
        update();
        return;
    }

    // One unit per key press in screen directions, so Up is (0, -1) because screen y grows
    // downwards.
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: break;
    }

    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // An arrow key goes to the first that applies: the light with Alt and Shift, the selected
        // objects, the selected picture, and last the crystal, which turns as if dragged by one
        // pixel.
        if (altDown && shiftDown) {
            if (window) {
                switch (event->key()) {
                case Qt::Key_Up: window->moveLightUp(); break;
                case Qt::Key_Down: window->moveLightDown(); break;
                case Qt::Key_Left: window->moveLightLeft(); break;
                default: window->moveLightRight(); break;
                }
            }
        } else if (findSelectedObject()) {
            moveSelectedObjects(short(dx), short(dy));
        } else if (backgroundImage && backgroundImage->isSelected()) {
            backgroundImage->moveBy(short(dx), short(dy));
            // The stored centre moves along with the picture; otherwise the next rescaling would
            // put it back where it was.
            imageCentreX += dx;
            imageCentreY += dy;
        } else if (crystal) {
            crystal->rotateByDrag(dx, dy, shiftDown);
        }
        update();
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // The pair Alt and Shift is tested before Shift alone, which would otherwise catch it too.
        // The two branches with modifiers change lighting or material; the plain key deletes.
        if (altDown && shiftDown) {
            if (window)
                window->resetLighting();
            update();
        } else if (shiftDown) {
            if (window)
                window->setBrightMaterial();
            update();
        } else if (deleteSelectedItems()) {
            update();
        }
        break;
    case Qt::Key_X:
        if (deleteSelectedItems())
            update();
        break;
    // For the press of a modifier key itself, the event's modifiers may not include that key yet,
    // so the flag is set from the key code.
    case Qt::Key_Shift: shiftDown = true; break;
    case Qt::Key_Control: controlDown = true; break;
    case Qt::Key_Alt:
    case Qt::Key_Option: altDown = true; break;
    default: break;
    }
}

// --- context menus ----------------------------------------------------------------------

void TCrystalDrawingArea::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (recording() || !crystal || !window)
        return;
    // The picture's menu needs the pointer over the selected picture, while the selection's menu
    // opens anywhere in the view as long as the selection is selected. Then the crystal may show a
    // menu of its own, and the general view menu is the last resort.
    if (backgroundImage && backgroundImage->isSelected() && backgroundImage->contains(event->pos())) {
        showImageMenu(event);
    } else if (selection3D && selection3D->isSelected()) {
        showSelectionMenu(event);
    } else if (crystal->contextMenu(event)) {
        update();
    } else {
        runCrystalViewMenu(*window, *crystal, event->globalPos(), false, [this] { update(); });
    }
}

void TCrystalDrawingArea::showImageMenu(QContextMenuEvent* event)
{
    auto menu = std::make_unique<QMenu>(tr("Image Options"));
    QAction* scaleAction = menu->addAction(tr("Scale to model"));
    const TImage* image = imageOf(backgroundImage);
    // An image measured in pixels has no physical length to compare with the model, so the command
    // is greyed out for it.
    scaleAction->setEnabled(image && image->unitCode != kUnitPixels);
    connect(scaleAction, &QAction::triggered, window, &TWindow::doCommandScaleBackgroundImage);
    // exec returns when the menu has closed, so the menu can be freed at the end of the function.
    menu->exec(event->globalPos());
}

void TCrystalDrawingArea::showSelectionMenu(QContextMenuEvent* event)
{
    auto menu = std::make_unique<QMenu>(tr("Selection Options"));
    auto add = [&](const char* text, void (TWindow::*slot)(), bool checkable = false, bool checked = false) {
        QAction* action = menu->addAction(tr(text));
        action->setCheckable(checkable);
        action->setChecked(checked);
        connect(action, &QAction::triggered, window, slot);
        return action;
    };
    add("Dim Atoms Inside Selection", &TWindow::doCommandDimAtomsInSelection, true, dimInsideSelection);
    add("Dim Atoms Outside Selection", &TWindow::doCommandDimAtomsNotInSelection, true, dimOutsideSelection);
    menu->addSeparator();
    // The item says "Do Not Draw" while the flag says draw, so the check mark is the negated flag.
    add("Do Not Draw Atoms Inside Selection", &TWindow::doCommandDrawAtomsInSelection, true, !drawInsideSelection);
    add("Do Not Draw Atoms Outside Selection", &TWindow::doCommandDrawAtomsNotInSelection, true,
        !drawOutsideSelection);
    menu->addSeparator();
    add("Cut Atoms Inside Selection", &TWindow::doCommandCutAtomsInsideSelection);
    add("Cut Atoms Outside Selection", &TWindow::doCommandCutAtomsOutsideSelection);
    menu->addSeparator();
    add("Select Visible Atoms Inside Selection", &TWindow::doCommandSelectAll);
    // The helper returns the action, which lets this item be greyed out while no atoms are
    // selected.
    add("Create Tag Group of Selected Atoms", &TWindow::doCommandCreateTagGroup)->setEnabled(crystal->hasSelectedAtoms);
    menu->addSeparator();
    QAction* create = menu->addAction(tr("Create Crystal From Selection"));
    // Connected by hand because the helper takes slots of TWindow, and a pointer to a member of
    // the derived TCrystalWindow does not convert to that type.
    connect(create, &QAction::triggered, window, &TCrystalWindow::doCommandCreateCrystalFromAtomsInSelection);
    menu->exec(event->globalPos());
}

void runCrystalViewMenu(TCrystalWindow& windowRef, TCrystal& crystalRef, const QPoint& globalPos,
                        bool openGLItemCheckable, const std::function<void()>& repaint)
{
    // Items come in two sorts. Those with a slot run their window command when triggered; those
    // with a null slot are recognised by comparing the action that exec returns, and take effect
    // after the menu has closed.
    TCrystalWindow* window = &windowRef;
    TCrystal* crystal = &crystalRef;
    auto menu = std::make_unique<QMenu>();
    auto add = [window](QMenu* into, const char* text, void (TWindow::*slot)(), bool checkable = false,
                        bool checked = false) {
        QAction* action = into->addAction(QMenu::tr(text));
        action->setCheckable(checkable);
        action->setChecked(checked);
        if (slot)
            QObject::connect(action, &QAction::triggered, window, slot);
        return action;
    };
    const int lattice = crystal->latticeView;
    const bool openGL = window->openGLMode != 0;

    QMenu* modelView = menu->addMenu(QMenu::tr("Model View"));
    add(modelView, "Ball & Stick", &TWindow::doCommandDrawBallAndSticks, true, crystal->displayStyle == 0);
    add(modelView, "Wireframe", &TWindow::doCommandDrawWireFrame, true, crystal->displayStyle == 1);
    add(modelView, "Space Filling", &TWindow::doCommandDrawSpaceFilling, true, crystal->displayStyle == 2);

    QMenu* viewType = menu->addMenu(QMenu::tr("Type of View Options"));
    add(viewType, "View Real Lattice", &TWindow::doCommandViewRealLattice, true, lattice == 0);
    add(viewType, "View Reciprocal Lattice", &TWindow::doCommandViewReciprocalLattice, true, lattice == 1)
        ->setEnabled(!openGL);
    add(viewType, "View Real and Reciprocal Lattice", &TWindow::doCommandViewRealAndReciprocalLattice, true,
        lattice == 2)
        ->setEnabled(!openGL);
    viewType->addSeparator();
    // The options need both a view that shows the reciprocal lattice and an existing lattice
    // object.
    add(viewType, "Reciprocal Lattice Options...", &TWindow::doSetReciprocalLatticeOptions)
        ->setEnabled((lattice == 1 || lattice == 2) && crystal->reciprocalLattice);
    menu->addSeparator();

    add(menu.get(), "Show Bonds", &TWindow::doCommandToggleShowBonds, true, crystal->showBonds);
    add(menu.get(), "Edit Bonds...", &TWindow::doCommandEditBonds);
    add(menu.get(), "Show Polyhedra", &TWindow::doCommandShowPolyhedra, true, crystal->showPolyhedra);
    add(menu.get(), "Edit Polyhedra", &TWindow::doCommandEditPolyhedra)
        ->setEnabled(!crystal->polyhedronStyles.isEmpty());
    menu->addSeparator();
    add(menu.get(), "Show Site Properties Inspector", &TWindow::doCommandEditSiteProperties);
    menu->addSeparator();
    add(menu.get(), "Number of Unit Cells To View...", &TWindow::doCommandDrawNumberOfUnitCells);
    // Has no slot because the switch must wait until the menu and the repaint are done. The check
    // mark is shown only if the caller asked for a checkable item.
    QAction* useOpenGL = add(menu.get(), "Use OpenGL", nullptr, openGLItemCheckable,
                             openGLItemCheckable && crystal->useOpenGL);
    // Counterpart of the reciprocal items above, which are greyed out in OpenGL mode: OpenGL can
    // be chosen only while the real lattice alone is shown.
    useOpenGL->setEnabled(lattice == 0);
    menu->addSeparator();
    add(menu.get(), "Draw Unit Cell Outline", &TWindow::doCommandToggleDrawUnitCellOutline, true,
        crystal->drawUnitCellOutline);
    add(menu.get(), "Draw Origin", &TWindow::doCommandToggleDrawOrigin, true, crystal->drawOrigin);
    add(menu.get(), "Draw Labels", &TWindow::doCommandToggleDrawLabels, true, crystal->drawLabels);
    add(menu.get(), "Draw Zone Axis", &TWindow::doCommandToggleDrawZoneAxis, true, crystal->drawZoneAxis);
    add(menu.get(), "Plane Control...", &TWindow::doCommandEditPlane);

    QMenu* colors = menu->addMenu(QMenu::tr("Window Background Color"));
    const int kind = window->colorKind;
    add(colors, "Black", &TWindow::doCommandBlackBackground, true, kind == 1);
    add(colors, "White", &TWindow::doCommandWhiteBackground, true, kind == 2);
    add(colors, "Red", &TWindow::doCommandRedBackground, true, kind == 3);
    add(colors, "Green", &TWindow::doCommandGreenBackground, true, kind == 4);
    add(colors, "Blue", &TWindow::doCommandBlueBackground, true, kind == 5);
    add(colors, "Choose...", &TWindow::doCommandCustomBackground, true, kind == 6);
    menu->addSeparator();

    // The connector style of new line connectors: applied once the menu closes.
    const bool tubes = crystal->connectorStyle == 1;
    QMenu* typeMenu = menu->addMenu(QMenu::tr("Line Connector Type"));
    // An action group is exclusive by default, so one of the two stays checked. It is a child of
    // the submenu and is deleted with it.
    auto* typeGroup = new QActionGroup(typeMenu);
    QAction* normalLine = add(typeMenu, "Normal Line", nullptr, true, !tubes);
    QAction* tube = add(typeMenu, "Tube", nullptr, true, tubes);
    typeGroup->addAction(normalLine);
    typeGroup->addAction(tube);

    static const char* const kWidths[] = {"0.05", "0.1", "0.125", "0.15", "0.2", "0.25", "0.3", "0.4", "0.5"};
    QMenu* widthMenu = menu->addMenu(QMenu::tr("Line Width"));
    auto* widthGroup = new QActionGroup(widthMenu);
    for (const char* text : kWidths) {
        const double value = QString(text).toDouble();
        // The tolerance absorbs the float rounding of the stored width, since 0.1 as a float is
        // not exactly 0.1. It is far below the smallest step in the list, 0.025, so at most one
        // item matches; a width not in the list leaves all unchecked.
        QAction* action = add(widthMenu, text, nullptr, true, std::fabs(value - crystal->connectorLineWidth) < 0.001);
        // The number travels with the action and is read back after exec, so the item's text need
        // not be parsed again.
        action->setData(value);
        widthGroup->addAction(action);
    }
    // Widths apply to plain lines; the radius, transparency and mesh items below are enabled for
    // tubes instead.
    widthMenu->setEnabled(!tubes);

    static const char* const kRadii[] = {"1.0", "1.25", "1.5", "1.75", "2.0", "2.25", "2.5"};
    QMenu* radiusMenu = menu->addMenu(QMenu::tr("Tube Relative Radius"));
    auto* radiusGroup = new QActionGroup(radiusMenu);
    for (const char* text : kRadii) {
        const double value = QString(text).toDouble();
        QAction* action = add(radiusMenu, text, nullptr, true, std::fabs(value - crystal->tubeRadiusFactor) < 0.001);
        action->setData(value);
        radiusGroup->addAction(action);
    }
    radiusMenu->setEnabled(tubes);

    QAction* transparent = add(menu.get(), "Transparent Tubes", nullptr, true, crystal->transparentTubes);
    transparent->setEnabled(tubes);
    QAction* mesh = add(menu.get(), "Polygon Mesh", nullptr, true, crystal->meshTubes);
    mesh->setEnabled(tubes);

    // Null when the menu is dismissed. A checkable action has already toggled by the time exec
    // returns, so isChecked below gives the new state.
    QAction* chosen = menu->exec(globalPos);
    if (chosen == normalLine)
        crystal->connectorStyle = 0;
    else if (chosen == tube)
        crystal->connectorStyle = 1;
    else if (chosen == transparent)
        crystal->transparentTubes = chosen->isChecked();
    else if (chosen == mesh)
        crystal->meshTubes = chosen->isChecked();
    else if (chosen && chosen->actionGroup() == widthGroup)
        crystal->connectorLineWidth = float(chosen->data().toDouble());
    else if (chosen && chosen->actionGroup() == radiusGroup)
        crystal->tubeRadiusFactor = float(chosen->data().toDouble());
    // Decided before menu.reset deletes the actions; from then on chosen is only tested for null
    // and no longer followed.
    const bool switchView = chosen && chosen == useOpenGL;
    menu.reset();

    if (!chosen)
        return;
    // The callback may be empty. It has to run before the switch, because the 2-D area passes one
    // that refers to itself.
    if (repaint)
        repaint();
    // Last: switching the view replaces (and deletes) the 2-D area.
    if (switchView)
        window->doCommandToggleUseOpenGL();
}
