/*
 * Reads a SER series in one pass, started by the constructor: header, dimension records, offset
 * tables, elements, then tags. Each stage needs the one before it, as the byte order decides how
 * numbers are read, the version how wide offsets are, and the tables where elements begin.
 * Failures take two paths: problem_ explains a file without a result or one element left out,
 * while refusal_ stops the whole series. The spoken_ flag tells the constructor that the user
 * needs no further message. Running totals in the members limit what all elements together may ask
 * for.
 */
#include "model/imagefiles/ser_reader.h"

#include "core/log.h"
#include "core/system_memory.h"
#include "core/task_progress.h"
#include "core/user_interaction.h"
#include "model/imagefiles/emi_metadata.h"
#include "model/imagefiles/reader_messages.h"
#include "core/wait_cursor.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/image/stack_limits.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr std::uint32_t kSpectra = 0x4120;
constexpr std::uint32_t kImages = 0x4122;
constexpr std::uint32_t kTimeTags = 0x4152;
constexpr std::uint32_t kTimePositionTags = 0x4142;
// Bounds both sides of an element, so their product stays within 32 bits and its byte counts far
// within 64.
constexpr int kMaxSide = 32767;
// No microscope image has pixels over 1 mm across: a larger step in a
// series without an EMI file is a diffraction pattern's, in 1/m.
constexpr double kLongestImageStep = 1e-3;

void logLine(const QString& text)
{
    logText(text.toUtf8().constData());
}

} // namespace

// Maps the file's own type codes, whose order differs from a plain signed-then-unsigned listing: 2
// is unsigned 16-bit and 5 is signed 16-bit. The result also sets how many bytes per value
// readElement checks for and reads.
PixelType TSerReader::pixelTypeOf(int dataType)
{
    switch (dataType) {
    case 1: return kPixelUInt8;
    case 2: return kPixelUInt16;
    case 3: return kPixelUInt32;
    case 4: return kPixelInt8;
    case 5: return kPixelInt16;
    case 6: return kPixelInt32;
    case 7: return kPixelFloat;
    case 8: return kPixelDouble;
    case 9: return kPixelComplexFloat;
    case 10: return kPixelComplexDouble;
    default: return kPixelFloat;
    }
}

// Does all the work, leaving result and stack for the caller. When read() ends without a result
// and without having spoken, the reason in problem_ is shown here, so read() can simply return on
// a failure. An allocation failure inside read() also ends here.
TSerReader::TSerReader(const QString& path) : path_(path), baseName_(QFileInfo(path).completeBaseName())
{
    if (!file_.open(path)) {
        showUnableToOpenFile(path, file_.errorText());
        return;
    }
    try {
        read();
        if (!result && !spoken_)
            showRefusedFile(path, problem_.isEmpty() ? QStringLiteral("it holds no element Quarvex can read")
                                                     : problem_);
    } catch (const std::bad_alloc&) {
        // Out of memory part way: the elements read so far stay.
        if (stack)
            result = stack->imageAt(0);
        QString text = readerMemoryText(QStringLiteral("its element %1").arg(elementsRead_ + 1));
        if (result)
            text += QStringLiteral(" Quarvex opened the %1 before it.")
                        .arg(elementsRead_ == 1 ? QStringLiteral("element") : QStringLiteral("%1 elements").arg(elementsRead_));
        showRefusedFile(path, text);
    }
    file_.close();
}

// Both the header fields and swapped pixel data pass through here. The range is checked as a whole
// before anything is copied, so there are no partial reads. With a width of 2 and swap set, the
// bytes 01 02 03 04 arrive as 02 01 04 03.
bool TSerReader::readValues(int width, void* destination, qint64 count)
{
    const unsigned char* src = width > 0 && count >= 0 ? file_.take(qint64(width) * count) : nullptr;
    if (!src) {
        logText("Error: Trying to read past the end of the file\n");
        return false;
    }
    auto* out = static_cast<unsigned char*>(destination);
    std::memcpy(out, src, std::size_t(width) * std::size_t(count));
    if (swap)
        for (qint64 i = 0; i < count; ++i)
            std::reverse(out + i * width, out + (i + 1) * width);
    return true;
}

bool TSerReader::readOffset(qint64& out)
{
    if (wideOffsets_) {
        std::int64_t v = 0;
        if (!readValue(v))
            return false;
        out = v;
        return true;
    }
    // Read as unsigned, so an offset past 2 GB stays positive: 0x80000000 becomes 2147483648. A
    // 64-bit offset can come out negative, and the comparisons with the header end in read()
    // refuse it for the tables and the elements.
    std::uint32_t v = 0;
    if (!readValue(v))
        return false;
    out = v;
    return true;
}

// Walks the file from header to tags and collects the elements. An early return leaves its reason
// in problem_, or sets spoken_ when the user has been told or has cancelled. Allocation failures
// pass through to the constructor.
void TSerReader::read()
{
    std::uint16_t byteOrder = 0, seriesId = 0, version = 0;
    std::uint32_t dataTypeId = 0, tagTypeId = 0, total = 0, valid = 0, dimensions = 0;
    qint64 offsetArrayOffset = 0;
    // Set ahead of the reads, so that a plain return from any failed header read already carries
    // its reason. It stands until the offset tables have been read.
    problem_ = file_.size() == 0 ? emptyFileText()
                                 : QStringLiteral("the file is too short to be a SER file");
    // Read without swapping, as the order is not known yet. Both marks consist of two equal bytes,
    // so they compare the same on either kind of host.
    if (!file_.readValue(byteOrder))
        return;
    // A SER file begins with its byte order, "II" or "MM"; a file of
    // another kind would otherwise run its header's counts off its end and
    // be called short.
    if (byteOrder != 0x4949 && byteOrder != 0x4D4D) {
        const auto* first = reinterpret_cast<const unsigned char*>(&byteOrder);
        problem_ = QString::asprintf("it is not a SER file: it begins with the bytes 0x%02X 0x%02X, where a SER "
                                     "file gives its byte order, \"II\" or \"MM\"",
                                     first[0], first[1]);
        return;
    }
    // True when the file's order is not the host's: "MM" on a little-endian machine swaps, "II"
    // does not.
    swap = byteOrder != (hostIsLittleEndian() ? 0x4949 : 0x4D4D);
    if (!readValue(seriesId) || !readValue(version))
        return;
    // Must be known before the first readOffset, which takes 4 bytes for version 0x0210 and 8 for
    // 0x0220.
    wideOffsets_ = version >= 0x0220;
    // The chain follows the order of the fields in the file; moving a term would read a field from
    // the wrong place.
    if (!readValue(dataTypeId) || !readValue(tagTypeId) || !readValue(total) || !readValue(valid) ||
        !readOffset(offsetArrayOffset) || !readValue(dimensions))
        return;
    // The offset tables have total entries and are indexed up to valid, so a larger valid would
    // run past them: total 4 with valid 9 reads 4 elements.
    valid = std::min(valid, total);

    // Dimension records: of the first, whether the series runs over
    // positions (more than one, with a unit) rather than being a plain
    // series of images; the rest is not used.
    bool scanSeries = false;
    // The records vary in length, as each holds two texts preceded by their lengths. All are
    // walked, even though just the first is used, because the end of the last one is the end of
    // the header. A negative length skips nothing, and a count too large for the file ends at the
    // first failed read.
    for (std::uint32_t i = 0; i < dimensions; ++i) {
        std::int32_t size = 0, element = 0, length = 0;
        double offset = 0, delta = 0;
        if (!readValue(size) || !readValue(offset) || !readValue(delta) || !readValue(element) ||
            !readValue(length) || !file_.skip(std::max(length, 0)) || !readValue(length) ||
            !file_.skip(std::max(length, 0))) {
            logText("Error: Trying to read past the end of the file\n");
            return;
        }
        // Here length is that of the second text, the unit, as the second read has replaced the
        // first.
        if (i == 0)
            scanSeries = size > 1 && length > 0;
    }
    if (dataTypeId == kImages)
        chooseStepUnit(scanSeries);

    // The two offset arrays lie where the header says (writers may leave
    // room before them), after the header, and wholly in the file, before
    // they are made.
    const qint64 headerEnd = file_.position();
    const int offsetBytes = wideOffsets_ ? 8 : 4;
    // The data offsets and the tag offsets lie back to back. The product is taken in 64 bits: 1000
    // elements with 4-byte offsets give 8000 bytes.
    const qint64 tableBytes = 2 * qint64(total) * offsetBytes;
    if (offsetArrayOffset < headerEnd) {
        problem_ = QStringLiteral("its offset tables (at byte %1) would overlap its header, which ends at byte %2")
                       .arg(offsetArrayOffset)
                       .arg(headerEnd);
        return;
    }
    // This also bounds total by the file's length, so a damaged count cannot make the two vectors
    // below huge.
    if (!file_.contains(offsetArrayOffset, tableBytes) || !file_.seek(offsetArrayOffset)) {
        problem_ = QStringLiteral("its offset tables run past the end of the file");
        logText("Error: Trying to read past the end of the file\n");
        return;
    }
    std::vector<qint64> dataOffsets(total), tagOffsets(total);
    for (qint64& o : dataOffsets)
        readOffset(o);
    for (qint64& o : tagOffsets)
        readOffset(o);
    // Drops the text about a short file, which no longer applies. If nothing replaces it, for
    // example when valid is 0, the constructor says that the file holds no readable element.
    problem_.clear();
    if (dataTypeId != kSpectra && dataTypeId != kImages)
        problem_ = QStringLiteral("its data type 0x%1 is neither spectra nor images").arg(dataTypeId, 0, 16);
    // Elements lie outside the header and the offset tables: an offset into
    // them marks a damaged file, and reading on would only log garbage.
    for (std::uint32_t i = 0; i < valid; ++i) {
        if (dataOffsets[i] < headerEnd ||
            (dataOffsets[i] >= offsetArrayOffset && dataOffsets[i] < offsetArrayOffset + tableBytes)) {
            problem_ = QStringLiteral("its element offsets point into its own header");
            return;
        }
    }

    if (dataTypeId == kSpectra || dataTypeId == kImages) {
        const bool several = valid > 1;
        if (several && valid > std::uint32_t(kMaxStackImages)) {
            showUnableToOpenFile(QStringLiteral("The file %1 holds %2 elements; Quarvex opens series of at most %3.")
                                     .arg(QDir::toNativeSeparators(path_))
                                     .arg(valid)
                                     .arg(kMaxStackImages));
            spoken_ = true;
            return;
        }
        TaskProgress progress(QStringLiteral("Reading %1").arg(QFileInfo(path_).fileName()), valid);
        // Measured once, because storeBytes_ adds up from the first element: measuring again later
        // would count the images already made twice.
        memoryFree_ = availableMemory();
        bool cancelled = false;
        QString firstLeftOut; // why the first element left out was
        // A reason in problem_ costs one element and the loop goes on; a reason in refusal_ ends
        // it.
        for (std::uint32_t i = 0; i < valid && refusal_.isEmpty() && !cancelled; ++i) {
            cancelled = !progress.advance(i);
            if (cancelled)
                break;
            if (!file_.seek(dataOffsets[i])) {
                problem_ = outsideTheFile(QStringLiteral("its element %1").arg(i + 1), dataOffsets[i], -1,
                                          file_.size());
                logText("Error: Trying to read past the end of the file\n");
            } else if (readElement(dataTypeId, several, i + 1)) {
                ++elementsRead_;
                continue;
            }
            // The first reason is kept apart, since later elements overwrite problem_.
            if (firstLeftOut.isEmpty())
                firstLeftOut = problem_;
        }
        // A refused or cancelled file opens nothing.
        if (!refusal_.isEmpty() || cancelled) {
            spoken_ = true;
            // For a series, result is not yet set to the stack's first image here, so that image
            // is not deleted twice.
            delete stack;
            stack = nullptr;
            delete result;
            result = nullptr;
            if (!refusal_.isEmpty())
                showUnableToOpenFile(refusal_);
            return;
        }
        // readElement makes the stack only after an element has passed its checks, and then either
        // adds the image or throws, so a stack found here has a first image.
        if (stack)
            result = stack->imageAt(0);
        // Checked after result is set, so it covers single images and stacks: with 3 of 5 elements
        // read, the 3 stay open and the message gives the first failure.
        if (result && elementsRead_ < qint64(valid)) {
            // Some opened: the file is still damaged, and the user is told so.
            spoken_ = true;
            showRefusedFile(path_, QStringLiteral("Quarvex opened %1 of its %2 elements: %3")
                                       .arg(QString::number(elementsRead_), QString::number(valid), firstLeftOut));
        } else if (!result && !firstLeftOut.isEmpty()) {
            // Nothing opened, so the reason goes to the constructor, which shows it.
            problem_ = firstLeftOut;
        }
    }

    // A tag that cannot be reached is logged and passed over; the images already read are not
    // affected.
    if (tagTypeId == kTimeTags || tagTypeId == kTimePositionTags) {
        for (std::uint32_t i = 0; i < valid; ++i) {
            std::uint16_t type = 0;
            std::uint32_t time = 0;
            double position[2];
            if (!file_.seek(tagOffsets[i])) {
                logText("Error: Trying to read past the end of the file\n");
                continue;
            }
            if (readValue(type) && readValue(time) && tagTypeId == kTimePositionTags)
                readValues(8, position, 2);
        }
    } else {
        logLine(QString::asprintf("Unknown time tag type %d in %s\n", int(tagTypeId), baseName_.toUtf8().constData()));
    }
    logLine(QString::asprintf("Total elements read: %d in %s\n", int(elementsRead_), baseName_.toUtf8().constData()));
}

// Runs once, before the first element. Without a readable EMI file, reciprocal_ stays Unknown and
// readElement decides from the first image's steps. The path is kept for the log line that names
// the EMI file.
void TSerReader::chooseStepUnit(bool scanSeries)
{
    emiPath_ = emiFileOfSeries(path_);
    if (emiPath_.isEmpty())
        return;
    const EmiAcquisition acquisition = readEmiAcquisition(emiPath_);
    if (acquisition.read)
        reciprocal_ = emiMeansReciprocal(acquisition, scanSeries) ? Reciprocal::ByEmi : Reciprocal::No;
}

// Checks run from cheap to costly: the element's header, its size, its bytes in the file, the
// total of all elements, then memory. The image is made after all of them. A false return with
// refusal_ set condemns the whole file, otherwise just this element is left out. A failed
// allocation throws to the constructor.
bool TSerReader::readElement(std::uint32_t dataTypeId, bool several, qint64 index)
{
    double offsetX = 0, deltaX = 0, offsetY = 0, deltaY = 0;
    // A spectrum gives no height, so sizeY starts at 1 and the checks and counts below serve both
    // kinds.
    std::int32_t elementX = 0, elementY = 0, sizeX = 0, sizeY = 1;
    std::int16_t dataType = 0;
    const bool spectrum = dataTypeId == kSpectra;
    const qint64 start = file_.position();
    const QString element = QStringLiteral("its element %1").arg(index);
    // Used for the message alone: 26 bytes for a spectrum, 50 for an image.
    const qint64 headerBytes = spectrum ? 8 + 8 + 4 + 2 + 4 : 2 * (8 + 8 + 4) + 2 + 4 + 4;
    if (spectrum) {
        if (!readValue(offsetX) || !readValue(deltaX) || !readValue(elementX) || !readValue(dataType) ||
            !readValue(sizeX)) {
            problem_ = outsideTheFile(element, start, headerBytes, file_.size());
            return false;
        }
    } else if (!readValue(offsetX) || !readValue(deltaX) || !readValue(elementX) || !readValue(offsetY) ||
               !readValue(deltaY) || !readValue(elementY) || !readValue(dataType) || !readValue(sizeX) ||
               !readValue(sizeY)) {
        problem_ = outsideTheFile(element, start, headerBytes, file_.size());
        return false;
    }
    if (sizeX < 1 || sizeY < 1 || sizeX > kMaxSide || sizeY > kMaxSide) {
        problem_ = QStringLiteral("%1 gives the size %2 x %3, which Quarvex cannot read")
                       .arg(element, QString::number(sizeX), QString::number(sizeY));
        logLine(QString::asprintf("Error: Element size %d x %d is not readable in %s\n", int(sizeX), int(sizeY),
                                  baseName_.toUtf8().constData()));
        return false;
    }
    const PixelType type = pixelTypeOf(dataType);
    const int width = pixelTypeBytes(type);
    const qint64 count = qint64(sizeX) * sizeY;
    // The values must all be there before the image is made.
    if (!file_.contains(file_.position(), count * width)) {
        // The cursor stands after the element's header, so this is header plus values: a 64 x 64
        // image of two-byte values gives 50 + 8192 = 8242 bytes.
        problem_ = outsideTheFile(element, start, file_.position() - start + count * width, file_.size());
        logText("Error: Trying to read past the end of the file\n");
        return false;
    }
    // Every element holds values of its own, so all of them together fit in
    // the file; offsets that point many times at one element would otherwise
    // make a small file ask for any amount of memory.
    valueBytes_ += count * width;
    if (valueBytes_ > file_.size()) {
        refusal_ = QStringLiteral("The file %1 is damaged: its elements ask for more values than the file holds "
                                  "(%2 bytes).")
                       .arg(QDir::toNativeSeparators(path_))
                       .arg(file_.size());
        return false;
    }
    // The images hold floats (pairs when complex), all of them at once.
    storeBytes_ += count * qint64(sizeof(float)) * (isComplexPixelType(type) ? 2 : 1);
    // The first arg fills %1, and the two calls below then fill %2 and %3: at index 3 the text
    // becomes "its first 3 elements of 512 x 512 values".
    const QString held = several && index > 1
                             ? QStringLiteral("its first %1 elements of %2 x %3 values").arg(index)
                             : QStringLiteral("its %1 of %2 x %3 values")
                                   .arg(several ? QStringLiteral("first element") : QStringLiteral("element"));
    if (const QString problem = memoryProblem(held.arg(sizeX).arg(sizeY), storeBytes_, memoryFree_);
        !problem.isEmpty()) {
        refusal_ = QDir::toNativeSeparators(path_) + QStringLiteral(": ") + problem;
        return false;
    }

    WaitCursor wait;
    // Owns the image until it is handed over, so an exception on the way frees it.
    std::unique_ptr<TImage> own;
    TImage* image = nullptr;
    if (several) {
        // Made at the first element that passes the checks, so a series with none leaves stack
        // null.
        if (!stack) {
            stack = new TImageStack();
            stack->name = baseName_;
        }
        auto* member = new TStackImage(stack, sizeX, sizeY, type);
        own.reset(member);
        image = member;
    } else {
        own = std::make_unique<TImage>(sizeX, sizeY, nullptr, 90.0f, type);
        image = own.get();
    }
    // Turned into the exception that the constructor already handles, so both kinds of allocation
    // failure give the same message.
    if (!image->store || !image->store->data)
        throw std::bad_alloc();
    const unsigned char* values = file_.at(file_.position(), count * width);
    if (swap) {
        std::vector<unsigned char> copy(count * width);
        readValues(width, copy.data(), count);
        image->setPixelData(copy.data(), type, false);
    } else {
        // Moves the cursor past the values, as readValues does in the other branch.
        file_.skip(count * width);
        image->setPixelData(values, type, false);
    }
    if (!spectrum) {
        // The file stores the bottom row first: its first row is shown at
        // the bottom, so that the image keeps its handedness.
        const float angle = image->angle;
        image->flipRows();
        image->angle = angle;
    }
    image->setFilePath(path_);
    if (spectrum) {
        // offsetX is the energy at channel elementX, so this steps back to channel 0: offset 200,
        // channel 100 and delta 0.5 give 150.
        image->xOrigin = float(offsetX - elementX * deltaX);
        image->pixelSizeX = float(deltaX);
        image->calibratedWidth = float(sizeX * deltaX);
        image->setUnits(kUnitElectronVolts);
    } else {
        // Deltas are metres, or 1/m for a diffraction pattern; a delta of 0
        // (no calibration) is taken as 1 m.
        if (reciprocal_ == Reciprocal::Unknown) // no EMI decided
            reciprocal_ = std::max(std::abs(deltaX), std::abs(deltaY)) > kLongestImageStep ? Reciprocal::BySize
                                                                                          : Reciprocal::No;
        const bool perMetre = reciprocal_ != Reciprocal::No;
        // The flag limits this line to one per series, however many images follow.
        if (perMetre && !reciprocalLogged_) {
            reciprocalLogged_ = true;
            logLine(reciprocal_ == Reciprocal::ByEmi
                        ? QStringLiteral("%1: its steps are read in 1/m, as %2 describes a diffraction pattern\n")
                              .arg(baseName_, QFileInfo(emiPath_).fileName())
                        : QStringLiteral("%1: its steps are read in 1/m, as no image has pixels of %2 m\n")
                              .arg(baseName_, QString::number(std::max(std::abs(deltaX), std::abs(deltaY)), 'g', 6)));
        }
        if (deltaX == 0)
            deltaX = 1;
        if (deltaY == 0)
            deltaY = 1;
        // A step of 2e-10 m becomes 0.2 nm, and one of 5e7 1/m becomes 0.05 1/nm.
        const double toUnit = perMetre ? 1e-9 : 1e9; // 1/m to 1/nm, m to nm
        image->pixelSizeX = float(deltaX * toUnit);
        image->pixelSizeY = float(deltaY * toUnit);
        // Uses the converted step, so the extent is in the image's unit: 1024 pixels of 0.2 nm
        // give 204.8 nm.
        image->calibratedWidth = float(sizeX) * image->pixelSizeX;
        image->calibratedHeight = float(sizeY) * image->pixelSizeY;
        image->setUnits(perMetre ? kUnitReciprocalNanometre : kUnitNanometre);
    }
    const QByteArray info = imageInfoName(baseName_, int(sizeX), int(sizeY));
    image->setName(info.constData());
    if (several) {
        // The stack takes the image over here. The name is set again afterwards, so it holds
        // whatever joining the stack did to it.
        stack->addImage(static_cast<TStackImage*>(own.release()));
        image->setName(info.constData());
    } else {
        result = own.release();
    }
    return true;
}
