// An image as an object under the mouse and the keyboard, its property
// editor, and how images, volumes and stacks are shown in windows.

#include "app/app_state.h"
#include "app/log_window.h"
#include "app/window_list.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/user_interaction.h"
#include "gl3d/open_3d_windows.h"
#include "image/checked_output.h"
#include "image/image.h"
#include "image/image_3d.h"
#include "image/graph_window.h"
#include "image/image_edit_dialog.h"
#include "image/image_stack.h"
#include "image/image_window.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QDir>
#include <memory>

namespace {

constexpr int kPointerToolId = 0;
constexpr int kZoomToolId = 1;
constexpr int kHandToolId = 18;
constexpr int kLineTraceToolId = 25;

// Image grab codes: the whole image and its four corners.
constexpr int kGrabImage = 1;
constexpr int kGrabTopLeft = 2;
constexpr int kGrabTopRight = 4;
constexpr int kGrabBottomRight = 6;
constexpr int kGrabBottomLeft = 8;

TWindow* documentWindowOf(TObjectOwner* owner)
{
    return dynamic_cast<TWindow*>(owner);
}

} // namespace

// --- the image as an object --------------------------------------------------------------------

void TImage::moveBy(short dx, short dy)
{
    offsetQRect(bounds, dx, dy);
    if (lineTrace)
        lineTrace->moveBy(dx, dy);
}

bool TImage::contains(const QPoint& p)
{
    grabbedHandle = 0;
    if (grabHandle(p))
        return true;
    if (!qPointInQRect(p, bounds))
        return false;
    anchorX = p.x();
    anchorY = p.y();
    grabbedHandle = kGrabImage;
    return true;
}

bool TImage::grabHandle(const QPoint& p)
{
    grabbedHandle = 0;
    if (!selected)
        return false;
    const int left = bounds.left(), top = bounds.top(), right = bounds.right(), bottom = bounds.bottom();
    struct Corner {
        int x, y, code, anchorX, anchorY;
    };
    const Corner corners[4] = {{left, top, kGrabTopLeft, right, bottom},
                               {right, top, kGrabTopRight, left, bottom},
                               {left, bottom, kGrabBottomLeft, right, top},
                               {right, bottom, kGrabBottomRight, left, top}};
    for (const Corner& c : corners) {
        if (pointInIntRect(p, IntRect{c.x - 2, c.y - 2, c.x + 2, c.y + 2})) {
            anchorX = c.anchorX;
            anchorY = c.anchorY;
            grabbedHandle = c.code;
            return true;
        }
    }
    return false;
}

bool TImage::mousePress(QMouseEvent* event, int tool)
{
    if (mousePressHook)
        return mousePressHook(this, event, tool);
    const QPoint p = event->position().toPoint();
    switch (tool) {
    case kPointerToolId:
        if (!lineTrace)
            return false;
        if (lineTrace->contains(p)) {
            lineTrace->setSelected(true);
            lineTrace->mousePress(event, kPointerToolId);
            return true;
        }
        lineTrace->setSelected(false);
        update();
        return false;
    case kZoomToolId: {
        const bool alt = altKeyDown(), shift = shiftKeyDown();
        zoomDisplay(alt ? (shift ? 0.5f : 1.0f / 1.1f) : (shift ? 2.0f : 1.1f));
        return true;
    }
    case kHandToolId: return true;
    case kLineTraceToolId:
        if (lineTrace) {
            delete lineTrace;
            lineTrace = nullptr;
            update();
        }
        return true;
    default: return false;
    }
}

bool TImage::mouseMove(QMouseEvent* event, int tool)
{
    const QPoint p = event->position().toPoint();
    if (tool == kLineTraceToolId) {
        if (lineTrace)
            lineTrace->mouseMove(event, kLineTraceToolId);
        return false;
    }
    if (tool != kPointerToolId)
        return false;
    if (lineTrace && lineTrace->isSelected()) {
        lineTrace->mouseMove(event, kPointerToolId);
        return true;
    }
    IntRect d;
    displayRect(d);
    const float aspect = d.bottom != d.top ? static_cast<float>(d.right - d.left) / (d.bottom - d.top) : 1.0f;
    auto truncatedProduct = [aspect](int distance) { return static_cast<int>(static_cast<float>(distance) * aspect); };
    switch (grabbedHandle) {
    case kGrabImage:
        offsetQRect(bounds, static_cast<short>(p.x() - anchorX), static_cast<short>(p.y() - anchorY));
        if (lineTrace)
            lineTrace->moveBy(static_cast<short>(p.x() - anchorX), static_cast<short>(p.y() - anchorY));
        anchorX = p.x();
        anchorY = p.y();
        return false;
    case kGrabTopLeft: {
        const int dist = anchorY - p.y();
        setQRect(bounds, anchorX - truncatedProduct(dist), p.y(), anchorX, anchorY);
        break;
    }
    case kGrabTopRight: {
        const int dist = anchorY - p.y();
        setQRect(bounds, anchorX, p.y(), anchorX + truncatedProduct(dist), anchorY);
        break;
    }
    case kGrabBottomRight: {
        const int dist = p.y() - anchorY;
        setQRect(bounds, anchorX, anchorY, anchorX + truncatedProduct(dist), p.y());
        break;
    }
    case kGrabBottomLeft: {
        const int dist = p.y() - anchorY;
        setQRect(bounds, anchorX - truncatedProduct(dist), anchorY, anchorX, p.y());
        break;
    }
    default: return false;
    }
    if (width > 0)
        scale = static_cast<double>(bounds.right() - bounds.left() + 1) / width;
    return false;
}

bool TImage::mouseDoubleClick(QMouseEvent*, int tool)
{
    if (tool == kPointerToolId) {
        if (auto* copy = static_cast<TImage*>(clone()))
            copy->showInWindow(nullptr, nullptr);
    } else if (tool == kZoomToolId) {
        scale = 1.0;
        const int left = (bounds.left() + bounds.right()) / 2 - width / 2;
        const int top = (bounds.top() + bounds.bottom()) / 2 - height / 2;
        bounds.setCoords(left, top, left + width, top + height);
    }
    return true;
}

bool TImage::keyPress(QKeyEvent* event, bool)
{
    const int key = event->key();
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || (key == Qt::Key_X && control)) {
        if (!lineTrace)
            return false;
        delete lineTrace;
        lineTrace = nullptr;
        update();
        return true;
    }
    short dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return false;
    }
    if (!lineTrace)
        return false;
    lineTrace->moveBy(dx, dy);
    return true;
}

bool TImage::contextMenu(QContextMenuEvent* event)
{
    auto* w = dynamic_cast<TImageWindow*>(window);
    if (!w || !store || !store->isComplex)
        return false;
    showComplexImageMenu(w, complexDisplayMode, event->globalPos());
    return true;
}

void TImage::editProperties()
{
    QWidget* parent = documentWindowOf(window);
    auto dialog = std::make_unique<TImageEditDialog>(this, parent);
    if (userInteraction().runDialog(dialog.get()) == QDialog::Accepted && parent)
        parent->update();
}

// --- showing images --------------------------------------------------------------------------------

void TImage::showInWindow(QWidget* target, const IntRect* rect)
{
    isShown = true;
    if (TWindow* shownIn = documentWindowOf(window)) {
        if (auto* w = dynamic_cast<TImageWindow*>(window)) {
            w->image = this;
            w->update();
        } else if (auto* g = dynamic_cast<TGraphWindow*>(window)) {
            g->sourceImage = this;
        }
        shownIn->raise();
        return;
    }
    if (target) {
        if (auto* owner = dynamic_cast<TObjectOwner*>(target))
            setWindow(owner);
        if (displayKind == kDisplayImage) {
            if (rect)
                bounds.setCoords(rect->left, rect->top, rect->right, rect->bottom);
            else
                setImageRect();
            prepareDisplay();
        }
        return;
    }
    TWindow* opened = nullptr;
    if (displayKind == kDisplayImage) {
        setImageRect();
        prepareDisplay();
        IntRect r;
        intRectFromQRect(r, bounds);
        opened = new TImageWindow(r, name, this, nullptr);
    } else if (displayKind == kDisplayRealCurve || displayKind == kDisplayOtherCurve ||
               displayKind == kDisplayComplexCurve) {
        opened = new TGraphWindow(this, nullptr);
    }
    if (!opened)
        return;
    setWindow(opened);
    opened->show();
    addToWindowsMenus(opened);
}

void TImage::showInWindowAt(short, short, QWidget* target, const IntRect* rect)
{
    showInWindow(target, rect);
}

// --- volumes -----------------------------------------------------------------------------------------

void TImage3D::showInWindow(QWidget* target)
{
    if (sectionImage) {
        sectionImage->windowTagNumber = windowTag;
        setSection(currentSection);
    } else {
        makeSectionImage();
        if (!sectionImage)
            return;
        sectionImage->windowTagNumber = windowTag;
    }
    sectionImage->showInWindow(target, nullptr);
    window = sectionImage->window;
}

void TSectionImage::showInWindow(QWidget* target, const IntRect* rect)
{
    if (!volume)
        return;
    windowTagNumber = volume->windowTag;
    volume->setSection(volume->currentSection);
    TImage::showInWindow(target, rect);
    volume->window = window;
}

bool TSectionImage::contextMenu(QContextMenuEvent* event)
{
    auto* w = documentWindowOf(window);
    if (!w)
        return false;
    auto menu = std::make_unique<QMenu>();
    QAction* save = menu->addAction(QObject::tr("Save Image As MRC File..."));
    menu->addSeparator();
    QAction* display = menu->addAction(QObject::tr("Show 3D Volume representation of Image"));
    QAction* surface = menu->addAction(QObject::tr("Create Iso-Surface of Image Volume..."));
    TImage3D* owner = volume;
    QObject::connect(save, &QAction::triggered, w, [owner] {
        if (!owner)
            return;
        const QString folder = QSettings().value("structurefile/opendirectory", QDir::homePath()).toString();
        const QString proposed = folder + "/" + QFileInfo(owner->title).completeBaseName() + ".mrc";
        std::optional<QString> path =
            userInteraction().getSaveFileName(QObject::tr("Save File as MRC File..."), proposed, "*.mrc");
        if (!path || path->isEmpty())
            return;
        if (QFileInfo(*path).suffix().isEmpty())
            *path += ".mrc";
        if (!owner->saveAsMrc(*path))
            showMessage(unableToSaveText(*path));
    });
    QObject::connect(display, &QAction::triggered, w, [owner] {
        if (owner)
            openVolumeDisplayWindow(*owner);
    });
    QObject::connect(surface, &QAction::triggered, w, [owner] {
        if (owner)
            openImageIsoSurfaceWindow(*owner);
    });
    menu->exec(event->globalPos());
    return true;
}

// --- stacks --------------------------------------------------------------------------------------------

void TStackImage::showInWindow(QWidget* target, const IntRect* rect)
{
    TImage::showInWindow(target, rect);
    if (stack && !stack->window)
        stack->window = documentWindowOf(window);
}

void TImageStack::showPosition()
{
    const bool alt = altKeyDown();
    currentImage = imageAt(position);
    if (!currentImage)
        return;
    if (!window) {
        currentImage->setTitle(name);
        currentImage->showInWindow(nullptr, nullptr);
        window = documentWindowOf(currentImage->window);
        if (!window)
            return;
    }
    if (auto* w = qobject_cast<TImageWindow*>(window)) {
        currentImage->showInWindow(w, nullptr);
        w->update();
        if (!name.isEmpty()) {
            w->setWindowTitle(name);
            currentImage->setTitle(name);
        }
    } else if (auto* g = qobject_cast<TGraphWindow*>(window)) {
        g->sourceImage = currentImage;
        g->reloadFromImage(!alt);
        if (!name.isEmpty()) {
            g->setWindowTitle(name);
            currentImage->setTitle(name);
        }
        currentImage->showInWindow(g, nullptr);
    }
}
