/*
 * These tests check how both player widgets turn down something that cannot be played: the play
 * button ends up disabled and the message names the file. For a missing file the backend reports
 * the failure, possibly late, so the test runs the event loop until the player leaves its loading
 * state. For a pipe or a folder the refusal must be there as soon as the player is constructed or
 * given the path. Error lines are read back from the shared log window or from the player's own
 * label.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>

#include <QPlainTextEdit>

#include <sys/stat.h>

#include "core/log.h"
#include "ui/frame/log_window.h"
#include "ui/frame/video_player.h"

namespace {

// Polls done while running the event loop, since queued signals from the media backend are
// delivered only there. The final call to done decides the result, so a condition that comes true
// right at the deadline still counts.
template <typename Done>
bool waitUntil(Done done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

} // namespace

TEST(VideoPlayer, AMissingFileIsReportedAndCannotBePlayed)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.mpg");

    showLogWindow();
    // The log window is global, so it is emptied before the player exists; the exact comparison
    // below then sees only this player's output.
    gLogWindow->textEdit->clear();
    // Some backends report the error from inside the constructor.
    TVideoPlayer player(missing);
    if (!player.mediaPlayer()->isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    EXPECT_EQ(player.positionSlider()->value(), 0);
    EXPECT_NE(player.mediaPlayer()->playbackState(), QMediaPlayer::PlayingState);

    ASSERT_TRUE(waitUntil([&] { return player.movieState() != TVideoPlayer::MovieState::Loading; }))
        << "no error reported";
    // The condition is never true, so this runs the event loop for the full 200 ms, and a repeated
    // error would add a second line and break the equality below.
    waitUntil([] { return false; }, 200); // repeats of the error would arrive meanwhile
    // One line, naming the movie's file.
    const QString file = QDir::toNativeSeparators(missing);
    EXPECT_EQ(gLogWindow->textEdit->toPlainText(), "Error: " + file + ": media resource couldn't be resolved\n");
    EXPECT_FALSE(player.playButton()->isEnabled());
    EXPECT_EQ(player.movieState(), TVideoPlayer::MovieState::Refused);
    EXPECT_TRUE(player.refusal().startsWith("Quarvex cannot play " + file + ": ")) << player.refusal().toStdString();

    // A network failure is not reported as a format failure.
    QStringList lines;
    // Connected only after the real error has arrived, so lines holds just the two errors passed
    // in by hand.
    QObject::connect(&player, &TVideoPlayer::errorReported, [&](const QString& line) { lines << line; });
    player.handleError(QMediaPlayer::NetworkError);
    player.handleError(QMediaPlayer::FormatError);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Error: " + file + ": A network error occurred while loading the media resource\n");
    EXPECT_EQ(lines[1], "Error: " + file + ": The format of media resource isn't (fully) supported\n");

    VideoPlayer standAlone;
    standAlone.setFile(missing);
    ASSERT_TRUE(waitUntil([&] { return !standAlone.errorText()->text().isEmpty(); }));
    EXPECT_TRUE(standAlone.errorText()->text().startsWith("Error: " + file + ": "))
        << standAlone.errorText()->text().toStdString();
    EXPECT_FALSE(standAlone.playButton()->isEnabled());
}

// A named pipe or a folder is refused before the media backend sees it,
// which would wait on the pipe for a writer.
TEST(VideoPlayer, APipeOrAFolderIsRefusedBeforeTheBackendSeesIt)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("movie.mpg"), folder = dir.filePath("folder.mpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct {
        QString path, cause;
    } cases[] = {
        {pipe, "it is not a regular file (a pipe, a socket or a device), which is never read"},
        {folder, "it is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString shown = QDir::toNativeSeparators(c.path);
        TVideoPlayer player(c.path);
        // No event loop runs between construction and this check, so the refusal has to be made
        // inside the constructor.
        EXPECT_EQ(player.movieState(), TVideoPlayer::MovieState::Refused);
        EXPECT_EQ(player.refusal(), "Quarvex cannot play " + shown + ": " + c.cause);
        EXPECT_FALSE(player.playButton()->isEnabled());
        VideoPlayer standAlone;
        standAlone.setFile(c.path);
        EXPECT_TRUE(standAlone.errorText()->text().startsWith("Error: " + shown + " is "))
            << standAlone.errorText()->text().toStdString();
        EXPECT_FALSE(standAlone.playButton()->isEnabled());
    }
}
