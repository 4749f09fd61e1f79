#pragma once

// Writes rendered window pictures into an MPEG video file with FFmpeg: an
// MPEG-2 program stream, whose time stamps give players the frame rate, the
// duration and a position to seek to (a bare video stream has none of these,
// and some media backends show it black or with a slider that never moves).
// The video stream inside ends with the MPEG sequence end code.

#include "core/user_files.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodec;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace tgt {

// Thrown when a movie writer cannot start.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace tgt

// How libavformat's program-stream muxer lays the video into packs, followed
// picture by picture, so that the writer can end every picture exactly where
// a pack's video ends and each picture begins a pack of its own, its time
// stamp with it (see video_encoder.cpp).
class ProgramStreamPacking
{
public:
    // The zero bytes to append to a picture of size bytes, whose time stamp
    // takes stampBytes, for it to fill its packs whole.
    int paddingFor(int size, int stampBytes) const;
    // A picture, padded so, was handed to the muxer.
    void add(int size, int stampBytes);
    // The packs the muxer has written by then: all those of the pictures
    // added but the last pack, which it writes when the next picture comes.
    int packsWritten() const { return packs_ > 0 ? packs_ - 1 : 0; }

private:
    // The packs a picture of size bytes starting a pack fills, and how many
    // video bytes they hold.
    int packsFor(int size, int stampBytes, int& capacity) const;

    int packs_ = 0; // the packs the pictures added so far fill
};

class VideoEncoder
{
public:
    // FFmpeg codec ids of the encoders the windows use.
    static const int kMpeg2VideoCodec;
    static const int kH264Codec;

    // Opens the movie file (the path with its suffix replaced by ".mpg") and
    // finds the encoder. Throws tgt::Exception when it cannot.
    VideoEncoder(const QString& path, int codecId);
    // Completes the movie (see complete()) unless it was abandoned.
    ~VideoEncoder();

    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // The file name a path is written to: ".mpg" appended when there is no
    // known suffix (a tail such as ".8CoO2" stays part of the name),
    // otherwise that suffix replaced (the folder made absolute).
    static QString movieFileName(const QString& path);
    // The suffix rule of the save dialogs that record a movie: ".mpg" added
    // to a name without a known suffix; a name with another known suffix
    // (old.avi) is refused with a message naming the suffix the encoder
    // writes, and gives an empty path (see acceptedSaveTarget).
    static QString movieSaveTarget(const QString& chosen);

    // Configures and opens the encoder for pictures of width x height pixels.
    // The stream always runs at 25 frames per second. YUV 4:2:0 needs even
    // sizes, so an odd width or height loses its last column or row. Reports
    // its failure to the user and returns false.
    bool openCodec(int frameRate, int width, int height);

    // Encodes one picture of the size given to openCodec: width x height
    // pixels of 4 bytes (blue, green, red, alpha), rows without gaps. A null
    // pointer does nothing.
    void addFrame(const unsigned char* pixels);
    // Encodes a picture of any size: it is cropped (by at most one column or
    // row) or scaled to the size given to openCodec first.
    void addFrame(const QImage& image);

    // Drains the encoder and writes the remaining packets.
    void flush();

    // Drains the encoder if frames are still pending, ends the program
    // stream, closes the file and gives the movie its name, replacing an
    // older file. Returns whether the movie took its name; a failure has been
    // reported (one written earlier was reported then) and the older file is
    // as it was. A writer that never opened its codec leaves a program stream
    // of nothing but its end code.
    bool complete();
    // Gives up the movie: what was written is removed and an older file of
    // the movie's name is left as it was. Nothing is reported.
    void abandon();

    // After the first failure (conversion, encoding or writing) the writer
    // has reported it once and ignores further frames.
    bool failed() const { return failed_; }

    QString fileName() const { return fileName_; }
    // Frames handed to the encoder so far (also the next frame's time stamp).
    int frameCount() const { return frameCount_; }
    // The encoded picture size (even).
    int width() const { return encodedWidth_; }
    int height() const { return encodedHeight_; }

private:
    // What a failure to write the movie says: the file, the system's reason
    // and, when there is one, that the older file of that name is unchanged.
    QString unableToWriteMessage(const QString& reason) const;
    void fail(const QString& message);
    void failWriting(int ffmpegError);
    bool encode(AVFrame* frame);
    bool writePendingPackets();
    // Hands the packet to the muxer; next is the packet that follows it, if
    // any.
    bool mux(AVPacket* packet, const AVPacket* next);
    bool appendZeros(AVPacket* packet, int count);
    bool openMuxer();
    bool endStream();
    void closeFile(bool keep);
    void freeMuxer();
    // The muxer's output, written straight to the file; remembers the
    // system's reason of the first failed write.
    static int writeBytes(void* opaque, const unsigned char* data, int size);

    std::unique_ptr<UserFileSave> file_; // the movie being written, see core/user_files.h
    int writeError_ = 0; // errno of the first failed write
    long long bytesWritten_ = 0;
    AVFormatContext* muxer_ = nullptr;
    AVIOContext* output_ = nullptr;
    AVStream* stream_ = nullptr;
    bool headerWritten_ = false;
    ProgramStreamPacking packing_;
    long long packedFrom_ = 0; // the file's size when the first pack was due
    // The muxer's packs are followed while the file's size agrees with them.
    bool packingKnown_ = true;
    // The newest encoded packet waits for the next one, so that the last
    // can carry the sequence end code.
    AVPacket* held_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    const AVCodec* codec_ = nullptr;
    int codecId_ = 0;
    SwsContext* conversion_ = nullptr;
    int frameCount_ = 0;

    QString fileName_;
    // The movie is written beside its final name and takes it only when
    // complete, so that a failed recording leaves an older movie of that
    // name as it was.
    int openedWidth_ = 0;   // the size the caller's raw pictures have
    int openedHeight_ = 0;
    int encodedWidth_ = 0;  // the even size the encoder works with
    int encodedHeight_ = 0;
    bool codecOpen_ = false;
    bool pendingFrames_ = false;  // frames sent since the last drain
    bool drained_ = false;
    bool failed_ = false;
    std::vector<unsigned char> rgb_;
};

// Drives one recording: a 10 ms timer asks the window for each picture and
// hands it to a VideoEncoder. The movie takes its name only when all its
// frames were written: the first failure stops the timer and is reported
// once, and a recording stopped early is reported as not written; either
// way an older file of that name is left as it was.
class MovieRecorder : public QObject
{
    Q_OBJECT
public:
    // Renders picture number index (0-based) of the movie; the recorder calls
    // it once per timer tick. A null image stops the recording.
    using FrameSource = std::function<QImage(int index)>;

    explicit MovieRecorder(QObject* parent = nullptr);
    ~MovieRecorder() override;

    // Opens the writer for pictures of the given size and starts the timer.
    // Reports a failure to the user and returns false.
    bool start(const QString& path, const QSize& pictureSize, int frames, FrameSource source,
               int codecId = VideoEncoder::kMpeg2VideoCodec);

    // Stops a recording before its last frame: nothing is written. Also what
    // destroying a recording recorder does.
    void stop();

    bool isRecording() const { return encoder_ != nullptr; }
    int framesWritten() const { return framesWritten_; }
    // The time between frames while recording.
    static constexpr int kTimerInterval = 10;

signals:
    // ok is true when the whole movie was written under its name.
    void finished(bool ok);

private slots:
    void tick();

private:
    enum Ending { kComplete, kCutShort, kFailed };
    void finish(Ending ending);

    VideoEncoder* encoder_ = nullptr;
    class QTimer* timer_ = nullptr;
    FrameSource source_;
    int frames_ = 0;
    int framesWritten_ = 0;
};
