#pragma once

// Movie checks shared by the tests of the movie writer and of the windows
// that record movies: decoding a written movie, waiting for a recording.
// Header-only: the tests that include it link FFmpeg through the program's
// library.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QThread>
#include <cmath>
#include <optional>
#include <vector>

#include "model/movie/video_encoder.h"
#include "scripted_user_interaction.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Picture number index of a test movie: a yellow disc moving right over blue.
inline QImage movieTestPicture(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 40, 90));
    QPainter painter(&image);
    painter.setBrush(QColor(240, 200, 30));
    painter.drawEllipse(QPoint(index * width / 30, height / 2), width / 6, height / 6);
    return image;
}

// Writes a movie of frames test pictures (96 x 64) to path, as the windows
// record them; returns the file's bytes.
inline QByteArray writeTestMovie(const QString& path, int frames)
{
    {
        VideoEncoder encoder(path, VideoEncoder::kMpeg2VideoCodec);
        if (!encoder.openCodec(60, 96, 64))
            return QByteArray();
        for (int i = 0; i < frames; ++i)
            encoder.addFrame(movieTestPicture(i, 96, 64));
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Luma and the two colour differences of one pixel (0..255 each).
struct YuvSample {
    int y = 0, u = 0, v = 0;
};

struct DecodedMovie {
    int frames = 0;
    // The pixel at the centre of each frame, in frame order (4:2:0 pictures).
    std::vector<YuvSample> centres;
    // Each frame's presentation time in seconds on the stream's clock, in
    // frame order; NaN where the stream gives none and none can be inferred.
    std::vector<double> times;
    // Frames whose packet carried no presentation time of its own (a time
    // above may still have been inferred for them).
    int unstamped = 0;
    // The pixels at the sample points asked for, in the first frame.
    std::vector<YuvSample> samples;
    // How the stream says its pictures were made from RGB (FFmpeg's
    // AVColorSpace, AVColorRange, AVColorPrimaries, AVColorTransferCharacteristic).
    int colourMatrix = AVCOL_SPC_UNSPECIFIED;
    int colourRange = AVCOL_RANGE_UNSPECIFIED;
    int colourPrimaries = AVCOL_PRI_UNSPECIFIED;
    int colourTransfer = AVCOL_TRC_UNSPECIFIED;
    int width = 0;
    int height = 0;
    bool sizeChanged = false; // some frame differs in size from the one before
    QString container;        // the demuxer's name ("mpeg" for a program stream)
    double frameRate = 0;     // frames per second the container declares
    double duration = 0;      // seconds, as the container tells it; 0 when it cannot
    bool ok = false;
};

// Demuxes and decodes the movie with libavformat and libavcodec, as a player
// would; samplePoints are read in the first frame.
inline DecodedMovie decodeMovie(const QString& path, const std::vector<QPoint>& samplePoints = {})
{
    DecodedMovie result;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return result;
    AVCodecContext* context = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* codec = nullptr;
    const int index = avformat_find_stream_info(input, nullptr) < 0
                          ? -1
                          : av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index >= 0 && codec && packet && frame) {
        context = avcodec_alloc_context3(codec);
        if (context && avcodec_parameters_to_context(context, input->streams[index]->codecpar) >= 0 &&
            avcodec_open2(context, codec, nullptr) >= 0)
            result.ok = true;
    }
    if (result.ok) {
        const AVStream* stream = input->streams[index];
        result.container = QString::fromLatin1(input->iformat->name);
        result.frameRate = av_q2d(stream->avg_frame_rate);
        if (input->duration > 0)
            result.duration = input->duration / double(AV_TIME_BASE);
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) >= 0) {
                if (result.frames > 0 && (frame->width != result.width || frame->height != result.height))
                    result.sizeChanged = true;
                ++result.frames;
                result.width = frame->width;
                result.height = frame->height;
                if (frame->pts == AV_NOPTS_VALUE)
                    ++result.unstamped;
                result.times.push_back(frame->best_effort_timestamp == AV_NOPTS_VALUE
                                           ? std::nan("")
                                           : frame->best_effort_timestamp * av_q2d(stream->time_base));
                if (frame->format == AV_PIX_FMT_YUV420P && frame->data[0] && frame->data[1] && frame->data[2]) {
                    const auto sample = [&](int x, int y) {
                        return YuvSample{frame->data[0][y * frame->linesize[0] + x],
                                         frame->data[1][(y / 2) * frame->linesize[1] + x / 2],
                                         frame->data[2][(y / 2) * frame->linesize[2] + x / 2]};
                    };
                    result.centres.push_back(sample(frame->width / 2, frame->height / 2));
                    if (result.frames == 1) {
                        result.colourMatrix = frame->colorspace;
                        result.colourRange = frame->color_range;
                        result.colourPrimaries = frame->color_primaries;
                        result.colourTransfer = frame->color_trc;
                        for (const QPoint& p : samplePoints)
                            if (p.x() >= 0 && p.y() >= 0 && p.x() < frame->width && p.y() < frame->height)
                                result.samples.push_back(sample(p.x(), p.y()));
                    }
                }
            }
        };
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(context, packet) < 0)
                result.ok = false;
            av_packet_unref(packet);
            drain();
        }
        avcodec_send_packet(context, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&input);
    return result;
}

// Runs the event loop until the recording ends; its result, or nothing on a timeout.
inline std::optional<bool> waitForFinish(MovieRecorder& recorder, int milliseconds = 20000)
{
    std::optional<bool> result;
    QObject::connect(&recorder, &MovieRecorder::finished, [&](bool ok) { result = ok; });
    QElapsedTimer clock;
    clock.start();
    while (!result && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return result;
}

// Starts the window's movie into path, lets it record a few frames, then
// deletes the window while the recording still runs.
template <typename Window>
void closeWhileRecording(Window*& window, const QString& path, int frames = 5)
{
    ASSERT_TRUE(window->startMovie(path));
    QElapsedTimer clock;
    clock.start();
    while (window->frameIndex < frames && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(window->recording);
    delete window;
    window = nullptr;
}

// After a recording into path was cut short: the file holds what it held
// before (older, empty for no file), nothing is left beside it, and the user
// was told once that the movie was not written.
inline void expectMovieNotWritten(const QString& path, const QByteArray& older)
{
    const QFileInfo info(path);
    const QStringList left =
        QDir(info.path()).entryList({info.fileName() + "*"}, QDir::Files | QDir::Hidden | QDir::System);
    if (older.isEmpty()) {
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    } else {
        EXPECT_EQ(left, QStringList{info.fileName()});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == older) << "the older movie changed";
    }
    const QString told = "The movie " + QDir::toNativeSeparators(path) + " was not written: ";
    const QStringList messages = scriptedUi().messages().filter(told);
    ASSERT_EQ(messages.size(), 1) << scriptedUi().messages().join('|').toStdString();
    EXPECT_TRUE(messages[0].startsWith(told + "its recording was stopped after ")) << messages[0].toStdString();
    EXPECT_EQ(messages[0].endsWith("\nThe file already under that name is unchanged."), !older.isEmpty());
}
