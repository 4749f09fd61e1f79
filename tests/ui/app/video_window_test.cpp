#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>

#include "ui/frame/video_player.h"
#include "ui/frame/video_window.h"
#include "window_test_support.h"

namespace {

class VideoWindowTest : public WindowTest
{
};

QString logContents()
{
    return gLogWindow ? gLogWindow->textEdit->toPlainText() : QString();
}

} // namespace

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
