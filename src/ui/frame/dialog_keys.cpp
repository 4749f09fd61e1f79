/*
 * An event filter on the application sees key presses sent to widgets and turns Ctrl+W into
 * closing the visible dialog around the widget. closesDialog() offers the same key test, with
 * plain Escape added.
 */
#include "ui/frame/dialog_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>

namespace {

bool isCloseKey(const QKeyEvent* key)
{
    // Ctrl+W counts even where the platform's Close is another key. Ctrl+Shift+W fails the second
    // test.
    return key->matches(QKeySequence::Close) ||
           (key->key() == Qt::Key_W && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}

class DialogKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!isCloseKey(key))
            return false;
        auto* dialog = qobject_cast<QDialog*>(static_cast<QWidget*>(watched)->window());
        if (!dialog || !dialog->isVisible())
            return false;
        // As the title-bar button closes it: a modal dialog ends rejected.
        dialog->close();
        // Consumed here, so the focused widget does not act on the key too.
        return true;
    }
};

} // namespace

bool closesDialog(const QKeyEvent* key)
{
    return key && (isCloseKey(key) || (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier));
}

void installDialogKeys()
{
    // Becomes null when the application deletes its filter.
    static QPointer<DialogKeys> keys;
    if (keys || !qApp)
        return;
    keys = new DialogKeys(qApp);
    qApp->installEventFilter(keys);
}
