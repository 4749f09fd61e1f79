// The screen's side of what the nanostructure objects ask: the pop-up menu
// at the pointer, the size of a view's widget and the window of a volume.

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "ui/app/view_hooks.h"
#include "core/object_owner.h"
#include "ui/gl3d/open_3d_windows.h"
#include "model/image/image_3d.h"
#include "model/nano/nano_views.h"

namespace {

class WindowNanoViews : public NanoViews
{
public:
    int popUpMenu(const QStringList& entries) override
    {
        QMenu menu;
        for (const QString& entry : entries)
            menu.addAction(entry);
        QAction* chosen = menu.exec(QCursor::pos());
        return chosen ? static_cast<int>(menu.actions().indexOf(chosen)) : -1;
    }

    QSize viewSize(TObjectOwner* owner) override
    {
        QWidget* widget = owner ? owner->ownerWidget() : nullptr;
        return widget ? QSize(widget->width(), widget->height()) : QSize(0, 0);
    }

    void showVolume(std::unique_ptr<TImage3D> volume) override { showVolumeInNewWindow(std::move(volume)); }
};

} // namespace

void installNanoViews()
{
    static WindowNanoViews views;
    setNanoViews(&views);
}
