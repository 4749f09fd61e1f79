#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QMatrix4x4>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "ui/app/open_commands.h"
#include "ui/frame/video_player.h"
#include "ui/frame/video_window.h"
#include "movie_decoding.h"
#include "scripted_user_interaction.h"
#include "window_test_support.h"

namespace {

class VideoWindowTest : public WindowTest
{
};

QString logContents()
{
    return gLogWindow ? gLogWindow->textEdit->toPlainText() : QString();
}

QList<TVideoWindow*> videoWindows()
{
    QList<TVideoWindow*> windows;
    for (int i = 0; i < gWindowList.count; ++i)
        if (auto* window = dynamic_cast<TVideoWindow*>(gWindowList.at(i)))
            windows << window;
    return windows;
}

// Play Movie on path, as the user does it: the command returns before some
// backends have opened the file, so the event loop runs until a window shows
// or a message is given, and then a little longer for anything after it.
void playMovie(const QString& path)
{
    scriptedUi().queueAnswer(path);
    playMovieFromDialog();
    const auto settled = [] {
        if (!scriptedUi().messages().isEmpty())
            return true;
        for (TVideoWindow* window : videoWindows())
            if (window->isVisible())
                return true;
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && (!settled() || clock.elapsed() < 300)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One second of a 440 Hz tone as 16-bit mono PCM in a RIFF WAVE file.
QByteArray toneWave()
{
    const int rate = 8000;
    QByteArray samples;
    QDataStream pcm(&samples, QIODevice::WriteOnly);
    pcm.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < rate; ++i)
        pcm << qint16(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    return file + samples;
}

} // namespace

// Play Movie shows a window only for a movie the media backend has opened;
// any other file is refused with a message naming it and leaves no window
// behind, whether the backend gives up inside setSource or later.
TEST_F(VideoWindowTest, PlayMovieRefusesAFileThatIsNoMovie)
{
    if (!QMediaPlayer().isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    QTemporaryDir dir;
    auto writeFile = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QByteArray noise(48 * 1024, Qt::Uninitialized);
    quint32 seed = 7;
    for (char& byte : noise) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    const QByteArray movie = writeTestMovie(dir.filePath("spin.mpg"), 30);
    const QString cannotPlay = "Failure to import video file:\nQuarvex cannot play %1: ";
    const struct {
        QString path;
        QString text; // the whole message, or its start where the backend words the reason
        bool whole;
    } cases[] = {
        {QUARVEX_TEST_DATA_DIR "/nacl.cif", cannotPlay, false},
        {writeFile("noise.mpg", noise), cannotPlay, false},
        {writeFile("cut.mpg", movie.left(10)), cannotPlay, false},
        {writeFile("tone.wav", toneWave()), cannotPlay + "it holds no video", true},
        {dir.path(), "Failure to import video file:\n%1 is a folder, not a file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        scriptedUi().clear();
        playMovie(c.path);
        ASSERT_EQ(scriptedUi().messages().size(), 1) << scriptedUi().messages().join("|").toStdString();
        const QString text = scriptedUi().messages()[0];
        const QString expected = c.text.arg(QDir::toNativeSeparators(c.path));
        EXPECT_TRUE(c.whole ? text == expected : text.startsWith(expected) && text.size() > expected.size())
            << text.toStdString();
        EXPECT_EQ(scriptedUi().calls.back().title, "Video Import Failed");
        EXPECT_TRUE(videoWindows().isEmpty());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // no wait cursor left behind
    }
}

namespace {

// Picture number index of a movie of frames pictures: yellow, with patches of
// red and cyan along its top and a dark bar that crosses from left to right
// along its middle, so that a played picture tells which frame it is and in
// which colours it is drawn.
const QColor kPatchColours[] = {QColor(200, 0, 0), QColor(0, 255, 255), QColor(255, 220, 40)};

int barWidth(int pictureWidth)
{
    return pictureWidth / 20;
}

QImage barPicture(int index, int frames, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPatchColours[2]);
    QPainter painter(&image);
    const int w = size.width(), h = size.height(), bar = barWidth(w);
    painter.fillRect(0, 0, w / 3, h / 4, kPatchColours[0]);
    painter.fillRect(w / 3, 0, w / 3, h / 4, kPatchColours[1]);
    painter.fillRect(index * (w - bar) / (frames - 1), h / 3, bar, h / 3, QColor(20, 30, 80));
    return image;
}

// Writes a movie of frames bar pictures of the given size; false when the
// encoder does not open.
bool writeBarMovie(const QString& path, int frames, QSize size)
{
    VideoEncoder encoder(path, VideoEncoder::kMpeg2VideoCodec);
    if (!encoder.openCodec(60, size.width(), size.height()))
        return false;
    for (int i = 0; i < frames; ++i)
        encoder.addFrame(barPicture(i, frames, size));
    return true;
}

// A played frame as the movie window draws it: each pixel's luma and colour
// differences through the colour matrix of Qt's video renderer for the
// frame's format (the matrix the stream names, or, when it names none, one
// guessed by the picture's height).
class DrawnPicture
{
public:
    explicit DrawnPicture(const QVideoFrame& played) : frame_(played)
    {
        const QVideoFrameFormat format = frame_.surfaceFormat();
        planar_ = format.pixelFormat() == QVideoFrameFormat::Format_YUV420P;
        if (!planar_ && format.pixelFormat() != QVideoFrameFormat::Format_NV12)
            return;
        // The renderer's uniform block starts with the transform and then the
        // colour matrix (column by column) that its shaders apply to (Y, U, V, 1).
        QByteArray uniforms;
        format.updateUniformData(&uniforms, frame_, QMatrix4x4(), 1.0f);
        if (uniforms.size() < qsizetype(sizeof transformAndMatrix_))
            return;
        std::memcpy(transformAndMatrix_, uniforms.constData(), sizeof transformAndMatrix_);
        mapped_ = frame_.map(QVideoFrame::ReadOnly);
    }
    ~DrawnPicture()
    {
        if (mapped_)
            frame_.unmap();
    }
    DrawnPicture(const DrawnPicture&) = delete;
    DrawnPicture& operator=(const DrawnPicture&) = delete;

    // Whether the frame's layout is one read here.
    bool readable() const { return mapped_; }
    QSize size() const { return frame_.size(); }

    QColor at(int x, int y) const
    {
        const uchar* chroma = frame_.bits(1) + y / 2 * frame_.bytesPerLine(1);
        const float sample[4] = {frame_.bits(0)[y * frame_.bytesPerLine(0) + x] / 255.0f,
                                 (planar_ ? chroma[x / 2] : chroma[x / 2 * 2]) / 255.0f,
                                 (planar_ ? frame_.bits(2)[y / 2 * frame_.bytesPerLine(2) + x / 2]
                                          : chroma[x / 2 * 2 + 1]) / 255.0f,
                                 1.0f};
        const float* matrix = transformAndMatrix_ + 16;
        int rgb[3];
        for (int row = 0; row < 3; ++row) {
            float level = 0;
            for (int column = 0; column < 4; ++column)
                level += matrix[4 * column + row] * sample[column];
            rgb[row] = std::clamp(int(std::lround(255 * level)), 0, 255);
        }
        return QColor(rgb[0], rgb[1], rgb[2]);
    }

private:
    QVideoFrame frame_;
    bool planar_ = false; // YUV420P, else NV12
    bool mapped_ = false;
    float transformAndMatrix_[32] = {};
};

struct Shown {
    qint64 at = 0;        // ms since the movie was started
    int frame = -1;       // the frame the bar's place tells; -1 for no bar
    bool bright = false;  // the row beside the bar is the movie's yellow
    int colourError = -1; // the largest channel difference of a patch from its colour; -1 unread
};

void runEventLoop(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What a played picture shows.
Shown readPicture(const QVideoFrame& frame, int frames)
{
    Shown shown;
    const DrawnPicture picture(frame);
    if (!picture.readable())
        return shown;
    const int w = picture.size().width(), h = picture.size().height(), bar = barWidth(w);
    int first = -1, last = -1, bright = 0;
    for (int x = 0; x < w; ++x) {
        const QColor c = picture.at(x, h / 2);
        if (c.red() < 80 && c.green() < 80) {
            if (first < 0)
                first = x;
            last = x;
        } else if (c.red() > 200 && c.green() > 170 && c.blue() < 110) {
            ++bright;
        }
    }
    // The encoder blurs the bar's edges by a pixel or two.
    shown.bright = bright >= w - bar - 6;
    if (first >= 0 && last - first <= bar + 4)
        shown.frame = qRound((first + last - (bar - 1)) / 2.0 * (frames - 1) / (w - bar));
    for (int patch = 0; patch < 3; ++patch) {
        const QColor drawn = picture.at((2 * patch + 1) * w / 6, h / 8);
        const QColor& wanted = kPatchColours[patch];
        shown.colourError = std::max({shown.colourError, std::abs(drawn.red() - wanted.red()),
                                      std::abs(drawn.green() - wanted.green()),
                                      std::abs(drawn.blue() - wanted.blue())});
    }
    return shown;
}

// Checks one pass through a movie of frames pictures: its own pictures, in
// their order and in their colours, to the last, at 25 frames per second.
void expectPlayedThrough(const std::vector<Shown>& shown, int frames)
{
    ASSERT_GE(shown.size(), size_t(frames / 2)) << "most pictures were not shown";
    // (A bar blurred by the encoder may read one frame off.)
    int previous = -1;
    for (const Shown& s : shown) {
        EXPECT_TRUE(s.bright) << "a black or foreign picture at " << s.at << " ms";
        EXPECT_GE(s.frame, previous - 1) << "frame " << s.frame << " after frame " << previous << " at " << s.at << " ms";
        previous = std::max(previous, s.frame);
        // Within what the encoder changes of a flat patch.
        EXPECT_GE(s.colourError, 0) << "colours not read at " << s.at << " ms";
        EXPECT_LE(s.colourError, 6) << "colours drawn off by " << s.colourError << " in frame " << s.frame;
    }
    EXPECT_GE(previous, frames - 2) << "the last pictures were not shown";
    // At 25 frames per second, 40 ms from one frame to the next: a stream
    // shown without time stamps plays as fast as it decodes.
    const Shown& first = shown.front();
    const auto last = std::find_if(shown.rbegin(), shown.rend(), [&](const Shown& s) { return s.frame == previous; });
    ASSERT_GE(first.frame, 0);
    ASSERT_GT(previous - first.frame, frames / 2);
    const double expected = 40.0 * (previous - first.frame);
    EXPECT_GT(last->at - first.at, 0.8 * expected) << "played too fast";
    EXPECT_LT(last->at - first.at, 2.0 * expected) << "played too slowly";
}

} // namespace

// A movie the program wrote plays at its 25 frames per second under the
// media backend in use, in the colours it was recorded in, also when it is
// taller than 576 lines (where a player that must guess the colour matrix
// takes another): the pictures reaching the window's video widget are the
// movie's own (bright, the bar in frame order, the patches' colours) over
// about the movie's four seconds, and the slider spans the duration and
// follows the position. Played again after its end, it starts from its
// first frame and shows every frame to its last, as the first time.
TEST_F(VideoWindowTest, PlayMovieShowsAndPlaysAMovieTheProgramWrote)
{
    if (!QMediaPlayer().isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    const int frames = 100;
    for (const QSize size : {QSize(320, 120), QSize(750, 578)}) {
        SCOPED_TRACE(QString("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath("spin.mpg");
        ASSERT_TRUE(writeBarMovie(path, frames, size));
        scriptedUi().clear();
        playMovie(path);
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
        ASSERT_EQ(videoWindows().size(), 1);
        TVideoWindow* window = videoWindows()[0];
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), "spin");
        ASSERT_EQ(window->player()->movieState(), TVideoPlayer::MovieState::Playable);
        ASSERT_TRUE(window->player()->playButton()->isEnabled());
        auto* video = window->findChild<QVideoWidget*>();
        ASSERT_TRUE(video && video->videoSink());

        std::vector<Shown> shown;
        QElapsedTimer clock;
        QObject watcher; // ends the connection with the case
        const QMetaObject::Connection watching = QObject::connect(
            video->videoSink(), &QVideoSink::videoFrameChanged, &watcher, [&](const QVideoFrame& frame) {
                // (What a stopped player shows is no part of a pass.)
                if (window->player()->mediaPlayer()->playbackState() != QMediaPlayer::PlayingState)
                    return;
                Shown picture = readPicture(frame, frames);
                picture.at = clock.elapsed();
                shown.push_back(picture);
            });

        // Play Movie starts the movie as its window shows.
        const QMediaPlayer* media = window->player()->mediaPlayer();
        const QSlider* slider = window->player()->positionSlider();
        EXPECT_EQ(media->playbackState(), QMediaPlayer::PlayingState);
        std::vector<int> sliderValues;
        const auto playToTheEnd = [&] {
            clock.start();
            shown.clear();
            sliderValues.clear();
            while (clock.elapsed() < 15000 && media->playbackState() != QMediaPlayer::StoppedState) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                sliderValues.push_back(slider->value());
                QThread::msleep(5);
            }
            EXPECT_EQ(media->error(), QMediaPlayer::NoError) << media->errorString().toStdString();
            EXPECT_EQ(media->playbackState(), QMediaPlayer::StoppedState) << "still playing after 15 s";
        };
        playToTheEnd();
        {
            SCOPED_TRACE("the first play");
            expectPlayedThrough(shown, frames);
        }
        // The slider spans the movie and moved along with it.
        EXPECT_NEAR(slider->maximum(), 4000, 120);
        ASSERT_FALSE(sliderValues.empty());
        EXPECT_GT(*std::max_element(sliderValues.begin(), sliderValues.end()), 3000);

        // Played again, as the user does it once the movie has stopped.
        runEventLoop(300);
        window->player()->playButton()->click();
        QElapsedTimer starting;
        starting.start();
        while (starting.elapsed() < 10000 && media->playbackState() != QMediaPlayer::PlayingState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(media->playbackState(), QMediaPlayer::PlayingState) << "not playing again after 10 s";
        playToTheEnd();
        SCOPED_TRACE("played again");
        expectPlayedThrough(shown, frames);
        ASSERT_FALSE(shown.empty());
        EXPECT_LE(shown.front().frame, 1) << "the replay began at frame " << shown.front().frame;
        std::set<int> firstSecond;
        for (const Shown& s : shown)
            if (s.frame >= 0 && s.frame < 25)
                firstSecond.insert(s.frame);
        EXPECT_GE(firstSecond.size(), 15u) << "the replay skipped most of its first second";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        // The media player still hands its sink an empty frame as it goes,
        // from inside the window's destruction: the watcher, which asks the
        // window, must be gone by then.
        QObject::disconnect(watching);
        delete window;
        flushDeletes();
    }
}

TEST_F(VideoWindowTest, ShowsTheMovieNameAndLogsAFileThatCannotBePlayed)
{
    QTemporaryDir dir;
    showLogWindow();
    auto* window = new TVideoWindow(dir.filePath("film.tar.mpg"));
    EXPECT_EQ(window->windowTitle(), "film.tar");
    EXPECT_EQ(window->centralWidget(), window->player());
    EXPECT_EQ(window->kind, kPlainWindowKind);
    EXPECT_TRUE(windowEntries(window).contains("film.tar"));
    if (!window->player()->mediaPlayer()->isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";

    QElapsedTimer clock;
    clock.start();
    while (!logContents().contains("Error") && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    EXPECT_EQ(logContents(),
              "Error: " + QDir::toNativeSeparators(dir.filePath("film.tar.mpg")) +
                  ": media resource couldn't be resolved\n");
}

TEST_F(VideoWindowTest, LoopEntryDrivesAndMirrorsThePlayer)
{
    QTemporaryDir dir;
    auto* window = new TVideoWindow(dir.filePath("film.mpg"));
    QAction* loop = window->findChild<QAction*>("actionLoopMovie");
    ASSERT_TRUE(loop);
    QMediaPlayer* media = window->player()->mediaPlayer();

    loop->trigger();
    EXPECT_TRUE(window->player()->isLooping());
    EXPECT_EQ(media->loops(), QMediaPlayer::Infinite);

    // The entry mirrors the player when the Commands menu opens.
    loop->setChecked(false);
    emit window->findChild<QMenu*>("menuCommands")->aboutToShow();
    EXPECT_TRUE(loop->isEnabled());
    EXPECT_TRUE(loop->isChecked());

    loop->trigger();
    EXPECT_FALSE(window->player()->isLooping());
    EXPECT_EQ(media->loops(), QMediaPlayer::Once);
}

namespace {

// Save Window As Image of the movie window writes a picture the size of the
// video area in which the test movie's frame fills the area in proportion
// (96 x 64): blue above the yellow disc, wherever the disc is, and not the
// black of no picture.
void checkSavedPictureShowsTheMovie(TVideoWindow* window, const QVideoWidget* video, const QString& picture)
{
    scriptedUi().clear();
    scriptedUi().queueAnswer(picture);
    window->doCommandSaveScreen();
    EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
    const QImage saved(picture);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), video->size());
    const QSize fitted = QSize(96, 64).scaled(video->size(), Qt::KeepAspectRatio);
    const QPoint blue(video->width() / 2, (video->height() - fitted.height()) / 2 + fitted.height() / 8);
    const QColor seen = saved.pixelColor(blue);
    EXPECT_NEAR(seen.red(), 20, 25) << blue.x() << "," << blue.y();
    EXPECT_NEAR(seen.green(), 40, 25);
    EXPECT_NEAR(seen.blue(), 90, 25);
}

} // namespace

// Save Window As Image writes what the movie window shows: the movie's frame
// on screen, filling the video area, not the empty area the video surface
// covers. The test movie is a yellow disc moving across blue.
TEST_F(VideoWindowTest, SaveWindowAsImageWritesTheFrameOnScreen)
{
    if (!QMediaPlayer().isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    QTemporaryDir dir;
    const QString path = dir.filePath("spin.mpg");
    ASSERT_FALSE(writeTestMovie(path, 100).isEmpty());
    playMovie(path);
    ASSERT_EQ(videoWindows().size(), 1);
    TVideoWindow* window = videoWindows()[0];
    auto* video = window->findChild<QVideoWidget*>();
    ASSERT_TRUE(video && video->videoSink());
    // Paused on a frame once one is on screen.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && !video->videoSink()->videoFrame().isValid())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(video->videoSink()->videoFrame().isValid()) << "no frame on screen after 10 s";
    window->player()->mediaPlayer()->pause();
    runEventLoop(200);

    checkSavedPictureShowsTheMovie(window, video, dir.filePath("shown.png"));
    delete window;
    flushDeletes();
}

// A movie played to its end keeps its last picture on screen: the video
// widget's frame stays, and Save Window As Image writes that picture, not
// black.
TEST_F(VideoWindowTest, AMoviePlayedToItsEndKeepsItsLastPictureShown)
{
    if (!QMediaPlayer().isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    QTemporaryDir dir;
    const QString path = dir.filePath("spin.mpg");
    ASSERT_FALSE(writeTestMovie(path, 25).isEmpty());
    playMovie(path);
    ASSERT_EQ(videoWindows().size(), 1);
    TVideoWindow* window = videoWindows()[0];
    auto* video = window->findChild<QVideoWidget*>();
    ASSERT_TRUE(video && video->videoSink());
    const QMediaPlayer* media = window->player()->mediaPlayer();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && media->mediaStatus() != QMediaPlayer::EndOfMedia)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(media->mediaStatus(), QMediaPlayer::EndOfMedia) << "not at its end after 15 s";
    runEventLoop(500);
    EXPECT_NE(media->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(video->videoSink()->videoFrame().isValid()) << "nothing on screen after the end";

    checkSavedPictureShowsTheMovie(window, video, dir.filePath("last.png"));
    delete window;
    flushDeletes();
}

// A movie that does not loop ends on its last picture, every time it is
// played: the picture left on screen is the last frame, the last frames were
// shown on the way there, and the slider stands at the movie's end, where the
// picture is. The first play, which starts as the window shows, is no
// different from a replay.
TEST_F(VideoWindowTest, AMovieEndsOnItsLastFrameEveryTime)
{
    if (!QMediaPlayer().isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    // As many frames as a full turn of a crystal movie.
    const int frames = 121;
    const QSize size(320, 120);
    QTemporaryDir dir;
    const QString path = dir.filePath("turn.mpg");
    ASSERT_TRUE(writeBarMovie(path, frames, size));
    scriptedUi().clear();
    playMovie(path);
    ASSERT_EQ(videoWindows().size(), 1);
    TVideoWindow* window = videoWindows()[0];
    auto* video = window->findChild<QVideoWidget*>();
    ASSERT_TRUE(video && video->videoSink());
    const QMediaPlayer* media = window->player()->mediaPlayer();
    const QSlider* slider = window->player()->positionSlider();

    int lastShown = -1;
    QObject watcher;
    const QMetaObject::Connection watching = QObject::connect(
        video->videoSink(), &QVideoSink::videoFrameChanged, &watcher, [&](const QVideoFrame& frame) {
            if (frame.isValid())
                lastShown = std::max(lastShown, readPicture(frame, frames).frame);
        });
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass == 0 ? "the first play" : "played again");
        if (pass > 0) {
            window->player()->playButton()->click();
            QElapsedTimer starting;
            starting.start();
            while (starting.elapsed() < 10000 && media->playbackState() != QMediaPlayer::PlayingState)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_EQ(media->playbackState(), QMediaPlayer::PlayingState);
        lastShown = -1;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && media->playbackState() != QMediaPlayer::StoppedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(media->playbackState(), QMediaPlayer::StoppedState) << "still playing after 20 s";
        runEventLoop(500);
        // (A bar blurred by the encoder may read one frame off.)
        EXPECT_GE(lastShown, frames - 2) << "the play ended on frame " << lastShown + 1 << " of " << frames;
        const Shown onScreen = readPicture(video->videoSink()->videoFrame(), frames);
        EXPECT_GE(onScreen.frame, frames - 2) << "frame " << onScreen.frame + 1 << " of " << frames
                                              << " left on screen";
        EXPECT_GT(slider->maximum(), 4000);
        EXPECT_GE(slider->value(), slider->maximum() - 80) << "the slider stands at " << slider->value() << " of "
                                                           << slider->maximum();
    }
    QObject::disconnect(watching);
    delete window;
    flushDeletes();
}
