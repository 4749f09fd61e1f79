#include "model/imagefiles/mrc_reader.h"

#include "core/log.h"
#include "core/bounded_reader.h"
#include "core/system_memory.h"
#include "core/user_files.h"
#include "core/wait_cursor.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/image/stack_limits.h"
#include "model/imagefiles/reader_messages.h"
#include "model/imagefiles/reader_questions.h"

#include <QDir>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

// One section: the image itself, calibrated from the cell in angstroms
// (or in pixels when the cell gives no calibration).
TImage* readSingleSection(const BoundedReader& file, const MrcHeader& h, const QString& path)
{
    const int mode = h.mode();
    const bool complex = mode == 3 || mode == 4;
    int n[3];
    float voxel[3];
    h.sizesXYZ(n);
    const bool calibrated = h.calibratedVoxelSizes(voxel);
    WaitCursor wait;
    auto image = std::make_unique<TImage>(n[0], n[1], nullptr, 90.0f, complex ? kPixelComplexFloat : kPixelFloat);
    TArray2D& store = *image->store;
    // The header was checked against the file: the values lie in it.
    if (!store.data || !h.readSections(file, 0, 1, store.data))
        return nullptr;
    store.resetStatistics();
    image->computeStatistics();
    image->pixelSizeX = voxel[0];
    image->pixelSizeY = voxel[1];
    image->calibratedWidth = float(n[0]) * voxel[0];
    image->calibratedHeight = float(n[1]) * voxel[1];
    // A cell of 0 calibrates nothing: pixels, not 0 A.
    image->setUnits(calibrated ? kUnitAngstrom : kUnitPixels);
    image->mapPlacement = h.placement();
    image->sourceMrcHeader = h.bytes();
    image->sourceMrcExtendedHeader = MrcExtendedHeader::of(h, file);
    image->setFilePath(path);
    return image.release();
}

// Bytes that follow the data the header describes: a header whose extended
// header length (NSYMBT) is too small places every value early, so the user
// is told although the image opens as its header describes.
QString bytesBeyondTheDataText(const MrcHeader& h, qint64 fileSize)
{
    const qint64 extra = fileSize - h.dataOffset() - h.dataBytes();
    if (extra <= 0)
        return QString();
    return QStringLiteral("it holds %1 %2 more than its header and data account for (%3 bytes of header, %4 of "
                          "extended header and %5 of data), so the image may be misplaced. Quarvex opened it as its "
                          "header describes.")
        .arg(extra)
        .arg(extra == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"))
        .arg(MrcHeader::kBytes)
        .arg(h.nsymbt())
        .arg(h.dataBytes());
}

// Cell lengths below 0 (or no number) are no lengths: they calibrate
// nothing, and the user is told so rather than shown pixels without a
// word. A cell of 0 is how files say they have no calibration. The length
// Z of a single section is not used.
QString cellNotLengthsText(const MrcHeader& h, int sections)
{
    const struct {
        const char* name;
        int offset;
    } axes[] = {{"X", MrcHeader::kCellX}, {"Y", MrcHeader::kCellY}, {"Z", MrcHeader::kCellZ}};
    QStringList given;
    for (const auto& axis : axes) {
        const float v = h.floatAt(axis.offset);
        if ((std::isfinite(v) && v >= 0.0f) || (axis.offset == MrcHeader::kCellZ && sections <= 1))
            continue;
        given << QStringLiteral("%1 = %2 \u00C5").arg(QLatin1String(axis.name), QString::number(double(v), 'g', 6));
    }
    if (given.isEmpty())
        return QString();
    if (given.size() == 1)
        return QStringLiteral("its cell gives the length %1, which is no length: Quarvex takes no calibration from it.")
            .arg(given.first());
    const QString last = given.takeLast();
    return QStringLiteral("its cell gives the lengths %1 and %2, which are no lengths: Quarvex takes no calibration "
                          "from them.")
        .arg(given.join(QStringLiteral(", ")), last);
}

// What the user is told of a file that opened: each note on a line of its
// own, in one message.
void tellNotes(const QString& path, const QStringList& notes)
{
    QStringList said = notes;
    said.removeAll(QString());
    if (!said.isEmpty())
        showRefusedFile(path, said.join(QLatin1Char('\n')));
}

} // namespace

TImage* readMrcFile(const QString& path)
{
    BoundedReader file;
    if (!file.open(path)) {
        showUnableToOpenFile(path, file.errorText());
        return nullptr;
    }
    MrcHeader h;
    if (!h.read(file)) { // short, senseless, or no sections
        showRefusedFile(path, h.problem);
        return nullptr;
    }
    int n[3];
    h.sizesXYZ(n);
    // Every way of opening holds all sections as floats (pairs when complex).
    const qint64 voxels = qint64(n[0]) * n[1] * n[2];
    const bool complex = h.mode() == 3 || h.mode() == 4;
    const qint64 valueBytes = voxels * qint64(sizeof(float)) * (complex ? 2 : 1);
    if (const QString problem = memoryProblem(imagePixelsText(n[0], n[1], n[2]), valueBytes); !problem.isEmpty()) {
        showRefusedFile(path, problem);
        return nullptr;
    }
    const qint64 fileSize = file.size();
    // What is being built, for the refusal when memory runs out.
    QString building = imagePixelsText(n[0], n[1], n[2]);
    try {
        if (n[2] == 1) {
            TImage* image = readSingleSection(file, h, path);
            if (image)
                tellNotes(path, {cellNotLengthsText(h, 1), bytesBeyondTheDataText(h, fileSize)});
            return image;
        }
        file.close();

        ReaderQuestions* questions = readerQuestions();
        const std::optional<bool> answer = questions ? questions->askMrcOpensAsStack() : std::nullopt;
        if (!answer)
            return nullptr;
        const bool asStack = *answer;
        // A stack counts its images in 16 bits, a volume its voxels in 32.
        if (asStack && h.nz() > kMaxStackImages) {
            showMessage(QStringLiteral("The file %1 holds %2 sections; a stack holds at most %3. Open it as a "
                                       "volume.")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(h.nz())
                            .arg(kMaxStackImages));
            return nullptr;
        }
        if (!asStack && voxels > std::numeric_limits<std::int32_t>::max()) {
            showMessage(QStringLiteral("The file %1 holds %2 voxels, more than a volume can hold (%3).")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(voxels)
                            .arg(std::numeric_limits<std::int32_t>::max()));
            return nullptr;
        }
        // The file is read again from its name: it may have been shortened
        // or replaced while the question was up. A stack or volume that
        // reads nothing was cancelled, or met a file that no longer holds
        // what its header gives, which is said as a fresh open says it.
        const auto saidWhyEmpty = [&path] {
            MrcHeader now;
            BoundedReader again;
            if (!again.open(path))
                showUnableToOpenFile(path, again.errorText());
            else if (!now.read(again))
                showRefusedFile(path, now.problem);
            return nullptr;
        };
        TImage* image = nullptr;
        if (asStack) {
            auto stack = std::make_unique<TImageStack>(path);
            image = stack->imageAt(0);
            if (!image)
                return saidWhyEmpty();
            stack.release(); // reached through its first image from now on
        } else {
            building = QStringLiteral("its volume of %1 x %2 x %3 voxels").arg(n[0]).arg(n[1]).arg(n[2]);
            auto volume = std::make_unique<TImage3D>(path);
            image = volume->sectionImage;
            if (!image)
                return saidWhyEmpty();
            volume.release(); // reached through its section image
        }
        // A later plain save writes the whole stack or volume as MRC again.
        image->fileType = kImageFileMrc;
        tellNotes(path, {cellNotLengthsText(h, n[2]), bytesBeyondTheDataText(h, fileSize)});
        return image;
    } catch (const std::bad_alloc&) {
        showRefusedFile(path, readerMemoryText(building, valueBytes));
        return nullptr;
    }
}
