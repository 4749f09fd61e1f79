#include "model/movie/video_encoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/system_memory.h"
#include "core/user_files.h"
#include "core/user_interaction.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

const int VideoEncoder::kMpeg2VideoCodec = AV_CODEC_ID_MPEG2VIDEO;
const int VideoEncoder::kH264Codec = AV_CODEC_ID_H264;

namespace {

void reportFailure(const QString& text)
{
    userInteraction().showMessage(text, QString(), UserInteraction::kApplicationIcon);
}

const unsigned char kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};
const unsigned char kProgramEndCode[4] = {0x00, 0x00, 0x01, 0xB9};

// The muxer's own buffer; it hands the file whole blocks of this size.
constexpr int kOutputBufferSize = 64 * 1024;

// A pack of the program stream (2048 bytes) tells the time of the first
// picture that starts in it only; pictures that shared packs would lose their
// time stamps, and players would guess the movie's duration short. Each
// picture fills packs of its own (ProgramStreamPacking below). MPEG video
// allows any number of zero bytes before a start code, so pictures are padded
// with them.
constexpr int kPackSize = 2048;

// The matrix of the pictures' luma and colour differences: BT.601 at every
// size. (Qt 6.4 draws BT.709 pictures with the green weights of the two colour
// differences swapped, so only BT.601 plays in its true colours there.)
constexpr AVColorSpace kColourMatrix = AVCOL_SPC_SMPTE170M;
constexpr int kSwsColourMatrix = SWS_CS_SMPTE170M;

// The bytes of a pack before its video: the pack header (14), on every 40th
// pack from the first the system header (15), the PES header with its one
// stuffing byte (10) and, in the first, the decoder buffer's size (3). A time
// stamp adds 5 bytes, a decoding time stamp 5 more.
int packHeaderBytes(int pack)
{
    return 14 + (pack % 40 == 0 ? 15 : 0) + 10 + (pack == 0 ? 3 : 0);
}

int stampBytes(const AVPacket* packet)
{
    return packet->dts != AV_NOPTS_VALUE && packet->dts != packet->pts ? 10 : 5;
}

// FFmpeg 7 made the written bytes const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using OutputBytes = const uint8_t*;
#else
using OutputBytes = uint8_t*;
#endif

// The MPEG video codecs, whose streams end with the sequence end code and
// may carry zero bytes before a start code.
bool isMpegVideo(int codecId)
{
    return codecId == AV_CODEC_ID_MPEG2VIDEO || codecId == AV_CODEC_ID_MPEG1VIDEO;
}

QString ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

} // namespace

// libavformat's program-stream muxer writes a pack whenever it holds a pack's
// worth of video, and gives a pack's video the time stamp of the picture
// that starts in it. Players (libavcodec's parser among them) look a
// picture's time up where its picture start code lies, which in an I picture
// follows some 40 to 200 bytes of sequence and group headers. Left to itself,
// the muxer starts a picture wherever the previous one ended: a picture whose
// first bytes land in the last few bytes of a pack either loses its stamp
// (FFmpeg 5 drops it when it does not fit beside the previous picture's end)
// or keeps it in a pack that holds only its headers, its start code lying in
// the next pack, which has none; either way that picture plays without a
// time. Every picture is therefore padded with zero bytes to fill its packs
// whole, and the next begins a pack of its own, its stamp and its first
// couple of thousand bytes together.
int ProgramStreamPacking::packsFor(int size, int stampBytes, int& capacity) const
{
    int pack = packs_;
    capacity = kPackSize - packHeaderBytes(pack++) - stampBytes;
    while (capacity < size)
        capacity += kPackSize - packHeaderBytes(pack++);
    return pack - packs_;
}

int ProgramStreamPacking::paddingFor(int size, int stampBytes) const
{
    int capacity = 0;
    packsFor(size, stampBytes, capacity);
    return capacity - size;
}

void ProgramStreamPacking::add(int size, int stampBytes)
{
    int capacity = 0;
    packs_ += packsFor(size, stampBytes, capacity);
}

QString VideoEncoder::movieFileName(const QString& path)
{
    // A tail that is no known suffix ("Na0.8CoO2") stays part of the name.
    const QString suffix = knownFileSuffix(path);
    if (suffix.isEmpty())
        return path + ".mpg";
    const QFileInfo info(path);
    const QString name = info.fileName();
    return info.absolutePath() + "/" + name.left(name.size() - suffix.size() - 1) + ".mpg";
}

QString VideoEncoder::movieSaveTarget(const QString& chosen)
{
    return acceptedSaveTarget(chosen, {QStringLiteral("mpg")}, QStringLiteral("the movie"),
                              QStringLiteral("MPEG movie (.mpg) files"));
}

QString VideoEncoder::unableToWriteMessage(const QString& reason) const
{
    QString text = unableToSaveMessage(fileName_, reason);
    if (QFileInfo::exists(fileName_))
        text += QStringLiteral("\nThe file already under that name is unchanged.");
    return text;
}

VideoEncoder::VideoEncoder(const QString& path, int codecId) : codecId_(codecId)
{
    fileName_ = movieFileName(path);
    // The encoders' statistics and notices would only clutter the terminal.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;

    codec_ = avcodec_find_encoder(static_cast<AVCodecID>(codecId));
    if (!codec_)
        throw tgt::Exception("Codec not found");

    context_ = avcodec_alloc_context3(codec_);
    packet_ = av_packet_alloc();
    held_ = av_packet_alloc();
    const auto release = [this] {
        avcodec_free_context(&context_);
        av_packet_free(&packet_);
        av_packet_free(&held_);
    };
    if (!context_ || !packet_ || !held_) {
        release();
        throw tgt::Exception("Could not allocate video codec context");
    }
    context_->bit_rate = 16000000;

    // The finished movie is renamed over an older one, which a rename would
    // replace even when the user may not write it. Refused as every save
    // refuses such a file.
    if (const int refusal = replaceRefusal(fileName_)) {
        release();
        throw tgt::Exception(unableToSaveMessage(fileName_, refusal).toStdString());
    }
    file_ = std::make_unique<UserFileSave>(fileName_);
    if (!file_->ok()) {
        const QString reason = file_->reason();
        file_.reset();
        release();
        throw tgt::Exception(unableToWriteMessage(reason).toStdString());
    }
}

VideoEncoder::~VideoEncoder()
{
    complete();
    freeMuxer();
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    av_packet_free(&held_);
    sws_freeContext(conversion_);
}

int VideoEncoder::writeBytes(void* opaque, const unsigned char* data, int size)
{
    auto* self = static_cast<VideoEncoder*>(opaque);
    if (self->writeError_)
        return AVERROR(self->writeError_);
    if (!self->file_ || size < 0)
        return AVERROR(EINVAL);
    if (self->file_->write(reinterpret_cast<const char*>(data), size) != size) {
        self->writeError_ = self->file_->error() ? self->file_->error() : EIO;
        return AVERROR(self->writeError_);
    }
    self->bytesWritten_ += size;
    return size;
}

bool VideoEncoder::openMuxer()
{
    // A program stream is what an .mpg file is expected to hold; its MPEG-2
    // form, as the video is MPEG-2.
    if (avformat_alloc_output_context2(&muxer_, nullptr, "vob", nullptr) < 0 || !muxer_)
        return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferSize));
    if (!buffer)
        return false;
    output_ = avio_alloc_context(buffer, kOutputBufferSize, 1, this, nullptr,
                                 [](void* opaque, OutputBytes data, int size) { return writeBytes(opaque, data, size); },
                                 nullptr);
    if (!output_) {
        av_free(buffer);
        return false;
    }
    muxer_->pb = output_;
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
    muxer_->packet_size = kPackSize;
    stream_ = avformat_new_stream(muxer_, nullptr);
    return stream_ != nullptr;
}

void VideoEncoder::freeMuxer()
{
    avformat_free_context(muxer_);
    muxer_ = nullptr;
    stream_ = nullptr;
    if (output_)
        av_freep(&output_->buffer);
    avio_context_free(&output_);
}

bool VideoEncoder::complete()
{
    if (!file_)
        return false;
    // Frames still inside the encoder would be lost without a drain.
    if (codecOpen_ && pendingFrames_ && !drained_)
        flush();
    if (!failed_)
        endStream();
    // The old movie may have been protected while this one was recorded.
    if (!failed_)
        if (const int refusal = replaceRefusal(fileName_))
            fail(unableToSaveMessage(fileName_, refusal));
    closeFile(!failed_);
    return !failed_;
}

bool VideoEncoder::endStream()
{
    if (headerWritten_) {
        if (held_->size > 0) {
            // The last picture closes the video sequence.
            if (isMpegVideo(codecId_)) {
                const int at = held_->size;
                if (av_grow_packet(held_, sizeof kSequenceEndCode) < 0) {
                    failWriting(AVERROR(ENOMEM));
                    return false;
                }
                std::memcpy(held_->data + at, kSequenceEndCode, sizeof kSequenceEndCode);
            }
            if (!mux(held_, nullptr))
                return false;
        }
        const int rc = av_write_trailer(muxer_);
        headerWritten_ = false;
        if (rc < 0 || writeError_) {
            failWriting(rc);
            return false;
        }
    }
    if (writeBytes(this, kProgramEndCode, sizeof kProgramEndCode) < 0) {
        failWriting(0);
        return false;
    }
    return true;
}

void VideoEncoder::abandon()
{
    if (file_)
        closeFile(false);
}

void VideoEncoder::closeFile(bool keep)
{
    // The finished movie takes the old one's place only now, forced to the
    // disk first; abandoned, its partial file goes.
    if (keep && !file_->commit())
        fail(unableToWriteMessage(file_->reason()));
    file_.reset();
}

bool VideoEncoder::openCodec(int /*frameRate*/, int width, int height)
{
    if (codecOpen_ || !file_) {
        reportFailure("Could not open codec");
        return false;
    }
    // 4:2:0 chroma is subsampled by two in both directions.
    const int w = width & ~1;
    const int h = height & ~1;
    if (w < 2 || h < 2) {
        reportFailure("Could not open codec");
        return false;
    }
    context_->width = w;
    context_->height = h;
    context_->time_base = AVRational{1, 25};
    context_->framerate = AVRational{25, 1};
    context_->gop_size = 10;
    context_->max_b_frames = 1;
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    // The stream names how its pictures were made from the window's RGB (the
    // sequence display extension carries it), so that players need not guess:
    // untold, they take BT.709 for pictures taller than 576 lines and show
    // these in shifted colours.
    context_->colorspace = kColourMatrix;
    context_->color_primaries = AVCOL_PRI_BT709; // the screen's own (sRGB)
    context_->color_trc = AVCOL_TRC_BT709;
    context_->color_range = AVCOL_RANGE_MPEG;
    if (codecId_ == AV_CODEC_ID_H264)
        av_opt_set(context_->priv_data, "preset", "slow", 0);

    if (!openMuxer()) {
        reportFailure("Could not open codec");
        return false;
    }
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER)
        context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context_, codec_, nullptr) < 0) {
        reportFailure("Could not open codec");
        return false;
    }
    codecOpen_ = true;

    frame_ = av_frame_alloc();
    if (!frame_) {
        reportFailure(notEnoughMemoryText(std::bad_alloc(), QStringLiteral("a video frame")));
        return false;
    }
    frame_->format = context_->pix_fmt;
    frame_->width = w;
    frame_->height = h;
    if (av_frame_get_buffer(frame_, 32) < 0) {
        av_frame_free(&frame_);
        const int bytes = av_image_get_buffer_size(context_->pix_fmt, w, h, 32);
        reportFailure(notEnoughMemoryText(
            OutOfMemory(QStringLiteral("a video frame of %1 x %2 pixels").arg(w).arg(h), qMax(bytes, -1)), QString()));
        return false;
    }

    if (avcodec_parameters_from_context(stream_->codecpar, context_) < 0) {
        reportFailure("Could not open codec");
        return false;
    }
    stream_->time_base = context_->time_base;
    stream_->avg_frame_rate = context_->framerate;
    // Some media backends show the position on the program stream's own
    // clock, which starts a preload before the first picture is due. The
    // muxer's half-second default would put the slider half a second in at
    // the first picture; one frame of preload, with a delivery rate that lets
    // a large picture arrive within it, keeps the clock at the pictures' times.
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "preload", 40000, 0);
    av_dict_set_int(&options, "muxrate", 4 * context_->bit_rate, 0);
    const int rc = avformat_write_header(muxer_, &options);
    av_dict_free(&options);
    if (rc < 0) {
        if (writeError_)
            failWriting(rc);
        else
            reportFailure("Could not open codec");
        return false;
    }
    headerWritten_ = true;
    packedFrom_ = bytesWritten_;
    openedWidth_ = width;
    openedHeight_ = height;
    encodedWidth_ = w;
    encodedHeight_ = h;
    return true;
}

void VideoEncoder::fail(const QString& message)
{
    // Reported once: a recording that keeps calling after a failure must not
    // pile up message boxes.
    if (failed_)
        return;
    failed_ = true;
    reportFailure(message);
}

void VideoEncoder::failWriting(int ffmpegError)
{
    if (writeError_)
        fail(unableToWriteMessage(QString::fromLocal8Bit(std::strerror(writeError_))));
    else
        fail(unableToWriteMessage(ffmpegErrorText(ffmpegError)));
}

bool VideoEncoder::appendZeros(AVPacket* packet, int count)
{
    const int at = packet->size;
    if (av_grow_packet(packet, count) < 0) {
        av_packet_unref(packet);
        failWriting(AVERROR(ENOMEM));
        return false;
    }
    std::memset(packet->data + at, 0, size_t(count));
    return true;
}

bool VideoEncoder::mux(AVPacket* packet, const AVPacket* next)
{
    // Takes the packet's data, also on failure.
    const bool mpeg = isMpegVideo(codecId_);
    const bool followPacks = mpeg && packingKnown_;
    if (next) {
        // The last picture, which carries the sequence end code, needs none.
        int padding = 0;
        if (followPacks)
            padding = packing_.paddingFor(packet->size, stampBytes(packet));
        else if (mpeg && packet->size < kPackSize)
            // A muxer packing otherwise: a picture of at least a pack's size
            // still starts in a pack of its own.
            padding = kPackSize - packet->size;
        if (padding > 0 && !appendZeros(packet, padding))
            return false;
    }
    const int size = packet->size;
    const int stamp = stampBytes(packet);
    const int rc = av_interleaved_write_frame(muxer_, packet);
    av_packet_unref(packet);
    if (rc < 0 || writeError_) {
        failWriting(rc);
        return false;
    }
    if (followPacks) {
        packing_.add(size, stamp);
        // Every pack reaches the file as it is made; a muxer that packs
        // otherwise is no longer followed.
        packingKnown_ = bytesWritten_ - packedFrom_ == (long long)packing_.packsWritten() * kPackSize;
    }
    return true;
}

bool VideoEncoder::writePendingPackets()
{
    while (true) {
        const int rc = avcodec_receive_packet(context_, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            fail("Error encoding frame");
            return false;
        }
        packet_->stream_index = stream_->index;
        av_packet_rescale_ts(packet_, context_->time_base, stream_->time_base);
        if (held_->size > 0 && !mux(held_, packet_)) {
            av_packet_unref(packet_);
            return false;
        }
        av_packet_move_ref(held_, packet_);
    }
}

bool VideoEncoder::encode(AVFrame* frame)
{
    if (avcodec_send_frame(context_, frame) < 0) {
        fail("Error encoding frame");
        return false;
    }
    return writePendingPackets();
}

void VideoEncoder::addFrame(const unsigned char* pixels)
{
    if (!pixels || failed_ || drained_ || !frame_)
        return;
    const int w = encodedWidth_;
    const int h = encodedHeight_;
    const size_t sourceStride = static_cast<size_t>(openedWidth_) * 4;

    // 32-bit pixels stored blue, green, red, alpha become red, green, blue.
    rgb_.resize(static_cast<size_t>(w) * h * 3);
    unsigned char* out = rgb_.data();
    for (int y = 0; y < h; ++y) {
        const unsigned char* in = pixels + sourceStride * y;
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }

    frame_->pts = frameCount_++;

    if (!conversion_) {
        conversion_ = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, context_->pix_fmt, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr);
        if (!conversion_) {
            fail("Could not initialize the conversion context\n");
            return;
        }
        // Full-range RGB to video-range YUV by the matrix the stream names.
        const int* matrix = sws_getCoefficients(kSwsColourMatrix);
        if (sws_setColorspaceDetails(conversion_, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16) < 0) {
            fail("Could not initialize the conversion context\n");
            return;
        }
    }
    if (av_frame_make_writable(frame_) < 0) {
        fail("Error encoding frame");
        return;
    }
    const uint8_t* sourcePlanes[1] = {rgb_.data()};
    const int sourceStrides[1] = {3 * w};
    sws_scale(conversion_, sourcePlanes, sourceStrides, 0, h, frame_->data, frame_->linesize);

    pendingFrames_ = true;
    encode(frame_);
}

void VideoEncoder::addFrame(const QImage& image)
{
    if (image.isNull() || failed_ || !frame_)
        return;
    QImage picture = image;
    if (picture.width() != openedWidth_ || picture.height() != openedHeight_) {
        const bool cropOnly = picture.width() >= encodedWidth_ && picture.height() >= encodedHeight_ &&
                              picture.width() <= encodedWidth_ + 1 &&
                              picture.height() <= encodedHeight_ + 1;
        picture = cropOnly ? picture.copy(0, 0, openedWidth_, openedHeight_)
                           : picture.scaled(openedWidth_, openedHeight_, Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
    }
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    // RGB32 rows are a whole number of 4-byte words, so they carry no padding;
    // the little-endian word 0xffRRGGBB is stored blue, green, red, alpha.
    addFrame(picture.constBits());
}

void VideoEncoder::flush()
{
    // Also after a failure: whatever the encoder still holds is kept.
    if (!codecOpen_ || drained_)
        return;
    drained_ = true;
    encode(nullptr);
}

// ---------------------------------------------------------------------------

MovieRecorder::MovieRecorder(QObject* parent) : QObject(parent), timer_(new QTimer(this))
{
    timer_->setInterval(kTimerInterval);
    connect(timer_, &QTimer::timeout, this, &MovieRecorder::tick);
}

MovieRecorder::~MovieRecorder()
{
    // The window that made the recorder is going too: it hears nothing more.
    blockSignals(true);
    stop();
}

bool MovieRecorder::start(const QString& path, const QSize& pictureSize, int frames,
                          FrameSource source, int codecId)
{
    if (encoder_ || frames <= 0 || !source)
        return false;
    try {
        encoder_ = new VideoEncoder(path, codecId);
    } catch (const tgt::Exception& e) {
        userInteraction().showMessage(
            QString("Failed to initialize video export:\n%1").arg(QString::fromUtf8(e.what())),
            "Video Export Failed", UserInteraction::kCriticalIcon);
        return false;
    }
    if (!encoder_->openCodec(60, pictureSize.width(), pictureSize.height())) {
        // Nothing was recorded: an older movie of the name stays.
        encoder_->abandon();
        delete encoder_;
        encoder_ = nullptr;
        return false;
    }
    source_ = std::move(source);
    frames_ = frames;
    framesWritten_ = 0;
    timer_->start();
    return true;
}

void MovieRecorder::tick()
{
    // The timer is off while one frame is made: rendering and a failure
    // report may run the event loop, which must not start the next frame.
    timer_->stop();
    if (!encoder_)
        return;
    const FrameSource source = source_; // survives a stop() from inside the call
    const QImage picture = source(framesWritten_);
    if (!encoder_)
        return;
    if (picture.isNull()) {
        finish(kCutShort);
        return;
    }
    encoder_->addFrame(picture);
    if (!encoder_) // stopped from inside the frame source or a report
        return;
    if (encoder_->failed()) {
        finish(kFailed);
        return;
    }
    if (++framesWritten_ >= frames_) {
        finish(kComplete);
        return;
    }
    timer_->start();
}

void MovieRecorder::stop()
{
    if (encoder_)
        finish(kCutShort);
}

void MovieRecorder::finish(Ending ending)
{
    timer_->stop();
    VideoEncoder* encoder = encoder_;
    encoder_ = nullptr;
    source_ = nullptr;
    bool ok = false;
    if (encoder) {
        // Only a whole movie replaces the file of its name.
        if (ending == kComplete) {
            ok = encoder->complete();
        } else {
            encoder->abandon();
            if (ending == kCutShort) {
                QString text = QStringLiteral("The movie %1 was not written: its recording was stopped after %2 "
                                              "of %3 frames.")
                                   .arg(QDir::toNativeSeparators(encoder->fileName()))
                                   .arg(framesWritten_)
                                   .arg(frames_);
                if (QFileInfo::exists(encoder->fileName()))
                    text += QStringLiteral("\nThe file already under that name is unchanged.");
                userInteraction().showMessage(text, "Video Export Failed", UserInteraction::kWarningIcon);
            }
        }
        delete encoder;
    }
    emit finished(ok);
}
