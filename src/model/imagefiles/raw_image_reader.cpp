/*
 * Turns headerless bytes into an image under a layout the user confirms. One RawImageParameters
 * carries that layout: it is prefilled from the last accepted import, edited by the question and
 * then checked here. The block must lie in the file and its pixels must fit in memory before an
 * image is made. Refusals show a message and return null, while a cancelled question returns null
 * silently.
 */
#include "model/imagefiles/raw_image_reader.h"

#include "core/log.h"
#include "core/bounded_reader.h"
#include "core/system_memory.h"
#include "model/imagefiles/reader_messages.h"
#include "model/imagefiles/reader_questions.h"
#include "core/wait_cursor.h"
#include "model/image/image.h"

#include <QFileInfo>
#include <memory>
#include <new>
#include <vector>

// Its initial length of 0 matches no file that gets as far as the question, so the default 1024 x
// 1024 is not offered as a remembered size.
RawImportMemory gRawImportMemory;

TImage* readRawImageFile(const QString& path)
{
    BoundedReader file;
    if (!file.open(path)) {
        showUnableToOpenFile(path, file.errorText());
        return nullptr;
    }

    // Nothing to describe: the import dialog is not shown for it.
    if (file.size() == 0) {
        showRefusedFile(path, emptyFileText());
        return nullptr;
    }

    const RawImportMemory& last = gRawImportMemory;
    RawImageParameters p;
    p.fileName = QFileInfo(path).completeBaseName();
    p.fileLength = file.size();
    p.byteOffset = last.byteOffset;
    p.pixelType = last.pixelType;
    p.bytesPerValue = static_cast<std::int16_t>(pixelTypeBytes(last.pixelType));
    p.swapBytes = last.swapBytes;
    // A file of the remembered length is likely the same kind of file again.
    if (p.fileLength == last.fileLength) {
        // Otherwise width and height stay 0, which leaves the size to the dialog's guess.
        p.width = last.width;
        p.height = last.height;
        p.angle = last.angle;
    }
    if (ReaderQuestions* questions = readerQuestions(); !questions || !questions->askRawImageLayout(p))
        return nullptr;
    // The file may have been shortened while the dialog was open.
    file.refresh();

    const int bytes = pixelTypeBytes(p.pixelType);
    // The limits keep the value count at 32767 x 32767 = 1073676289 or less, so the later cast of
    // count to int cannot overflow.
    if (p.pixelType < kPixelInt8 || p.pixelType > kPixelComplexDouble || p.width < 1 || p.height < 1 ||
        p.width > 32767 || p.height > 32767) {
        showRefusedFile(path, QStringLiteral("The image width and height must lie between 1 and 32767"));
        return nullptr;
    }
    const qint64 count = qint64(p.width) * p.height;
    // Null when the block is not wholly in the file: 512 x 512 two-byte values from byte 100 need
    // 524388 bytes.
    const unsigned char* values = file.at(p.byteOffset, count * bytes);
    if (!values) {
        showRefusedFile(path, QStringLiteral("Requested to read past the end of the file: %1 x %2 values from byte "
                                             "%3 need %4 bytes, more than its %5 bytes")
                                  .arg(p.width)
                                  .arg(p.height)
                                  .arg(p.byteOffset)
                                  .arg(qint64(p.byteOffset) + count * bytes)
                                  .arg(file.size()));
        return nullptr;
    }
    // Remembered before the memory check, so a layout refused for memory is offered again. The
    // values follow the member order of RawImportMemory, and last now refers to the new ones.
    gRawImportMemory = {p.fileLength, p.width, p.height, p.byteOffset, p.angle, p.pixelType, p.swapBytes};
    // Pixels are held as floats whatever the file's type: 1024 x 1024 real values take 4194304
    // bytes, complex ones twice that.
    const qint64 storeBytes = count * qint64(sizeof(float)) * (isComplexPixelType(p.pixelType) ? 2 : 1);
    if (const QString problem = memoryProblem(imagePixelsText(p.width, p.height), storeBytes); !problem.isEmpty()) {
        showRefusedFile(path, problem);
        return nullptr;
    }

    try {
        WaitCursor wait;
        // Complex types make a complex image.
        auto image = std::make_unique<TImage>(p.width, p.height, nullptr, p.angle, PixelType(p.pixelType));
        if (!image->store->data)
            throw std::bad_alloc();
        const auto type = PixelType(p.pixelType);
        if (p.swapBytes) {
            // The file is mapped read-only: the values are reversed in a copy.
            std::vector<unsigned char> copy(values, values + count * bytes);
            swapPixelBytes(copy.data(), int(count), type);
            image->setPixelData(copy.data(), type, false);
        } else {
            image->setPixelData(values, type, false);
        }
        // Asked after the last read from the mapping, since the file can lose bytes while they are
        // being copied; the unfinished image is freed on return.
        if (file.shrunk()) {
            showRefusedFile(path, file.shrunkText());
            return nullptr;
        }
        setReadImageFile(*image, path, QFileInfo(path).completeBaseName());
        return image.release();
    } catch (const std::bad_alloc&) {
        showRefusedFile(path, readerMemoryText(imagePixelsText(p.width, p.height), storeBytes));
        return nullptr;
    }
}
