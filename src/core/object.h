#pragma once

// TObject: the base of everything placed in a document window or a drawing
// area that can be drawn, hit, moved and described there. The base
// implementations are empty or generic; subclasses override what they need.
// Objects reach their window or drawing area only through TObjectOwner.

#include "core/four_char_code.h"
#include "core/geometry.h"
#include "core/object_owner.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <cstdint>

class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QRegion;
class QWheelEvent;
class TObject;
class TObjectList;

// The class of an object, as a four-character code; also the clipboard kind.
using ObjectKind = std::int32_t;

inline constexpr ObjectKind kObjectKindObject = fourCharCode("tobj"); // TObject and classes without a code
inline constexpr ObjectKind kObjectKindCrystalObject = fourCharCode("crob");
inline constexpr ObjectKind kObjectKindCrystal = fourCharCode("crys");
inline constexpr ObjectKind kObjectKindCrossSection = fourCharCode("xsec");
inline constexpr ObjectKind kObjectKindInterface = fourCharCode("infc");
inline constexpr ObjectKind kObjectKindRecipLattice = fourCharCode("diff");
inline constexpr ObjectKind kObjectKindImage = fourCharCode("imag");
inline constexpr ObjectKind kObjectKindImage3D = fourCharCode("img3");
inline constexpr ObjectKind kObjectKindSectionImage = fourCharCode("sect");
inline constexpr ObjectKind kObjectKindStackImage = fourCharCode("stkI");
inline constexpr ObjectKind kObjectKindLine = fourCharCode("line");
inline constexpr ObjectKind kObjectKindRuler = fourCharCode("rulr");
inline constexpr ObjectKind kObjectKindArrow = fourCharCode("arow");
inline constexpr ObjectKind kObjectKindLineTrace = fourCharCode("trac");
inline constexpr ObjectKind kObjectKindGraphRuler = fourCharCode("RulR");
inline constexpr ObjectKind kObjectKindAngleMeasurement = fourCharCode("angl");
inline constexpr ObjectKind kObjectKindLineMeasurement = fourCharCode("meas");
inline constexpr ObjectKind kObjectKindPlaneMeasurement = fourCharCode("plne");
inline constexpr ObjectKind kObjectKindLineConnect = fourCharCode("LnCn");
inline constexpr ObjectKind kObjectKindUnitCell = fourCharCode("UCel");
inline constexpr ObjectKind kObjectKindSelection = fourCharCode("tsel"); // also T3DCuboidSelection
inline constexpr ObjectKind kObjectKindOvalSelection = fourCharCode("osel");
inline constexpr ObjectKind kObjectKindPolygonSelection = fourCharCode("psel");
inline constexpr ObjectKind kObjectKind3DSelection = fourCharCode("sel3");
inline constexpr ObjectKind kObjectKind3DOvalSelection = fourCharCode("osl3");
inline constexpr ObjectKind kObjectKind3DEllipsoidSelection = fourCharCode("esl3");
inline constexpr ObjectKind kObjectKind3DPolygonSelection = fourCharCode("psl3");
inline constexpr ObjectKind kObjectKindPlane = fourCharCode("plan");
inline constexpr ObjectKind kObjectKindCrystalSurfacePlane = fourCharCode("sPln");
inline constexpr ObjectKind kObjectKindShape = fourCharCode("shap");
inline constexpr ObjectKind kObjectKindCoordinationShape = fourCharCode("SHPE");
inline constexpr ObjectKind kObjectKindGuide = fourCharCode("guid"); // TGuide and TBoldGuide

// Where TObjectInfo::print sends its line. The log window installs its
// logLine at start-up; until then (and in tests that install nothing) the
// line is dropped.
using InfoLineLogger = void (*)(const char* text);
void setInfoLineLogger(InfoLineLogger logger);

// The name record of an object.
class TObjectInfo
{
public:
    TObjectInfo();
    // A null name gives an empty name; at most 255 characters are kept.
    explicit TObjectInfo(const char* name);
    virtual ~TObjectInfo();
    TObjectInfo(const TObjectInfo&) = delete;
    TObjectInfo& operator=(const TObjectInfo&) = delete;

    // Writes the name as one line to the log window.
    virtual void print();

    void setText(const char* text);

    char name[256] = {};
    TObject* object = nullptr; // set by TObject::setName and TObject::setInfo
    std::int32_t kind = 0;     // 0 for a plain name record
};

class TObject
{
public:
    // Hooks: the object followed by the arguments of the operation that calls
    // them; they return that operation's answer (true: event consumed).
    using MouseHook = bool (*)(TObject* object, QMouseEvent* event, int tool);
    using ContextMenuHook = bool (*)(TObject* object, QContextMenuEvent* event);
    using KeyHook = bool (*)(TObject* object, QKeyEvent* event, bool shift);

    TObject();
    explicit TObject(TObjectOwner* window);
    // Copies bounds, scale, kind and, as records of its own, region and info
    // (same name); the copy is unselected, unplaced, owned by lists, hookless.
    TObject(const TObject& other);
    TObject& operator=(const TObject&) = delete;

    // Not virtual: sets the drawing area; an object without a window takes
    // the area's enclosing owner as its window, or the area itself.
    void setDrawingArea(TObjectOwner* area);

    // --- virtual operations, in slot order ------------------------------------
    // Leaves the list that still holds it, then deletes its info and region.
    virtual ~TObject();
    // Asks the window for a repaint (painting happens in its paint event).
    virtual void paint();
    virtual void prepareDrawing();
    virtual void drawGL();
    virtual void draw(QPainter* painter);
    virtual void moveCenterTo(short x, short y);
    // The first argument is the vertical coordinate.
    virtual void moveTo(short top, short left);
    virtual void moveBy(short dx, short dy);
    virtual void resizeAboutCenter(short w, short h);
    virtual void fitToWindow();
    virtual void rotateAboutAxis(const Vector4& axis, double degrees);
    virtual void rotateAboutCoordinateAxis(double degrees, int axis);
    virtual void rotateByDrag(int dx, int dy, bool shift);
    virtual void rotateByMouse(QMouseEvent* event);
    // Edges included (QRect's right() and bottom()).
    virtual bool contains(const QPoint& point);
    virtual void setRect(short left, short top, short right, short bottom);
    virtual void setRect(const QRect& rect);
    virtual bool mousePress(QMouseEvent* event, int currentTool);
    virtual bool mouseDoubleClick(QMouseEvent* event, int tool);
    virtual bool mouseMove(QMouseEvent* event, int tool);
    virtual bool mouseRelease(QMouseEvent* event, int tool);
    // True when the object showed its own menu.
    virtual bool contextMenu(QContextMenuEvent* event);
    virtual bool keyPress(QKeyEvent* event, bool shift);
    virtual bool keyDown(QKeyEvent* event, bool shift);
    virtual void wheel(QWheelEvent* event);
    virtual void idle();
    // Sets the window; without a drawing area it becomes the drawing area too.
    virtual void setWindow(TObjectOwner* window);
    // Repaints the drawing area, else the window, else nothing.
    virtual void update();
    virtual TObjectInfo* setName(const char* name);
    virtual void setInfo(TObjectInfo* info);
    virtual void logInfo();
    virtual void setSelected(bool selected);
    virtual void setScale(double scale);
    virtual void scaleBy(double factor);
    // The drawing area's zoom, else the window's, else the own scale.
    virtual double viewScale();
    virtual bool isOwnedByList();
    // Against the rectangle at (r.left, r.top) of size (r.right - r.left, r.bottom - r.top).
    virtual bool intersects(const IntRect& r);
    virtual bool grabHandle(const QPoint& point);
    virtual bool isSelected();
    virtual QRect* rect();
    virtual ObjectKind typeTag();
    virtual bool isImageLike();
    virtual void editProperties();

    // Coordinate conversions: forwarded to the drawing area, else the
    // window; with neither, points and rectangles stay unchanged and the
    // single coordinates use the own scale.
    virtual void screenToModel(DoubleRect& r);
    virtual void screenToModel(DoublePoint& p);
    virtual void screenToModel(QPointF& p);
    virtual void screenToModel(QRectF& r);
    virtual void screenToModel(QRect& r);
    virtual void screenToModel(IntRect& r);
    virtual void screenToModel(RoundedPoint& p);
    virtual void screenToModel(QPoint& p);
    virtual void modelToScreen(DoubleRect& r);
    virtual void modelToScreen(DoublePoint& p);
    virtual Vector3& projectPoint3D(Vector3& out, const Vector3& in);
    // The owner's projectPointInView (rotated := point without one): the
    // rotated view position, and the point turned into its drawing position.
    void projectPointInView(Vector3& rotated, Vector3& point);
    virtual void modelToScreen(QPointF& p);
    virtual void modelToScreen(QRectF& r);
    virtual void modelToScreen(QRect& r);
    virtual void modelToScreen(IntRect& r);
    virtual void modelToScreen(RoundedPoint& p);
    virtual void modelToScreen(QPoint& p);
    virtual int screenToModelX(int x);
    virtual double screenToModelX(double x);
    virtual int screenToModelY(int y);
    virtual double screenToModelY(double y);
    virtual int modelToScreenX(int x);
    virtual double modelToScreenX(double x);
    virtual int modelToScreenY(int y);
    virtual double modelToScreenY(double y);

    // The text of the window's info line; out holds 256 characters.
    virtual void getInfoText(char* out);
    // A new object owned by the caller, made as by the copy constructor.
    virtual TObject* clone();

    // --- data --------------------------------------------------------------------
    QRect bounds;                        // in the view, screen pixels; null at construction
    QRegion* region = nullptr;           // optional, owned
    TObjectOwner* window = nullptr;      // the document window or the drawing area that placed it
    TObjectOwner* drawingArea = nullptr; // converts coordinates; the window when given only that
    TObjectList* ownerList = nullptr;    // the list holding the object
    bool selected = false;
    TObjectInfo* info = nullptr; // owned
    double scale = 1.0;          // used when there is neither drawing area nor window
    ObjectKind kind = kObjectKindObject;
    bool ownedByList = true; // a list letting go of the object deletes it
    // What the last hit test of a selection or line grabbed, for the mouse
    // moves that follow: 0 nothing, 1 the whole object, 2 to 9 the corners
    // and edges clockwise from the top-left corner (2 top-left, 3 top edge,
    // 4 top-right, 5 right edge, 6 bottom-right, 7 bottom edge, 8 bottom-left,
    // 9 left edge); lines use 10 and 11 for their start and end. Not copied.
    std::int32_t grabbedHandle = 0;
    // False until the mouse drag that creates the object has ended. Not copied.
    bool creationFinished = false;

    MouseHook mouseMoveHook = nullptr;
    ContextMenuHook contextMenuHook = nullptr;
    MouseHook mousePressHook = nullptr;
    MouseHook mouseReleaseHook = nullptr;
    MouseHook doubleClickHook = nullptr;
    KeyHook keyHook = nullptr;

private:
    TObjectOwner* converter() const { return drawingArea ? drawingArea : window; }
};
