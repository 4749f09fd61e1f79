#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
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

TEST_F(VideoWindowTest, PlayMovieShowsAndPlaysAMovieTheProgramWrote)
{
    if (!QMediaPlayer().isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    QTemporaryDir dir;
    const QString path = dir.filePath("spin.mpg");
    ASSERT_FALSE(writeTestMovie(path, 100).isEmpty());
    playMovie(path);
    EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
    ASSERT_EQ(videoWindows().size(), 1);
    TVideoWindow* window = videoWindows()[0];
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "spin");
    EXPECT_EQ(window->player()->movieState(), TVideoPlayer::MovieState::Playable);
    EXPECT_TRUE(window->player()->playButton()->isEnabled());
    // A backend may play the raw stream faster than its frame rate on an idle
    // machine, so having played to the end without an error counts as playing.
    const QMediaPlayer* media = window->player()->mediaPlayer();
    EXPECT_EQ(media->error(), QMediaPlayer::NoError) << media->errorString().toStdString();
    EXPECT_TRUE(media->playbackState() == QMediaPlayer::PlayingState
                || media->mediaStatus() == QMediaPlayer::EndOfMedia)
        << media->playbackState() << " " << media->mediaStatus();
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
