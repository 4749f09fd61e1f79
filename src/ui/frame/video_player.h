#pragma once

// Movie playback widgets on Qt Multimedia: the video picture above a row with
// a play/pause button and a position slider.

#include <QImage>
#include <QMediaPlayer>
#include <QString>
#include <QVideoFrame>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QVideoWidget;

// The player of a movie window, built on one file. Playback does not start by
// itself; errors go to the log window, naming the file.
class TVideoPlayer : public QWidget
{
    Q_OBJECT
public:
    // What the media backend made of the file. It is Loading until the
    // backend has opened the file or given up; a file it cannot open, or one
    // that holds no picture, is Refused (refusal() says why). Errors after
    // the movie was opened leave it Playable.
    enum class MovieState { Loading, Playable, Refused };

    explicit TVideoPlayer(const QString& path);
    ~TVideoPlayer() override;

    MovieState movieState() const { return state_; }
    // "Quarvex cannot play <file>: <reason>" once Refused.
    QString refusal() const { return refusal_; }

    // Whether the movie repeats without end.
    bool isLooping() const { return looping; }
    void setLooping(bool loop);

    QMediaPlayer* mediaPlayer() const { return player; }
    QPushButton* playButton() const { return playPauseButton; }
    QSlider* positionSlider() const { return slider; }

    // What the player shows of the movie: the frame on screen scaled into
    // the video area as the video widget draws it (in proportion, black
    // around it); all black before the first frame. The video widget draws
    // in a surface of its own, which no grab or render of the window holds.
    QImage shownPicture() const;

signals:
    // The line written to the log window for a playback error.
    void errorReported(const QString& line);
    // The state left Loading.
    void movieStateChanged();

public slots:
    void play();
    void mediaStateChanged(QMediaPlayer::PlaybackState state);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void setPosition(int position);
    void sliderClicked();
    void handleError(QMediaPlayer::Error error);

private:
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void settle(MovieState state, const QString& reason = QString());
    // Shows the last picture again where the backend emptied the screen at
    // the movie's end.
    void keepLastFrame();
    // Plays a movie that has played to its end again from its first frame.
    void restart();
    // Where a stopped movie stands: at its end when it played to it, else at its start.
    void settleStopped();

    QMediaPlayer* player = nullptr;
    QPushButton* playPauseButton = nullptr;
    QSlider* slider = nullptr;
    QVideoWidget* videoWidget = nullptr;
    bool looping = false;
    QMediaPlayer::Error reportedError = QMediaPlayer::NoError;
    QString path_; // the movie, named in error lines
    MovieState state_ = MovieState::Loading;
    QString refusal_;
    QVideoFrame lastFrame_; // the last picture the backend showed, kept after the movie's end
    // Where a restart stands: the file is being opened again, then loaded.
    enum class Restart { None, Opening, Loading };
    Restart restart_ = Restart::None;
};

// A stand-alone player with its own "Open..." button and an error line.
class VideoPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit VideoPlayer(QWidget* parent = nullptr);
    ~VideoPlayer() override;

    // Plays path from now on (what "Open..." does with the chosen file).
    void setFile(const QString& path);

    QMediaPlayer* mediaPlayer() const { return player; }
    QPushButton* playButton() const { return playPauseButton; }
    QLabel* errorText() const { return errorLabel; }

public slots:
    void openFile();
    void play();
    void mediaStateChanged(QMediaPlayer::PlaybackState state);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void setPosition(qint64 position);
    void handleError();

private:
    QMediaPlayer* player = nullptr;
    QPushButton* playPauseButton = nullptr;
    QSlider* slider = nullptr;
    QLabel* errorLabel = nullptr;
    QVideoWidget* videoWidget = nullptr;
    QString path_; // the file playing, named in the error line
};
