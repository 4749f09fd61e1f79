#include "ui/frame/window_list.h"

#include "ui/frame/app_state.h"
#include "ui/frame/window.h"
#include "core/listener.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>

WindowList gWindowList;
TWindow* gCurrentWindow = nullptr;
QPoint gNextWindowPosition(-1, -1);

namespace {

// The message code that every listed window subscribes to with the
// application object.
constexpr std::int64_t kActivateCode = ('a' << 16) | ('c' << 8) | 't';

// Entry numbers come from a process-wide counter: numbers derived from window
// addresses can repeat between two open windows, and then the wrong window
// would be raised, checked or removed.
int gNextEntryNumber = 1;

QMenu* windowsMenuOf(QWidget* window)
{
    return window ? window->findChild<QMenu*>("menuWindows") : nullptr;
}

TWindow* windowOwningEntry(const QString& entryName)
{
    for (int i = 0; i < gWindowList.count; ++i) {
        auto* w = qobject_cast<TWindow*>(gWindowList.at(i));
        if (w && w->windowsMenuAction && w->windowsMenuAction->objectName() == entryName)
            return w;
    }
    return nullptr;
}

QAction* copyOfEntry(QObject* owner, const QString& name, const QString& text, TWindow* target)
{
    auto* copy = new QAction(owner);
    copy->setObjectName(name);
    copy->setText(text);
    copy->setCheckable(true);
    copy->setChecked(false);
    copy->setEnabled(true);
    if (target)
        QObject::connect(copy, &QAction::triggered, target, &TWindow::bringToFront);
    return copy;
}

// A window of the program's own that is no document window (a text editor)
// is still shown.
bool otherWindowIsOpen()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets)
        if (qobject_cast<QMainWindow*>(widget) && !qobject_cast<TWindow*>(widget) && widget->isVisible())
            return true;
    return false;
}

void endProgram()
{
    if (frameworkHooks().quitProgram) {
        frameworkHooks().quitProgram();
        return;
    }
    QObject* app = QCoreApplication::instance();
    if (app && app->metaObject()->indexOfMethod("quitApplication()") >= 0) {
        QMetaObject::invokeMethod(app, "quitApplication");
        return;
    }
    gQuitting = true;
    QCoreApplication::quit();
}

} // namespace

// --- WindowList -----------------------------------------------------------------

void WindowList::prepend(QWidget* window)
{
    auto* node = new Node{window, nullptr, head};
    if (head)
        head->previous = node;
    head = node;
    ++count;
}

void WindowList::remove(QWidget* window)
{
    for (Node* node = head; node; node = node->next) {
        if (node->window != window)
            continue;
        if (node->previous)
            node->previous->next = node->next;
        else
            head = node->next;
        if (node->next)
            node->next->previous = node->previous;
        delete node;
        --count;
        return;
    }
}

QWidget* WindowList::at(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    // Index 0 is the tail: walk count - 1 - index nodes from the head.
    Node* node = head;
    for (int steps = count - 1 - index; steps > 0 && node; --steps)
        node = node->next;
    return node ? node->window : nullptr;
}

bool WindowList::contains(const QWidget* window) const
{
    for (Node* node = head; node; node = node->next)
        if (node->window == window)
            return true;
    return false;
}

void WindowList::clear()
{
    Node* node = head;
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
    head = nullptr;
    count = 0;
}

// --- Windows menus --------------------------------------------------------------

void addToWindowsMenus(QWidget* widget)
{
    QObject* owner = QCoreApplication::instance();
    auto* window = qobject_cast<TWindow*>(widget);
    if (!owner || !window)
        return;
    QMenu* menu = windowsMenuOf(window);
    if (!menu)
        return;

    const QString name = QString("action%1").arg(gNextEntryNumber++);
    auto* entry = new QAction(owner);
    entry->setObjectName(name);
    entry->setText(window->windowTitle());
    entry->setCheckable(true);
    entry->setChecked(true);
    entry->setEnabled(true);

    // The entries of the windows added before this one, from the oldest
    // window's menu (its sixth position on: the five fixed entries stay).
    const int n = gWindowList.count;
    if (n > 0) {
        QWidget* oldest = gWindowList.at(0);
        QMenu* oldestMenu = oldest != window ? windowsMenuOf(oldest) : nullptr;
        if (oldestMenu) {
            const QList<QAction*> actions = oldestMenu->actions();
            for (qsizetype i = 5; i < actions.size(); ++i) {
                const QString entryName = actions[i]->objectName();
                menu->addAction(copyOfEntry(owner, entryName, actions[i]->text(), windowOwningEntry(entryName)));
            }
        }
    }

    menu->addAction(entry);
    QObject::connect(entry, &QAction::triggered, window, &TWindow::bringToFront);
    window->windowsMenuAction = entry;
    // Every menu's entry follows the window's title as it changes (a Save As,
    // a pattern titled after its crystal), so the menus name each window as
    // its own title bar does.
    QObject::connect(window, &QWidget::windowTitleChanged, entry, [name](const QString& title) {
        for (int i = 0; i < gWindowList.count; ++i)
            if (QMenu* m = windowsMenuOf(gWindowList.at(i)))
                for (QAction* action : m->actions())
                    if (action->objectName() == name)
                        action->setText(title);
    });

    if (auto* commander = dynamic_cast<TCommander*>(owner)) {
        TCommander::addListener(commander, window);
        window->subscribe(kActivateCode);
    }

    for (int i = 0; i < n; ++i) {
        QWidget* other = gWindowList.at(i);
        if (other == window)
            continue;
        if (QMenu* otherMenu = windowsMenuOf(other))
            otherMenu->addAction(copyOfEntry(owner, name, entry->text(), window));
    }

    checkInWindowsMenus(window);
}

void removeFromWindowsMenus(TWindow* window)
{
    QObject* owner = QCoreApplication::instance();
    if (!owner || !window || gQuitting)
        return;
    if (window->windowsMenuAction) {
        const QString name = window->windowsMenuAction->objectName();
        for (int i = 0; i < gWindowList.count; ++i) {
            QWidget* other = gWindowList.at(i);
            QMenu* menu = other != window ? windowsMenuOf(other) : nullptr;
            if (!menu)
                continue;
            const QList<QAction*> actions = menu->actions();
            for (QAction* action : actions) {
                if (action->objectName() == name) {
                    menu->removeAction(action);
                    action->deleteLater();
                    break;
                }
            }
        }
        window->windowsMenuAction->deleteLater();
        window->windowsMenuAction = nullptr;
    }
    if (auto* commander = dynamic_cast<TCommander*>(owner))
        commander->removeListener(window);

    // The program ends with its last window: a text editor still open
    // ends it when it closes.
    if (gWindowList.count == 0 && !otherWindowIsOpen())
        endProgram();
}

void endProgramWhenNoWindowIsLeft()
{
    if (gWindowList.count > 0 || otherWindowIsOpen())
        return;
    // Only the program's own application (or a test that stands in for its
    // end) is ended here.
    QObject* app = QCoreApplication::instance();
    if (!frameworkHooks().quitProgram && !(app && app->metaObject()->indexOfMethod("quitApplication()") >= 0))
        return;
    endProgram();
}

void checkInWindowsMenus(QWidget* widget)
{
    auto* window = qobject_cast<TWindow*>(widget);
    if (!window || !window->windowsMenuAction)
        return;
    const QString name = window->windowsMenuAction->objectName();
    for (int i = 0; i < gWindowList.count; ++i) {
        QMenu* menu = windowsMenuOf(gWindowList.at(i));
        if (!menu)
            continue;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            const QString actionName = action->objectName();
            if (actionName.contains("action"))
                action->setChecked(actionName == name);
        }
    }
}

void makeCurrentWindow(QWidget* widget)
{
    auto* window = qobject_cast<TWindow*>(widget);
    if (!window || window == gCurrentWindow)
        return;
    window->raise();
    gCurrentWindow = window;
    checkInWindowsMenus(window);
}

namespace {
QRect gScreenGeometryOverride;
} // namespace

void setAvailableScreenGeometryOverride(const QRect& geometry)
{
    gScreenGeometryOverride = geometry;
}

QRect availableScreenGeometry()
{
    if (!gScreenGeometryOverride.isNull())
        return gScreenGeometryOverride;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
