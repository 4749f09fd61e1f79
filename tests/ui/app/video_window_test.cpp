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
#include <algorithm>
#include <cmath>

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

// Picture number index of a movie of frames pictures: bright yellow with a
// dark bar that crosses from left to right, so that a played picture tells
// which frame it is.
constexpr int kBarMovieWidth = 320;
constexpr int kBarWidth = 16;

QImage barPicture(int index, int frames)
{
    QImage image(kBarMovieWidth, 120, QImage::Format_RGB32);
    image.fill(QColor(250, 220, 40));
    QPainter painter(&image);
    painter.fillRect(index * (kBarMovieWidth - kBarWidth) / (frames - 1), 0, kBarWidth, 120, QColor(20, 30, 80));
    return image;
}

struct PlayedPicture {
    int frame = -1;      // the frame the bar's place tells; -1 for no bar
    bool bright = false; // the row beside the bar is the movie's yellow
};

// What a played picture shows along its middle row.
PlayedPicture readPicture(const QImage& picture, int frames)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32).scaled(kBarMovieWidth, 120);
    int first = -1, last = -1, bright = 0;
    for (int x = 0; x < kBarMovieWidth; ++x) {
        const QColor c = image.pixelColor(x, 60);
        if (c.red() < 80 && c.green() < 80) {
            if (first < 0)
                first = x;
            last = x;
        } else if (c.red() > 200 && c.green() > 170 && c.blue() < 110) {
            ++bright;
        }
    }
    PlayedPicture result;
    // The encoder blurs the bar's edges by a pixel or two.
    result.bright = bright >= kBarMovieWidth - kBarWidth - 6;
    if (first >= 0 && last - first <= kBarWidth + 4)
        result.frame = qRound((first + last - (kBarWidth - 1)) / 2.0 * (frames - 1) / (kBarMovieWidth - kBarWidth));
    return result;
}

} // namespace

// A movie the program wrote plays at its 25 frames per second under the
// media backend in use: the pictures reaching the window's video widget are
// the movie's own (bright, the bar in frame order) over about the movie's
// four seconds, and the slider spans the duration and follows the position.
TEST_F(VideoWindowTest, PlayMovieShowsAndPlaysAMovieTheProgramWrote)
{
    if (!QMediaPlayer().isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    QTemporaryDir dir;
    const QString path = dir.filePath("spin.mpg");
    const int frames = 100;
    {
        VideoEncoder encoder(path, VideoEncoder::kMpeg2VideoCodec);
        ASSERT_TRUE(encoder.openCodec(60, kBarMovieWidth, 120));
        for (int i = 0; i < frames; ++i)
            encoder.addFrame(barPicture(i, frames));
    }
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

    struct Shown {
        qint64 at;
        int frame;
        bool bright;
    };
    std::vector<Shown> shown;
    QElapsedTimer clock;
    QObject watcher; // ends the connection with the test
    QObject::connect(video->videoSink(), &QVideoSink::videoFrameChanged, &watcher, [&](const QVideoFrame& frame) {
        const QImage image = frame.toImage();
        if (image.isNull())
            return;
        const PlayedPicture picture = readPicture(image, frames);
        shown.push_back({clock.elapsed(), picture.frame, picture.bright});
    });

    // Play Movie starts the movie as its window shows.
    const QMediaPlayer* media = window->player()->mediaPlayer();
    const QSlider* slider = window->player()->positionSlider();
    EXPECT_EQ(media->playbackState(), QMediaPlayer::PlayingState);
    clock.start();
    std::vector<int> sliderValues;
    while (clock.elapsed() < 15000 && media->playbackState() != QMediaPlayer::StoppedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sliderValues.push_back(slider->value());
        QThread::msleep(5);
    }
    EXPECT_EQ(media->error(), QMediaPlayer::NoError) << media->errorString().toStdString();
    EXPECT_EQ(media->playbackState(), QMediaPlayer::StoppedState) << "still playing after 15 s";

    // The movie's own pictures, in their order, to the last.
    ASSERT_GE(shown.size(), size_t(frames / 2)) << "most pictures were not shown";
    // (A bar blurred by the encoder may read one frame off.)
    int previous = -1;
    for (const Shown& s : shown) {
        EXPECT_TRUE(s.bright) << "a black or foreign picture at " << s.at << " ms";
        EXPECT_GE(s.frame, previous - 1) << "frame " << s.frame << " after frame " << previous << " at " << s.at << " ms";
        previous = std::max(previous, s.frame);
    }
    EXPECT_GE(previous, frames - 3);
    // At 25 frames per second, 40 ms from one frame to the next: a stream
    // shown without time stamps plays as fast as it decodes.
    const Shown& first = shown.front();
    const auto last = std::find_if(shown.rbegin(), shown.rend(), [&](const Shown& s) { return s.frame == previous; });
    ASSERT_GE(first.frame, 0);
    ASSERT_GT(previous - first.frame, frames / 2);
    const double expected = 40.0 * (previous - first.frame);
    EXPECT_GT(last->at - first.at, 0.8 * expected) << "played too fast";
    EXPECT_LT(last->at - first.at, 2.0 * expected) << "played too slowly";

    // The slider spans the movie and moved along with it.
    EXPECT_NEAR(slider->maximum(), 4000, 120);
    ASSERT_FALSE(sliderValues.empty());
    EXPECT_GT(*std::max_element(sliderValues.begin(), sliderValues.end()), 3000);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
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
