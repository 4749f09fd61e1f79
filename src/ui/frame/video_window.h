#pragma once

// The movie window: a document window that plays one movie file.

#include "ui/frame/window.h"

class TVideoPlayer;

class TVideoWindow : public TWindow
{
    Q_OBJECT
public:
    // Titled with the file's name without folder and last suffix; listed in
    // the Windows menus. The movie does not start by itself.
    explicit TVideoWindow(const QString& path);
    ~TVideoWindow() override;

    void connectActions() override;
    // The frame shown.
    QImage windowPicture() override;

    TVideoPlayer* player() const { return videoPlayer; }

public slots:
    void on_actionCommandsMenuAboutToShow() override;
    // Follows the check state of the Loop entry.
    void setLoop();

private:
    TVideoPlayer* videoPlayer = nullptr; // the central widget
};
