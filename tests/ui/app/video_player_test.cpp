#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>

#include "ui/frame/video_player.h"

namespace {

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

    TVideoPlayer player(missing);
    if (!player.mediaPlayer()->isAvailable())
        GTEST_SKIP() << "no multimedia backend in this environment";
    QStringList lines;
    QObject::connect(&player, &TVideoPlayer::errorReported, [&](const QString& line) { lines << line; });
    EXPECT_EQ(player.positionSlider()->value(), 0);
    EXPECT_NE(player.mediaPlayer()->playbackState(), QMediaPlayer::PlayingState);

    ASSERT_TRUE(waitUntil([&] { return !lines.isEmpty(); })) << "no error reported";
    waitUntil([] { return false; }, 200); // repeats of the error would arrive meanwhile
    ASSERT_EQ(lines.size(), 1);
    // Each line names the movie's file.
    const QString file = QDir::toNativeSeparators(missing);
    EXPECT_EQ(lines[0], "Error: " + file + ": media resource couldn't be resolved\n");
    EXPECT_FALSE(player.playButton()->isEnabled());

    // A network failure is not reported as a format failure.
    player.handleError(QMediaPlayer::NetworkError);
    player.handleError(QMediaPlayer::FormatError);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], "Error: " + file + ": A network error occurred while loading the media resource\n");
    EXPECT_EQ(lines[2], "Error: " + file + ": The format of media resource isn't (fully) supported\n");

    VideoPlayer standAlone;
    standAlone.setFile(missing);
    ASSERT_TRUE(waitUntil([&] { return !standAlone.errorText()->text().isEmpty(); }));
    EXPECT_TRUE(standAlone.errorText()->text().startsWith("Error: " + file + ": "))
        << standAlone.errorText()->text().toStdString();
    EXPECT_FALSE(standAlone.playButton()->isEnabled());
}
