/*
 * Puts a movie player in a document window and ties the window's Loop entry to it. The player
 * alone holds the loop setting: the Commands menu handler copies it into the check mark, and
 * setLoop copies a changed check mark back.
 */
#include "ui/frame/video_window.h"

#include <QAction>
#include <QFileInfo>

#include "ui/frame/picture_saving.h"
#include "ui/frame/video_player.h"
#include "ui/frame/window_list.h"

TVideoWindow::TVideoWindow(const QString& path) : TWindow(nullptr)
{
    // The menu handlers use videoPlayer without a null check, so it has to exist before the
    // actions are connected.
    videoPlayer = new TVideoPlayer(path);
    setCentralWidget(videoPlayer);
    setWindowTitle(QFileInfo(path).completeBaseName());
    connectActions();
    addToWindowsMenus(this);
}

TVideoWindow::~TVideoWindow() = default;

void TVideoWindow::connectActions()
{
    TWindow::connectActions();
    if (form && form->actionLoopMovie)
        connect(form->actionLoopMovie, &QAction::triggered, this, &TVideoWindow::setLoop);
}

void TVideoWindow::on_actionCommandsMenuAboutToShow()
{
    TWindow::on_actionCommandsMenuAboutToShow();
    if (form && form->actionLoopMovie) {
        form->actionLoopMovie->setEnabled(true);
        form->actionLoopMovie->setChecked(videoPlayer->isLooping());
    }
}

void TVideoWindow::setLoop()
{
    if (form && form->actionLoopMovie)
        videoPlayer->setLooping(form->actionLoopMovie->isChecked());
}

QImage TVideoWindow::windowPicture()
{
    return videoPlayer->shownPicture();
}
