#include <gtest/gtest.h>

#include "core/user_files.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QThread>

#include "ui/app/create_movie_dialog.h"
#include "model/movie/video_encoder.h"
#include "movie_decoding.h"
#include "scripted_user_interaction.h"
#include "small_file_system.h"

namespace {

QImage noisePicture(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (seed >> 8);
        }
    }
    return image;
}

// Picture number index of frames of a cubic lattice of 7 x 7 x 7 dots in two
// colours turning about two axes, as a crystal window records it.
QImage turningLatticePicture(int index, int frames, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const double a = 2 * M_PI * index / frames, b = a / 2;
    const double scale = 0.8 * height / 8 * 1.5;
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y)
            for (int z = -3; z <= 3; ++z) {
                const double turnedX = x * std::cos(a) + z * std::sin(a);
                const double turnedZ = -x * std::sin(a) + z * std::cos(a);
                const double turnedY = y * std::cos(b) - turnedZ * std::sin(b);
                painter.setBrush((x + y + z) & 1 ? QColor(200, 0, 0) : QColor(0, 200, 255));
                painter.drawEllipse(QPointF(width / 2 + scale * turnedX, height / 2 + scale * turnedY), 6, 6);
            }
    return image;
}

// Picture number index of frames of twelve coloured discs turning over fine
// noise (the same noise in every picture): large pictures whose sizes change
// from one to the next, as a window of a turning model over a textured ground
// records them.
QImage turningDiscsOverNoise(int index, int frames, const QImage& noise)
{
    QImage image = noise.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = image.width(), h = image.height(), shorter = std::min(w, h);
    const double turn = 2 * M_PI * index / frames;
    for (int i = 0; i < 12; ++i) {
        const double a = turn + 2 * M_PI * i / 12;
        painter.setBrush(QColor::fromHsv(30 * i, 220, 230));
        painter.drawEllipse(QPointF(w / 2 + 0.35 * w * std::cos(a), h / 2 + 0.35 * h * std::sin(a) * std::cos(turn)),
                            0.06 * shorter * (1.5 + std::sin(a)), 0.06 * shorter * (1.5 + std::sin(a)));
    }
    return image;
}

// The RGB colour a YUV sample of video range stands for under the matrix a
// stream names (BT.601 or BT.709); an invalid colour for any other matrix.
QColor rgbOf(const YuvSample& sample, int matrix)
{
    double kr = 0, kb = 0;
    if (matrix == AVCOL_SPC_SMPTE170M || matrix == AVCOL_SPC_BT470BG)
        kr = 0.299, kb = 0.114;
    else if (matrix == AVCOL_SPC_BT709)
        kr = 0.2126, kb = 0.0722;
    else
        return QColor();
    const double y = (sample.y - 16) / 219.0, u = (sample.u - 128) / 224.0, v = (sample.v - 128) / 224.0;
    const double r = y + 2 * (1 - kr) * v, b = y + 2 * (1 - kb) * u;
    const double g = (y - kr * r - kb * b) / (1 - kr - kb);
    const auto level = [](double c) { return std::clamp(int(std::lround(255 * c)), 0, 255); };
    return QColor(level(r), level(g), level(b));
}

void spinEventLoop(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(VideoEncoder, MovieFileNames)
{
    EXPECT_EQ(VideoEncoder::movieFileName("movie"), "movie.mpg");
    EXPECT_EQ(VideoEncoder::movieFileName("a.b.avi"), QDir::currentPath() + "/a.b.mpg");
    // A tail that is no known suffix is part of the name.
    EXPECT_EQ(VideoEncoder::movieFileName("Na0.8CoO2"), "Na0.8CoO2.mpg");
    EXPECT_EQ(VideoEncoder::movieFileName("/tmp/films/film.avi"), "/tmp/films/film.mpg");

    // A name typed in a Create Movie dialog: another format's suffix is
    // refused, naming the one the movie is written as, never changed.
    scriptedUi().clear();
    EXPECT_EQ(VideoEncoder::movieSaveTarget("/tmp/films/spin"), "/tmp/films/spin.mpg");
    EXPECT_EQ(VideoEncoder::movieSaveTarget("/tmp/films/Na0.8CoO2"), "/tmp/films/Na0.8CoO2.mpg");
    EXPECT_EQ(VideoEncoder::movieSaveTarget("/tmp/films/spin.MPG"), "/tmp/films/spin.MPG");
    EXPECT_EQ(scriptedUi().messages(), QStringList());
    EXPECT_EQ(VideoEncoder::movieSaveTarget("/tmp/films/old.avi"), QString());
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"Quarvex cannot save the movie as /tmp/films/old.avi: it writes MPEG movie (.mpg) files."});
}

// The movie is a program stream whose time stamps give every player the frame
// rate and the duration; its clock starts at the first picture, and the video
// stream inside ends with the sequence end code after the last picture.
TEST(VideoEncoder, RecordsAProgramStreamOfEveryFrameAt25FramesPerSecond)
{
    QTemporaryDir dir;
    MovieRecorder recorder;
    ASSERT_TRUE(recorder.start(dir.filePath("spin"), QSize(96, 64), 30,
                               [](int i) { return movieTestPicture(i, 96, 64); }));
    const std::optional<bool> ok = waitForFinish(recorder);
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE(*ok);
    EXPECT_EQ(recorder.framesWritten(), 30);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    QFile file(dir.filePath("spin.mpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_GT(data.size(), 8);
    EXPECT_EQ(data.left(4), QByteArray::fromHex("000001ba")); // pack header
    EXPECT_EQ(data.right(4), QByteArray::fromHex("000001b9")); // program end
    EXPECT_GT(data.lastIndexOf(QByteArray::fromHex("000001b7")), data.lastIndexOf(QByteArray::fromHex("00000100")));

    const DecodedMovie movie = decodeMovie(file.fileName());
    EXPECT_TRUE(movie.ok);
    EXPECT_EQ(movie.container, "mpeg");
    EXPECT_EQ(movie.frames, 30);
    EXPECT_EQ(movie.width, 96);
    EXPECT_EQ(movie.height, 64);
    EXPECT_DOUBLE_EQ(movie.frameRate, 25.0);
    EXPECT_NEAR(movie.duration, 1.2, 1e-6);
    // Every picture has its time, the small ones of this calm scene too.
    ASSERT_EQ(movie.times.size(), 30u);
    EXPECT_LE(movie.times[0], 0.1); // the clock starts with the pictures
    for (size_t i = 1; i < movie.times.size(); ++i)
        EXPECT_NEAR(movie.times[i] - movie.times[0], 0.04 * i, 1e-6) << i;
    // The disc moves right over the frames, so they come in their order.
    ASSERT_EQ(movie.centres.size(), 30u);
    EXPECT_LT(movie.centres.front().y, 100); // blue
    EXPECT_GT(movie.centres[15].y, 150);     // the yellow disc passes the centre
}

// At every size a window records (a player that must guess takes BT.709 for
// pictures taller than 576 lines, BT.601 below), the stream names how its
// pictures were made from the window's colours, and its samples give those
// colours back through the matrix it names.
TEST(VideoEncoder, TheStreamNamesTheColoursOfItsPicturesAtEverySize)
{
    const QColor colours[] = {QColor(200, 0, 0), QColor(0, 255, 255), QColor(255, 220, 40), QColor(40, 90, 160)};
    const QSize sizes[] = {{640, 480}, {750, 578}, {932, 728}, {980, 750}};
    QTemporaryDir dir;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QString("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        QImage picture(size, QImage::Format_RGB32);
        std::vector<QPoint> centres;
        {
            QPainter painter(&picture);
            const int stripe = size.width() / 4;
            for (int i = 0; i < 4; ++i) {
                painter.fillRect(i * stripe, 0, stripe, size.height(), colours[i]);
                centres.emplace_back(i * stripe + stripe / 2, size.height() / 2);
            }
        }
        const QString path = dir.filePath(QString("stripes%1.mpg").arg(size.height()));
        {
            VideoEncoder encoder(path, VideoEncoder::kMpeg2VideoCodec);
            ASSERT_TRUE(encoder.openCodec(60, size.width(), size.height()));
            for (int i = 0; i < 3; ++i)
                encoder.addFrame(picture);
        }
        const DecodedMovie movie = decodeMovie(path, centres);
        ASSERT_TRUE(movie.ok);
        EXPECT_EQ(movie.colourMatrix, AVCOL_SPC_SMPTE170M);
        EXPECT_EQ(movie.colourRange, AVCOL_RANGE_MPEG);
        EXPECT_NE(movie.colourPrimaries, AVCOL_PRI_UNSPECIFIED);
        EXPECT_NE(movie.colourTransfer, AVCOL_TRC_UNSPECIFIED);
        ASSERT_EQ(movie.samples.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const QColor shown = rgbOf(movie.samples[i], movie.colourMatrix);
            ASSERT_TRUE(shown.isValid());
            EXPECT_NEAR(shown.red(), colours[i].red(), 3) << i;
            EXPECT_NEAR(shown.green(), colours[i].green(), 3) << i;
            EXPECT_NEAR(shown.blue(), colours[i].blue(), 3) << i;
        }
    }
}

// A long movie (the 361 frames of a turn about several axes) gives every
// picture its own time stamp, wherever the pictures' sizes put their starts
// in the program stream's packs.
TEST(VideoEncoder, EveryPictureOfALongMovieCarriesItsTimeStamp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("turn.mpg");
    const int frames = 361;
    {
        VideoEncoder encoder(path, VideoEncoder::kMpeg2VideoCodec);
        ASSERT_TRUE(encoder.openCodec(60, 320, 240));
        for (int i = 0; i < frames; ++i)
            encoder.addFrame(turningLatticePicture(i, frames, 320, 240));
    }
    const DecodedMovie movie = decodeMovie(path);
    ASSERT_TRUE(movie.ok);
    EXPECT_EQ(movie.frames, frames);
    EXPECT_EQ(movie.unstamped, 0);
    ASSERT_EQ(movie.times.size(), size_t(frames));
    for (int i = 1; i < frames; ++i)
        EXPECT_NEAR(movie.times[i] - movie.times[0], 0.04 * i, 1e-6) << i;
}

// Every picture of a movie of 121 large, changing pictures has its time stamp
// at every size over the range windows record (widths 320 to 1600, heights
// 190 to 1200, odd ones among them), wherever the pictures' sizes put their
// starts in the program stream's packs: as a player demuxes it (ffprobe's
// packets), as it decodes it, and where a player looks a picture's time up
// (at its picture start code). The first shapes are those at which pictures
// once lost their stamps (510 x 538 with another noise).
TEST(VideoEncoder, EveryPictureCarriesItsTimeStampAtEverySize)
{
    struct Shape {
        QSize size;
        quint32 noise = 1;
    };
    std::vector<Shape> shapes = {{{782, 368}}, {{510, 538}, 4}, {{618, 292}}, {{510, 538}}, {{1001, 410}}};
    for (const int width : {320, 457, 640, 863, 1130, 1599})
        for (const int height : {190, 291, 480, 677, 901, 1200})
            shapes.push_back({{width, height}});
    const int frames = 121;
    struct Outcome {
        DecodedMovie movie;
        QByteArray bytes;
        bool written = false;
    };
    std::vector<Outcome> outcomes(shapes.size());
    QTemporaryDir dir;
    // Each shape is written and read back on a thread of its own (a few at
    // a time), the checks made afterwards.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next++) < shapes.size();) {
            const QSize size = shapes[i].size;
            const QString path = dir.filePath(QString("discs%1.mpg").arg(i));
            const QImage noise = noisePicture(size.width(), size.height(), shapes[i].noise);
            {
                VideoEncoder encoder(path, VideoEncoder::kMpeg2VideoCodec);
                if (!encoder.openCodec(60, size.width(), size.height()))
                    continue;
                for (int frame = 0; frame < frames; ++frame)
                    encoder.addFrame(turningDiscsOverNoise(frame, frames, noise));
                outcomes[i].written = !encoder.failed();
            }
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                outcomes[i].bytes = file.readAll();
            outcomes[i].movie = decodeMovie(path);
            file.remove();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 1u, 4u); ++t)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();

    int unstamped = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const QSize size = shapes[i].size;
        SCOPED_TRACE(QString("%1 x %2, noise %3").arg(size.width()).arg(size.height()).arg(shapes[i].noise).toStdString());
        const Outcome& o = outcomes[i];
        ASSERT_TRUE(o.written);
        const DecodedMovie& movie = o.movie;
        ASSERT_TRUE(movie.ok);
        // Large pictures: over ten kilobytes each on average.
        EXPECT_GT(o.bytes.size(), frames * 10000);
        EXPECT_EQ(movie.frames, frames);
        EXPECT_EQ(movie.packets, frames);
        EXPECT_EQ(movie.unstampedPackets, 0);
        EXPECT_EQ(movie.unstamped, 0);
        const int atStartCode = picturesWithoutStampAtTheirStartCode(o.bytes);
        EXPECT_EQ(atStartCode, 0);
        unstamped += movie.unstampedPackets + movie.unstamped + atStartCode;
        ASSERT_EQ(movie.times.size(), size_t(frames));
        for (int f = 1; f < frames; ++f)
            ASSERT_NEAR(movie.times[f] - movie.times[0], 0.04 * f, 1e-6) << f;
    }
    EXPECT_EQ(unstamped, 0) << "pictures without a time stamp over " << shapes.size() << " shapes";
}

TEST(VideoEncoder, FramesOfAnotherSizeAreFittedToTheOddOpenedSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.mpg");
    {
        VideoEncoder encoder(path, VideoEncoder::kMpeg2VideoCodec);
        ASSERT_TRUE(encoder.openCodec(60, 81, 61));
        const QSize sizes[] = {{81, 61}, {40, 30}, {200, 150}, {80, 60}};
        for (int i = 0; i < 8; ++i)
            encoder.addFrame(movieTestPicture(i, sizes[i % 4].width(), sizes[i % 4].height()));
        // Raw pictures have the opened (odd) row length.
        const QImage raw = movieTestPicture(8, 81, 61);
        encoder.addFrame(raw.constBits());
        encoder.flush();
        EXPECT_FALSE(encoder.failed());
    }
    const DecodedMovie movie = decodeMovie(path);
    EXPECT_TRUE(movie.ok);
    EXPECT_EQ(movie.frames, 9);
    EXPECT_EQ(movie.width, 80);
    EXPECT_EQ(movie.height, 60);
}

// A movie that cannot be started says which file and why, and that an older
// file of that name is unchanged; a writer that got no frame leaves a program
// stream of nothing but its end code.
TEST(VideoEncoder, StartFailuresNameTheFileAndTheReason)
{
    QTemporaryDir dir;
    const QString older = dir.filePath("older.mpg");
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an older movie");
    }
    // The movie is written beside its name first: a folder that takes no
    // new file refuses it.
    const struct {
        QString path, file, reason;
        bool olderKept;
        int folderRefuses;
    } cases[] = {
        {"/nonexistent-folder/x/movie", "/nonexistent-folder/x/movie.mpg", "No such file or directory", false, 0},
        {dir.filePath("older"), older, "Read-only file system", true, EROFS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        injectUserFileSaveFault(c.folderRefuses);
        QString expected = "Unable to save the file " + QDir::toNativeSeparators(c.file) + "\n" + c.reason;
        if (c.olderKept)
            expected += "\nThe file already under that name is unchanged.";
        try {
            VideoEncoder encoder(c.path, VideoEncoder::kMpeg2VideoCodec);
            ADD_FAILURE() << "no exception";
        } catch (const tgt::Exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), expected);
        }

        scriptedUi().clear();
        MovieRecorder recorder;
        EXPECT_FALSE(recorder.start(c.path, QSize(64, 48), 5, [](int) { return QImage(); }));
        ASSERT_EQ(scriptedUi().calls.size(), 1u);
        EXPECT_EQ(scriptedUi().calls[0].title, "Video Export Failed");
        EXPECT_EQ(scriptedUi().calls[0].text, "Failed to initialize video export:\n" + expected);
        injectUserFileSaveFault(0);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"older.mpg"});
    QFile kept(older);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "an older movie");

    {
        VideoEncoder encoder(dir.filePath("empty"), VideoEncoder::kMpeg2VideoCodec);
        ASSERT_TRUE(encoder.openCodec(60, 64, 48));
    }
    QFile file(dir.filePath("empty.mpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray::fromHex("000001b9"));
}

TEST(VideoEncoder, H264IsOpenedWithTheSlowPreset)
{
    QTemporaryDir dir;
    try {
        VideoEncoder encoder(dir.filePath("h264"), VideoEncoder::kH264Codec);
        if (!encoder.openCodec(60, 64, 48))
            GTEST_SKIP() << "no usable H.264 encoder in this FFmpeg build";
        for (int i = 0; i < 5; ++i)
            encoder.addFrame(movieTestPicture(i, 64, 48));
        encoder.flush();
        EXPECT_FALSE(encoder.failed());
    } catch (const tgt::Exception&) {
        GTEST_SKIP() << "FFmpeg built without an H.264 encoder";
    }
    QFile file(dir.filePath("h264.mpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // x264 writes its settings into the stream as an SEI text; the slow
    // preset searches sub-pixel motion at level 8 (the default preset at 7).
    EXPECT_TRUE(data.contains("x264")) << "not an H.264 stream";
    EXPECT_TRUE(data.contains(" subme=8 "));
}

// A movie is written beside its name and takes it only when complete: a
// write failure (a disk that fills after 100 kB) leaves an older movie of
// that name as it was.
TEST(VideoEncoder, AFailingRecordingStopsAfterOneReport)
{
    QTemporaryDir dir;
    injectUserFileSaveFault(ENOSPC, 100000);
    {
        QFile older(dir.filePath("full.mpg"));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older movie");
    }

    MovieRecorder recorder;
    int framesAsked = 0;
    ASSERT_TRUE(recorder.start(dir.filePath("full"), QSize(320, 240), 200, [&](int i) {
        ++framesAsked;
        return noisePicture(320, 240, quint32(i + 1));
    }));
    const std::optional<bool> ok = waitForFinish(recorder);
    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(*ok);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_LT(framesAsked, 200);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"Unable to save the file " + QDir::toNativeSeparators(dir.filePath("full.mpg")) +
                          "\nNo space left on device\nThe file already under that name is unchanged."});
    QFile older(dir.filePath("full.mpg"));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "an older movie");
    injectUserFileSaveFault(0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.mpg"});

    // The timer is off: nothing more is asked for.
    const int asked = framesAsked;
    spinEventLoop(60);
    EXPECT_EQ(framesAsked, asked);
}

// On a real disk: a full one and a read-only one. Either way the message
// names the movie and the system's reason, and an older movie stays.
TEST(MovieRecorder, AFullOrReadOnlyDiskIsReportedWithTheFileAndTheReason)
{
    SmallFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root in a privileged container)";
    const QString older = disk.path("turn.mpg");
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an older movie");
    }
    const auto record = [](const QString& path) {
        MovieRecorder recorder;
        if (!recorder.start(path, QSize(96, 64), 40, [](int i) { return movieTestPicture(i, 96, 64); }))
            return std::optional<bool>();
        return waitForFinish(recorder);
    };

    ASSERT_TRUE(disk.fill());
    scriptedUi().clear();
    EXPECT_EQ(record(disk.path("turn")), std::optional<bool>(false));
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"Unable to save the file " + QDir::toNativeSeparators(older) +
                          "\nNo space left on device\nThe file already under that name is unchanged."});
    ASSERT_TRUE(disk.unfill());

    ASSERT_TRUE(disk.remountReadOnly());
    scriptedUi().clear();
    EXPECT_EQ(record(disk.path("new")), std::nullopt);
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Video Export Failed");
    EXPECT_EQ(scriptedUi().calls[0].text, "Failed to initialize video export:\nUnable to save the file " +
                                              QDir::toNativeSeparators(disk.path("new.mpg")) +
                                              "\nRead-only file system");

    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "an older movie");
    EXPECT_EQ(QDir(disk.path(".")).entryList(QDir::Files | QDir::Hidden), QStringList{"turn.mpg"});
}

// A movie takes its name only once all its frames are written. A recording
// stopped early (its window closed), one whose window has no more pictures and
// one whose encoder cannot open leave an older movie of that name byte for
// byte and nothing beside it.
TEST(MovieRecorder, ARecordingEndedEarlyLeavesTheOlderMovie)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("turn.mpg");
    const QByteArray older = writeTestMovie(path, 12);
    ASSERT_GT(decodeMovie(path).frames, 0);
    const QString cutShort = "The movie " + QDir::toNativeSeparators(path) +
                             " was not written: its recording was stopped after %1 of 40 frames.\n"
                             "The file already under that name is unchanged.";
    const auto folderHolds = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };

    enum Ending { kStopped, kNoPicture, kNoCodec };
    for (const Ending ending : {kStopped, kNoPicture, kNoCodec}) {
        SCOPED_TRACE(int(ending));
        scriptedUi().clear();
        MovieRecorder recorder;
        const QSize size = ending == kNoCodec ? QSize(1, 1) : QSize(96, 64);
        const bool started = recorder.start(dir.filePath("turn"), size, 40, [ending](int i) {
            return ending == kNoPicture && i == 20 ? QImage() : movieTestPicture(i, 96, 64);
        });
        if (ending == kNoCodec) {
            EXPECT_FALSE(started);
            EXPECT_EQ(scriptedUi().messages(), QStringList{"Could not open codec"});
        } else {
            ASSERT_TRUE(started);
            std::optional<bool> ok;
            if (ending == kStopped) {
                QObject::connect(&recorder, &MovieRecorder::finished, [&](bool done) { ok = done; });
                QElapsedTimer clock;
                clock.start();
                while (recorder.framesWritten() < 20 && clock.elapsed() < 20000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                recorder.stop();
            } else {
                ok = waitForFinish(recorder);
                EXPECT_EQ(recorder.framesWritten(), 20);
            }
            EXPECT_EQ(ok, std::optional<bool>(false));
            EXPECT_FALSE(recorder.isRecording());
            EXPECT_EQ(scriptedUi().messages(), QStringList{cutShort.arg(recorder.framesWritten())});
            ASSERT_EQ(scriptedUi().calls.size(), 1u);
            EXPECT_EQ(scriptedUi().calls[0].title, "Video Export Failed");
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), older);
        EXPECT_EQ(folderHolds(), QStringList{"turn.mpg"});
    }

    // Run to its end, the recording replaces the older movie.
    scriptedUi().clear();
    MovieRecorder recorder;
    ASSERT_TRUE(recorder.start(path, QSize(96, 64), 40, [](int i) { return movieTestPicture(i, 96, 64); }));
    EXPECT_EQ(waitForFinish(recorder), std::optional<bool>(true));
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_EQ(decodeMovie(path).frames, 40);
    EXPECT_EQ(folderHolds(), QStringList{"turn.mpg"});
}

TEST(CreateMovieDialog, OffersTheFiveAxesWithYChosen)
{
    TCreateMovieDialog dialog;
    EXPECT_EQ(dialog.chosenAxis(), "rotateY");
    for (const char* name : {"rotateX", "rotateZ", "rotateXYZ", "rotate111"}) {
        auto* button = dialog.findChild<QRadioButton*>(name);
        ASSERT_TRUE(button) << name;
        button->setChecked(true);
        EXPECT_EQ(dialog.chosenAxis(), name);
    }
}
