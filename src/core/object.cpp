/*
 * Supplies the default behaviour of a placed object: geometry calls edit bounds, input events go
 * to optional hooks, and repaints and coordinate conversions are passed to an owner. The drawing
 * area is asked first and the window second; with neither, the single-coordinate conversions fall
 * back on the object's own scale. Placement comes from setWindow and setDrawingArea, each of which
 * can fill in the other's pointer when that is still null. The object owns its region and info
 * record, and its destructor takes it out of the list that holds it before freeing them.
 */
#include "core/object.h"

#include "core/numeric.h"
#include "core/object_list.h"

#include <QRegion>
#include <cstring>

namespace {

// Shared by all TObjectInfo records; while it is null, print does nothing.
InfoLineLogger gInfoLineLogger = nullptr;

} // namespace

void setInfoLineLogger(InfoLineLogger logger)
{
    gInfoLineLogger = logger;
}

// --- TObjectInfo ------------------------------------------------------------------

TObjectInfo::TObjectInfo() = default;

TObjectInfo::TObjectInfo(const char* text)
{
    setText(text);
}

TObjectInfo::~TObjectInfo() = default;

void TObjectInfo::setText(const char* text)
{
    if (!text) {
        name[0] = '\0';
        return;
    }
    // strncpy writes no terminator when the text fills the space it is given, so the last byte is
    // set separately. A 300-character text leaves its first 255 characters in name[0] to name[254]
    // and the zero in name[255].
    std::strncpy(name, text, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
}

void TObjectInfo::print()
{
    if (gInfoLineLogger)
        gInfoLineLogger(name);
}

// --- TObject: construction ------------------------------------------------------------

TObject::TObject() = default;

TObject::TObject(TObjectOwner* owner) : window(owner) {}

// Region and info are duplicated because each destructor deletes its own; shared pointers would be
// freed twice. Members not listed here start from their in-class initialisers and not from the
// source, so the copy of an object with ownedByList false has it true again.
TObject::TObject(const TObject& other)
    : bounds(other.bounds),
      region(other.region ? new QRegion(*other.region) : nullptr),
      info(other.info ? new TObjectInfo(other.info->name) : nullptr),
      scale(other.scale),
      kind(other.kind)
{
}

TObject::~TObject()
{
    // When a list deletes the object, release has already cleared ownerList and this block is
    // skipped. It runs when the object is deleted from elsewhere, and keeps the list from holding
    // a node that points to freed memory.
    if (ownerList) {
        TObjectList* list = ownerList;
        ownerList = nullptr;
        list->detach(this);
    }
    delete info;
    info = nullptr;
    delete region;
    region = nullptr;
}

void TObject::setDrawingArea(TObjectOwner* area)
{
    drawingArea = area;
    // A window set earlier is kept. A null area clears only drawingArea, so conversions and
    // repaints then fall back on the window.
    if (area && !window) {
        TObjectOwner* enclosing = area->parentOwner();
        window = enclosing ? enclosing : area;
    }
}

// --- drawing ---------------------------------------------------------------------------

void TObject::paint()
{
    // Goes straight to the window and ignores drawingArea, unlike update, which prefers the
    // drawing area.
    if (window)
        window->repaintView();
}

void TObject::prepareDrawing() {}

void TObject::drawGL() {}

void TObject::draw(QPainter*) {}

// --- geometry --------------------------------------------------------------------------

void TObject::moveCenterTo(short x, short y)
{
    bounds.moveCenter(QPoint(x, y));
}

void TObject::moveTo(short top, short left)
{
    // The arguments arrive vertical first while QPoint takes x first: moveTo(10, 30) puts the
    // top-left corner at x 30, y 10.
    bounds.moveTopLeft(QPoint(left, top));
}

void TObject::moveBy(short dx, short dy)
{
    // Both corners shift by the same amounts, so the size is unchanged.
    bounds.adjust(dx, dy, dx, dy);
}

void TObject::resizeAboutCenter(short w, short h)
{
    // Integer halves truncate toward zero; the sums wrap as 16-bit values.
    const auto left = static_cast<short>(bounds.x() + bounds.width() / 2 - w / 2);
    // With y 10, height 21 and h 8 this gives 10 + 10 - 4 = 16. Both halves are taken separately,
    // so an odd height loses its half pixel before the subtraction.
    const auto top = static_cast<short>(bounds.y() + bounds.height() / 2 - h / 2);
    bounds.setCoords(left, top, static_cast<short>(left + w), static_cast<short>(top + h));
}

void TObject::fitToWindow() {}

void TObject::rotateAboutAxis(const Vector4&, double) {}

void TObject::rotateAboutCoordinateAxis(double, int) {}

void TObject::rotateByDrag(int, int, bool) {}

void TObject::rotateByMouse(QMouseEvent*) {}

bool TObject::contains(const QPoint& point)
{
    return bounds.contains(point);
}

void TObject::setRect(short left, short top, short right, short bottom)
{
    // setCoords takes inclusive edges: setRect(0, 0, 10, 10) gives a width() of 11, and contains
    // accepts the point (10, 10).
    bounds.setCoords(left, top, right, bottom);
}

void TObject::setRect(const QRect& rect)
{
    bounds = rect;
}

// --- events ----------------------------------------------------------------------------

bool TObject::mousePress(QMouseEvent* event, int currentTool)
{
    // Without a hook the answer is false, meaning not consumed; the other event methods below
    // follow the same rule.
    return mousePressHook ? mousePressHook(this, event, currentTool) : false;
}

bool TObject::mouseDoubleClick(QMouseEvent* event, int tool)
{
    return doubleClickHook ? doubleClickHook(this, event, tool) : false;
}

bool TObject::mouseMove(QMouseEvent* event, int tool)
{
    return mouseMoveHook ? mouseMoveHook(this, event, tool) : false;
}

bool TObject::mouseRelease(QMouseEvent* event, int tool)
{
    return mouseReleaseHook ? mouseReleaseHook(this, event, tool) : false;
}

bool TObject::contextMenu(QContextMenuEvent* event)
{
    return contextMenuHook ? contextMenuHook(this, event) : false;
}

bool TObject::keyPress(QKeyEvent* event, bool shift)
{
    return keyHook ? keyHook(this, event, shift) : false;
}

bool TObject::keyDown(QKeyEvent* event, bool shift)
{
    // Shares keyHook with keyPress, and the arguments do not tell the hook which of the two called
    // it.
    return keyHook ? keyHook(this, event, shift) : false;
}

void TObject::wheel(QWheelEvent*) {}

void TObject::idle() {}

// --- placement and state ---------------------------------------------------------------

void TObject::setWindow(TObjectOwner* owner)
{
    // An existing drawing area stays, even one that an earlier setWindow filled in, so conversions
    // keep going to it after the window changes.
    window = owner;
    if (!drawingArea)
        drawingArea = owner;
}

void TObject::update()
{
    if (drawingArea)
        drawingArea->repaintView();
    else if (window)
        window->repaintWindow();
}

TObjectInfo* TObject::setName(const char* name)
{
    // The text is copied into the new record before setInfo frees the old one, so passing the
    // object's current info->name is allowed. The returned record belongs to the object and lasts
    // until it is replaced or the object is destroyed.
    auto* record = new TObjectInfo(name);
    setInfo(record);
    return record;
}

// Takes ownership of the record, which must come from new because it is later deleted here or in
// the destructor. Null removes the name; passing the current record again keeps it alive.
void TObject::setInfo(TObjectInfo* newInfo)
{
    // Nothing refers to a replaced record any more; free it.
    if (info != newInfo)
        delete info;
    info = newInfo;
    if (info)
        info->object = this;
}

void TObject::logInfo()
{
    if (info)
        info->print();
}

void TObject::setSelected(bool value)
{
    selected = value;
}

void TObject::setScale(double value)
{
    scale = value;
}

void TObject::scaleBy(double factor)
{
    scale *= factor;
}

double TObject::viewScale()
{
    if (drawingArea)
        return drawingArea->viewScale();
    if (window)
        return window->viewScale();
    return scale;
}

bool TObject::isOwnedByList()
{
    return ownedByList;
}

bool TObject::intersects(const IntRect& r)
{
    // QRect::intersects counts a zero-width rectangle as overlapping; an empty
    // rectangle covers nothing, so it must not.
    const QRect other(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // Both sides are tested for emptiness. An r with left and right both 10 has width 0 and gives
    // false, and so does an object whose bounds are still the null rectangle from construction.
    return !other.isEmpty() && !bounds.isEmpty() && bounds.intersects(other);
}

bool TObject::grabHandle(const QPoint&)
{
    return false;
}

bool TObject::isSelected()
{
    return selected;
}

QRect* TObject::rect()
{
    // Points into the object: writes through it change bounds directly, and it must not outlive
    // the object.
    return &bounds;
}

ObjectKind TObject::typeTag()
{
    return kind;
}

bool TObject::isImageLike()
{
    return false;
}

void TObject::editProperties() {}

// --- coordinate conversions ------------------------------------------------------------

void TObject::screenToModel(DoubleRect& r)
{
    if (TObjectOwner* c = converter())
        c->screenToModel(r);
}

void TObject::screenToModel(DoublePoint& p)
{
    if (TObjectOwner* c = converter())
        c->screenToModel(p);
}

void TObject::screenToModel(QPointF& p)
{
    if (TObjectOwner* c = converter())
        c->screenToModel(p);
}

void TObject::screenToModel(QRectF& r)
{
    if (TObjectOwner* c = converter())
        c->screenToModel(r);
}

void TObject::screenToModel(QRect& r)
{
    if (TObjectOwner* c = converter())
        c->screenToModel(r);
}

void TObject::screenToModel(IntRect& r)
{
    if (TObjectOwner* c = converter())
        c->screenToModel(r);
}

void TObject::screenToModel(RoundedPoint& p)
{
    if (TObjectOwner* c = converter())
        c->screenToModel(p);
}

void TObject::screenToModel(QPoint& p)
{
    if (TObjectOwner* c = converter())
        c->screenToModel(p);
}

void TObject::modelToScreen(DoubleRect& r)
{
    if (TObjectOwner* c = converter())
        c->modelToScreen(r);
}

void TObject::modelToScreen(DoublePoint& p)
{
    if (TObjectOwner* c = converter())
        c->modelToScreen(p);
}

Vector3& TObject::projectPoint3D(Vector3& out, const Vector3& in)
{
    // Copied first so that out has a defined value, the unprojected point, when there is no owner
    // to fill it.
    out = in;
    if (TObjectOwner* c = converter())
        c->projectPoint3D(out, in);
    return out;
}

void TObject::projectPointInView(Vector3& rotated, Vector3& point)
{
    if (TObjectOwner* c = converter())
        c->projectPointInView(rotated, point);
    else
        rotated = point;
}

void TObject::modelToScreen(QPointF& p)
{
    if (TObjectOwner* c = converter())
        c->modelToScreen(p);
}

void TObject::modelToScreen(QRectF& r)
{
    if (TObjectOwner* c = converter())
        c->modelToScreen(r);
}

void TObject::modelToScreen(QRect& r)
{
    if (TObjectOwner* c = converter())
        c->modelToScreen(r);
}

void TObject::modelToScreen(IntRect& r)
{
    if (TObjectOwner* c = converter())
        c->modelToScreen(r);
}

void TObject::modelToScreen(RoundedPoint& p)
{
    if (TObjectOwner* c = converter())
        c->modelToScreen(p);
}

void TObject::modelToScreen(QPoint& p)
{
    if (TObjectOwner* c = converter())
        c->modelToScreen(p);
}

int TObject::screenToModelX(int x)
{
    if (TObjectOwner* c = converter())
        return c->screenToModelX(x);
    // The fallback divides by scale, so scale must not be zero when the object has no owner.
    return roundToInt(double(x) / scale);
}

double TObject::screenToModelX(double x)
{
    if (TObjectOwner* c = converter())
        return c->screenToModelX(x);
    return x / scale;
}

int TObject::screenToModelY(int y)
{
    if (TObjectOwner* c = converter())
        return c->screenToModelY(y);
    return roundToInt(double(y) / scale);
}

double TObject::screenToModelY(double y)
{
    if (TObjectOwner* c = converter())
        return c->screenToModelY(y);
    return y / scale;
}

int TObject::modelToScreenX(int x)
{
    if (TObjectOwner* c = converter())
        return c->modelToScreenX(x);
    // Rounding to whole pixels loses information: 7 at scale 0.25 is 1.75, and a result of 2
    // converts back to 8, not 7.
    return roundToInt(double(x) * scale);
}

double TObject::modelToScreenX(double x)
{
    if (TObjectOwner* c = converter())
        return c->modelToScreenX(x);
    return x * scale;
}

int TObject::modelToScreenY(int y)
{
    if (TObjectOwner* c = converter())
        return c->modelToScreenY(y);
    return roundToInt(double(y) * scale);
}

double TObject::modelToScreenY(double y)
{
    if (TObjectOwner* c = converter())
        return c->modelToScreenY(y);
    return y * scale;
}

// --- description and copies --------------------------------------------------------------

void TObject::getInfoText(char* out)
{
    if (!out)
        return;
    if (info) {
        // strncpy pads the rest with zeros, so even a short name writes the full 256 bytes and out
        // must really be that large.
        std::strncpy(out, info->name, 255);
        out[255] = '\0';
    } else {
        out[0] = '\0';
    }
}

TObject* TObject::clone()
{
    // Builds a plain TObject whatever the dynamic type, so a subclass that does not override this
    // is copied without its own members. The copy is in no list; the caller must delete it or add
    // it to a list.
    return new TObject(*this);
}
