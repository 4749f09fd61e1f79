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
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QThread>
#include <QTimer>
#include <algorithm>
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

// The pictures of an MPEG-2 program stream's video whose picture start code
// lies in a PES packet without a presentation time, or in another packet than
// the picture's first byte: a player looks a picture's time up where its
// picture start code is (libavcodec's parser does), and finds none there or
// only by luck (an I picture's sequence and group headers come before that
// code and may end a packet whose stamp then lies behind it).
inline int picturesWithoutStampAtTheirStartCode(const QByteArray& file)
{
    struct Pes {
        qsizetype start; // where its video begins in the stream's bytes
        bool stamped;
    };
    std::vector<Pes> packets;
    QByteArray video;
    const auto* d = reinterpret_cast<const unsigned char*>(file.constData());
    const qsizetype n = file.size();
    for (qsizetype i = 0; i + 6 <= n;) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) {
            ++i;
            continue;
        }
        const int code = d[i + 3];
        if (code == 0xBA) { // pack header, its stuffing
            i += i + 14 <= n ? 14 + (d[i + 13] & 7) : 4;
            continue;
        }
        if (code == 0xB9) { // program end
            i += 4;
            continue;
        }
        const qsizetype length = (d[i + 4] << 8) | d[i + 5], end = std::min(n, i + 6 + length);
        if (code == 0xE0 && i + 9 <= end) {
            const qsizetype from = i + 9 + d[i + 8];
            packets.push_back({video.size(), (d[i + 7] & 0x80) != 0});
            if (from < end)
                video.append(file.constData() + from, end - from);
        }
        i = end;
    }
    const auto packetOf = [&](qsizetype at) {
        auto it = std::upper_bound(packets.begin(), packets.end(), at,
                                   [](qsizetype a, const Pes& p) { return a < p.start; });
        return it == packets.begin() ? packets.end() : it - 1;
    };
    const QByteArray pictureCode = QByteArray::fromHex("00000100"), sequenceCode = QByteArray::fromHex("000001b3");
    int unstamped = 0;
    qsizetype previous = -1;
    for (qsizetype at = video.indexOf(pictureCode); at >= 0; at = video.indexOf(pictureCode, at + 4)) {
        // An I picture begins with the sequence header before its code.
        const qsizetype header = video.lastIndexOf(sequenceCode, at);
        const qsizetype begin = header > previous ? header : at;
        const auto first = packetOf(begin), withCode = packetOf(at);
        if (withCode == packets.end() || first != withCode || !withCode->stamped)
            ++unstamped;
        previous = at;
    }
    return unstamped;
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
    // Video packets the demuxer gave without a presentation time, as a
    // player or ffprobe sees them (one per picture, the parser splitting the
    // stream into pictures).
    int unstampedPackets = 0;
    int packets = 0;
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
            if (packet->stream_index == index) {
                ++result.packets;
                if (packet->pts == AV_NOPTS_VALUE)
                    ++result.unstampedPackets;
                if (avcodec_send_packet(context, packet) < 0)
                    result.ok = false;
            }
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
    QEventLoop loop;
    const QMetaObject::Connection finished = QObject::connect(&recorder, &MovieRecorder::finished, &loop, [&](bool ok) {
        result = ok;
        loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    if (!result)
        loop.exec();
    QObject::disconnect(finished);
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
