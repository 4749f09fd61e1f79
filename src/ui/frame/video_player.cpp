#include "ui/frame/video_player.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include "ui/frame/log_window.h"
#include "core/user_files.h"
#include "core/user_interaction.h"

namespace {

// Why playback failed, in the words of the log; empty for errors that are
// not logged.
QString errorReason(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::ResourceError: return "media resource couldn't be resolved";
    case QMediaPlayer::FormatError: return "The format of media resource isn't (fully) supported";
    case QMediaPlayer::NetworkError: return "A network error occurred while loading the media resource";
    case QMediaPlayer::AccessDeniedError: return "There are not the appropriate permissions to play the media resource";
    default: return QString();
    }
}

// The log line of a playback error, naming the movie's file; empty for
// errors that are not logged.
QString errorLine(QMediaPlayer::Error error, const QString& path)
{
    const QString reason = errorReason(error);
    if (reason.isEmpty())
        return QString();
    return QStringLiteral("Error: %1: %2\n").arg(QDir::toNativeSeparators(path), reason);
}

// Shows what player plays in video through a sink of the player's own, which
// passes every frame on to the widget's. The widget's sink takes on the
// window's graphics once the window is first drawn, often after the movie
// has started; given them mid-play, the GStreamer backend swaps its video
// sink and seeks back to where it was, with an end at the duration it was
// told, which its program-stream reader reckons short of the last pictures'
// times: the first play of a movie ended four frames early. The player's own
// sink never gets graphics, so nothing changes under a playing movie.
void showFramesOf(QMediaPlayer* player, QVideoWidget* video)
{
    auto* frames = new QVideoSink(player);
    player->setVideoSink(frames);
    QVideoSink* shown = video->videoSink();
    QObject::connect(frames, &QVideoSink::videoFrameChanged, shown, &QVideoSink::setVideoFrame);
}

} // namespace

QImage TVideoPlayer::shownPicture() const
{
    const QSize area = videoWidget->size();
    QImage picture(area.isEmpty() ? QSize(1, 1) : area, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const QVideoFrame frame = videoWidget->videoSink() ? videoWidget->videoSink()->videoFrame() : QVideoFrame();
    const QImage shown = frame.isValid() ? frame.toImage() : QImage();
    if (!shown.isNull() && !area.isEmpty()) {
        const QSize fitted = shown.size().scaled(area, videoWidget->aspectRatioMode());
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2),
                                fitted),
                          shown);
    }
    return picture;
}

TVideoPlayer::TVideoPlayer(const QString& path) : path_(path)
{
    player = new QMediaPlayer(this);
    videoWidget = new QVideoWidget;

    playPauseButton = new QPushButton;
    playPauseButton->setEnabled(false);
    playPauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(playPauseButton, &QPushButton::clicked, this, &TVideoPlayer::play);

    slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    connect(slider, &QSlider::sliderMoved, this, &TVideoPlayer::setPosition);
    connect(slider, &QSlider::sliderReleased, this, &TVideoPlayer::sliderClicked);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(playPauseButton);
    controls->addWidget(slider);
    auto* layout = new QVBoxLayout;
    layout->addWidget(videoWidget);
    layout->addLayout(controls);
    setLayout(layout);

    showFramesOf(player, videoWidget);
    // At a movie's end the backends hand the sink an empty frame, which the
    // widget shows as black: the last picture stays on screen instead (and
    // so in the window's picture), until the movie plays again.
    if (QVideoSink* sink = videoWidget->videoSink())
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (frame.isValid())
                lastFrame_ = frame;
            else
                // Put back once the backend is done handing over the empty frame.
                QMetaObject::invokeMethod(this, &TVideoPlayer::keepLastFrame, Qt::QueuedConnection);
        });
    connect(player, &QMediaPlayer::playbackStateChanged, this, &TVideoPlayer::mediaStateChanged);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &TVideoPlayer::mediaStatusChanged);
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        restart_ = Restart::None;
        if (state_ == MovieState::Loading)
            settle(MovieState::Refused, text.isEmpty() ? errorReason(error) : text);
        handleError(error);
    });
    connect(player, &QMediaPlayer::positionChanged, this, &TVideoPlayer::positionChanged);
    connect(player, &QMediaPlayer::durationChanged, this, &TVideoPlayer::durationChanged);

    // Some backends report a file they cannot open from inside setSource:
    // everything the handlers touch exists by now.
    // A pipe, a socket, a device or a folder is never handed to the
    // backend, which would wait on it; a missing file is left to the
    // backend's own words.
    QFile file(path);
    QString cause;
    if (QFileInfo::exists(path) && !openUserFile(file, -1, &cause).isEmpty())
        settle(MovieState::Refused, cause);
    else if (player->isAvailable())
        player->setSource(QUrl::fromLocalFile(path));
    else
        settle(MovieState::Refused, "no media backend is installed");

    // An error reported while the source was set has already disabled it.
    if (player->error() == QMediaPlayer::NoError && state_ != MovieState::Refused)
        playPauseButton->setEnabled(true);

    // A new source stands at its start already. Seeking there would make
    // GStreamer's program-stream reader play against the end it works out
    // for a sought stream, which lies before the last pictures' times.
    if (player->position() != 0)
        player->setPosition(0);
    videoWidget->update();
    update();
}

TVideoPlayer::~TVideoPlayer()
{
    // The media player, a child, is destroyed after this part of the object
    // is gone, and still signals as it stops and goes: nothing of it may
    // reach the handlers here any more.
    disconnect(player, nullptr, this, nullptr);
    if (videoWidget->videoSink())
        disconnect(videoWidget->videoSink(), nullptr, this, nullptr);
    player->stop();
}

void TVideoPlayer::setLooping(bool loop)
{
    looping = loop;
    player->setLoops(loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

void TVideoPlayer::play()
{
    if (restart_ != Restart::None)
        restart_ = Restart::None; // pressed again before the movie could start
    else if (player->playbackState() == QMediaPlayer::PlayingState)
        player->pause();
    else if (player->mediaStatus() == QMediaPlayer::EndOfMedia)
        restart();
    else
        player->play();
    mediaStateChanged(player->playbackState());
}

void TVideoPlayer::restart()
{
    // The movie plays from a fresh opening of its file, as it did the first
    // time. Sought back to its start, it would play against the end the
    // backend worked out for it, which GStreamer's program-stream reader puts
    // before the last pictures' times: a replay ended three frames early.
    player->setSource(QUrl());
    restart_ = Restart::Opening;
    player->setSource(QUrl::fromLocalFile(path_));
}

void TVideoPlayer::mediaStateChanged(QMediaPlayer::PlaybackState state)
{
    switch (state) {
    case QMediaPlayer::StoppedState:
        playPauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        // Once the backend has said whether the movie ran to its end.
        QMetaObject::invokeMethod(this, &TVideoPlayer::settleStopped, Qt::QueuedConnection);
        break;
    case QMediaPlayer::PlayingState:
        playPauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
        break;
    case QMediaPlayer::PausedState:
        playPauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        break;
    }
}

void TVideoPlayer::settleStopped()
{
    if (player->playbackState() != QMediaPlayer::StoppedState || restart_ != Restart::None)
        return;
    // A movie played to its end stays on its last picture, the slider at the
    // end with it (Play starts it again from its first frame). Stopped
    // otherwise, it goes back to its start.
    if (player->mediaStatus() == QMediaPlayer::EndOfMedia) {
        slider->setValue(slider->maximum());
        return;
    }
    player->setPosition(0);
    slider->setValue(0);
}

void TVideoPlayer::positionChanged(qint64 position)
{
    // What a backend reports as it lets a finished movie go is no place in it.
    if (player->mediaStatus() == QMediaPlayer::EndOfMedia && player->playbackState() == QMediaPlayer::StoppedState)
        return;
    slider->setValue(int(position));
}

void TVideoPlayer::durationChanged(qint64 duration)
{
    slider->setRange(0, int(duration));
}

void TVideoPlayer::setPosition(int position)
{
    player->setPosition(position);
}

void TVideoPlayer::sliderClicked()
{
    player->pause();
    player->setPosition(slider->value());
    mediaStateChanged(player->playbackState());
}

void TVideoPlayer::mediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::EndOfMedia) {
        QMetaObject::invokeMethod(this, &TVideoPlayer::keepLastFrame, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &TVideoPlayer::settleStopped, Qt::QueuedConnection);
    }
    // A restart plays once the movie's file is open again (what the backend
    // says while letting the file go comes first).
    if (restart_ == Restart::Opening && status == QMediaPlayer::LoadingMedia) {
        restart_ = Restart::Loading;
    } else if (restart_ == Restart::Loading && status != QMediaPlayer::LoadingMedia) {
        restart_ = Restart::None;
        if (status == QMediaPlayer::LoadedMedia)
            player->play();
    }
    if (state_ != MovieState::Loading)
        return;
    switch (status) {
    case QMediaPlayer::InvalidMedia: settle(MovieState::Refused, player->errorString()); break;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        // One backend calls a file it could not open loaded, after the error.
        if (player->error() != QMediaPlayer::NoError)
            settle(MovieState::Refused, player->errorString());
        // Sound alone is no movie.
        else if (!player->hasVideo())
            settle(MovieState::Refused, "it holds no video");
        else
            settle(MovieState::Playable);
        break;
    default: break;
    }
}

void TVideoPlayer::keepLastFrame()
{
    // Only at the movie's end: a restart or a new file starts from nothing.
    QVideoSink* sink = videoWidget->videoSink();
    if (!sink || sink->videoFrame().isValid() || !lastFrame_.isValid()
        || player->mediaStatus() != QMediaPlayer::EndOfMedia || player->playbackState() == QMediaPlayer::PlayingState)
        return;
    sink->setVideoFrame(lastFrame_);
}

void TVideoPlayer::settle(MovieState state, const QString& reason)
{
    if (state_ != MovieState::Loading)
        return;
    state_ = state;
    if (state == MovieState::Refused) {
        playPauseButton->setEnabled(false);
        const QString why = reason.isEmpty() ? errorReason(QMediaPlayer::FormatError) : reason;
        refusal_ = QStringLiteral("Quarvex cannot play %1: %2").arg(QDir::toNativeSeparators(path_), why);
    }
    emit movieStateChanged();
}

void TVideoPlayer::handleError(QMediaPlayer::Error error)
{
    playPauseButton->setEnabled(false);
    // The backend repeats an error for every request made of a source it
    // could not open; one line in the log says it.
    if (error == reportedError)
        return;
    reportedError = error;
    const QString line = errorLine(error, path_);
    if (line.isEmpty())
        return;
    logString(line);
    emit errorReported(line);
}

// ---------------------------------------------------------------------------

VideoPlayer::VideoPlayer(QWidget* parent) : QWidget(parent)
{
    player = new QMediaPlayer(this);
    videoWidget = new QVideoWidget;

    auto* openButton = new QPushButton("Open...");
    connect(openButton, &QPushButton::clicked, this, &VideoPlayer::openFile);

    playPauseButton = new QPushButton;
    playPauseButton->setEnabled(false);
    playPauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(playPauseButton, &QPushButton::clicked, this, &VideoPlayer::play);

    slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 0);
    connect(slider, &QSlider::sliderMoved, this, [this](int position) { setPosition(position); });

    errorLabel = new QLabel;
    errorLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(openButton);
    controls->addWidget(playPauseButton);
    controls->addWidget(slider);
    auto* layout = new QVBoxLayout;
    layout->addWidget(videoWidget);
    layout->addLayout(controls);
    layout->addWidget(errorLabel);
    setLayout(layout);

    showFramesOf(player, videoWidget);
    connect(player, &QMediaPlayer::playbackStateChanged, this, &VideoPlayer::mediaStateChanged);
    connect(player, &QMediaPlayer::positionChanged, this, &VideoPlayer::positionChanged);
    connect(player, &QMediaPlayer::durationChanged, this, &VideoPlayer::durationChanged);
    connect(player, &QMediaPlayer::errorOccurred, this, &VideoPlayer::handleError);
}

VideoPlayer::~VideoPlayer()
{
    player->stop();
}

void VideoPlayer::setFile(const QString& path)
{
    path_ = path;
    errorLabel->setText(QString());
    QFile file(path);
    if (QFileInfo::exists(path)) {
        if (const QString problem = openUserFile(file); !problem.isEmpty()) {
            errorLabel->setText(QStringLiteral("Error: ") + problem);
            return;
        }
    }
    player->setSource(QUrl::fromLocalFile(path));
    if (player->error() == QMediaPlayer::NoError)
        playPauseButton->setEnabled(true);
}

void VideoPlayer::openFile()
{
    errorLabel->setText(QString());
    const std::optional<QString> path =
        userInteraction().getOpenFileName("Open Movie", QDir::homePath(), QString());
    if (path && !path->isEmpty())
        setFile(*path);
}

void VideoPlayer::play()
{
    if (player->playbackState() == QMediaPlayer::PlayingState)
        player->pause();
    else
        player->play();
}

void VideoPlayer::mediaStateChanged(QMediaPlayer::PlaybackState state)
{
    playPauseButton->setIcon(style()->standardIcon(
        state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void VideoPlayer::positionChanged(qint64 position)
{
    slider->setValue(int(position));
}

void VideoPlayer::durationChanged(qint64 duration)
{
    slider->setRange(0, int(duration));
}

void VideoPlayer::setPosition(qint64 position)
{
    player->setPosition(position);
}

void VideoPlayer::handleError()
{
    playPauseButton->setEnabled(false);
    errorLabel->setText(QStringLiteral("Error: %1: %2").arg(QDir::toNativeSeparators(path_), player->errorString()));
}
