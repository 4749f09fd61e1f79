/*
 * Turns a whole .ebn file into a TImage, refusing it with a message as soon as one check fails.
 * The header's sizes are tested before the data offset, and both before the pixels are fetched, so
 * later steps can multiply and narrow them freely. Memory is asked about before the image is made.
 * The image stays in a unique_ptr until it is complete and is only then handed to the caller.
 */
#include "model/imagefiles/ebn_reader.h"

#include "core/log.h"
#include "core/bounded_reader.h"
#include "core/system_memory.h"
#include "core/user_interaction.h"
#include "model/imagefiles/reader_messages.h"
#include "core/wait_cursor.h"
#include "model/image/image.h"
#include "model/image/mrc_header.h"

#include <QFileInfo>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr qint64 kEbnHeaderBytes = 14;

// Assembled unsigned, so that a top byte of 0x80 or more does not shift into a sign bit; FF FF FF
// FF comes out as -1, which the range checks below refuse.
std::int32_t littleEndianInt(const unsigned char* p)
{
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

} // namespace

TImage* readEbnFile(const QString& path)
{
    BoundedReader file;
    if (!file.open(path)) {
        showUnableToOpenFile(path, file.errorText());
        return nullptr;
    }
    const qint64 size = file.size();
    if (size == 0) {
        showRefusedFile(path, emptyFileText());
        return nullptr;
    }
    const unsigned char* header = file.at(0, kEbnHeaderBytes);
    // Sizes in 64 bits; a header that is not all there, or sizes below one
    // pixel or beyond what an image holds, count as too little data.
    const qint64 w = header ? littleEndianInt(header + 2) : 0;
    const qint64 h = header ? littleEndianInt(header + 6) : 0;
    const qint64 offset = header ? littleEndianInt(header + 10) : 0;
    if (!header || w < 1 || h < 1 || w > 32767 || h > 32767 || size < w * h * 2) {
        showRefusedFile(path, QStringLiteral("File does not contain sufficient data. Is this really a .ebn file?"));
        return nullptr;
    }
    if (offset < 0 || size < offset) {
        showRefusedFile(path, QStringLiteral("Specified Data offset is past the end of the file. Is this really a .ebn "
                                             "file?"));
        return nullptr;
    }
    // The earlier checks take size and offset separately. A 100 x 50 image needs 10000 bytes, so a
    // 10000-byte file with offset 14 passes both, and only this request for bytes 14 to 10013
    // finds it too short.
    const unsigned char* pixels = file.at(offset, w * h * 2);
    if (!pixels) {
        showRefusedFile(path, QStringLiteral("Requested to read past the end of the file. Is this really a .ebn file?"));
        return nullptr;
    }

    // The pixels are held as floats.
    if (const QString problem = memoryProblem(imagePixelsText(int(w), int(h)), w * h * qint64(sizeof(float)));
        !problem.isEmpty()) {
        showRefusedFile(path, problem);
        return nullptr;
    }
    try {
        WaitCursor wait;
        auto image = std::make_unique<TImage>(int(w), int(h), nullptr, 90.0f, kPixelUInt16);
        // A store without data joins the path of a failed allocation, so both end in the one
        // message below.
        if (!image->store->data)
            throw std::bad_alloc();
        if (hostIsLittleEndian()) {
            image->setPixelData(pixels, kPixelUInt16, false);
        } else {
            // The file's bytes are const, so a big-endian host swaps a copy.
            std::vector<unsigned char> copy(pixels, pixels + w * h * 2);
            swapPixelBytes(copy.data(), int(w * h), kPixelUInt16);
            image->setPixelData(copy.data(), kPixelUInt16, false);
        }
        setReadImageFile(*image, path, QFileInfo(path).completeBaseName());
        return image.release();
    } catch (const std::bad_alloc&) {
        showRefusedFile(path, readerMemoryText(imagePixelsText(int(w), int(h)), w * h * qint64(sizeof(float))));
        return nullptr;
    }
}
