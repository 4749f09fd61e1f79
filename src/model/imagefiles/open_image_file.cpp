#include "model/imagefiles/open_image_file.h"

#include "core/bounded_reader.h"
#include "core/file_kind.h"
#include "core/log.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "model/imagefiles/reader_messages.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/dm3_reader.h"
#include "model/imagefiles/dm_scan.h"
#include "model/imagefiles/ebn_reader.h"
#include "model/imagefiles/emi_metadata.h"
#include "model/imagefiles/hdf_data_sets.h"
#include "model/imagefiles/mrc_reader.h"
#include "model/imagefiles/raw_image_reader.h"
#include "model/imagefiles/ser_reader.h"
#include "model/imagefiles/tiff_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cstring>

namespace {

// A .dm4 file is refused for what its header shows it to be; one that is a
// DM3 file under that name is read.
TImage* readDm4(const QString& path);

// What an image read from a damaged file holds, for the message that says
// what was kept: its size (every axis, and the images of a stack) and its
// calibration as opened, e.g. "a stack of 66 images of 64 x 65 pixels of
// 0.2 nm", "an image of 12 x 8 pixels of 1 nm by 0.2 nm", "a spectrum of
// 2048 channels of 0.1 eV from 240 eV".
QString imageSummary(const TImage& image)
{
    const auto number = [](double v) { return QString::number(v, 'g', 6); };
    // A size with its unit; a unit the program has no name for is said so.
    const auto length = [&](double size, const char* unit) {
        return std::strcmp(unit, unitTextX(kUnitPixels)) == 0 ? number(size) + QStringLiteral(" (no unit)")
                                                                : number(size) + ' ' + shownUnitText(unit);
    };
    const bool noUnit = std::strcmp(image.unitX, unitTextX(kUnitPixels)) == 0;
    const auto* member = dynamic_cast<const TStackImage*>(&image);
    const TImageStack* stack = member ? member->stack : nullptr;
    if (!stack && image.height <= 1) {
        const QString what = QStringLiteral("a spectrum of %1 channels").arg(image.width);
        if (noUnit && image.pixelSizeX == 1.0f && image.xOrigin == 0.0f)
            return what + QStringLiteral(" without a calibration");
        QString text = what + QStringLiteral(" of ") + length(image.pixelSizeX, image.unitX);
        if (image.xOrigin != 0.0f)
            text += QStringLiteral(" from ") + length(image.xOrigin, image.unitX);
        return text;
    }
    QString what = stack ? QStringLiteral("a stack of %1 images of %2 x %3 pixels")
                               .arg(stack->imageCount())
                               .arg(image.width)
                               .arg(image.height)
                         : QStringLiteral("an image of %1 x %2 pixels").arg(image.width).arg(image.height);
    const bool noUnitY = std::strcmp(image.unitY, unitTextY(kUnitPixels)) == 0;
    if (noUnit && noUnitY && image.pixelSizeX == 1.0f && image.pixelSizeY == 1.0f)
        return what + QStringLiteral(" without a calibration");
    const QString x = length(image.pixelSizeX, image.unitX), y = length(image.pixelSizeY, image.unitY);
    what += QStringLiteral(" of ") + (x == y ? x : x + QStringLiteral(" by ") + y);
    if (stack && (stack->step != 1.0f || std::strcmp(stack->unitZ, unitTextX(kUnitPixels)) != 0))
        what += QStringLiteral(", ") + length(stack->step, stack->unitZ) + QStringLiteral(" apart");
    return what;
}

// The tag reader, then the byte scan; when neither builds an image and
// neither has said why, one message names the file and the reason. A fault
// in the tag tree is reported in one message with the file, where the fault
// lies and what was opened all the same.
TImage* readDm3(const QString& path)
{
    QString problem, damage;
    std::uint32_t version = 0;
    TImage* image = nullptr;
    bool reported = false, treeRead = false, partial = false, cancelled = false;
    {
        TDM3Reader reader(path);
        image = reader.result;
        version = reader.fileVersion;
        problem = reader.problem;
        damage = reader.damage;
        reported = reader.reported;
        treeRead = reader.treeRead;
        partial = reader.partial;
        cancelled = reader.cancelled;
    }
    if (cancelled) // the user stopped the read: nothing opens, nothing to say
        return nullptr;
    // The scan is for trees the tag reader could not walk far enough; it
    // reads DM3's 4-byte counts and would misread a DM4 file.
    bool scanned = false;
    if (!image && !treeRead && !reported && version != 4) {
        bool scanReported = false;
        image = scanDmFile(path, &scanReported);
        scanned = image != nullptr;
        reported = reported || scanReported;
    }
    if (!damage.isEmpty()) {
        QString outcome;
        if (!image)
            outcome = QStringLiteral("Quarvex could not read an image from it.");
        else if (treeRead)
            outcome = QStringLiteral("Quarvex read the rest of the tag tree and opens what it describes: %1.")
                          .arg(imageSummary(*image));
        else if (partial)
            outcome = QStringLiteral("Quarvex read the tags before it and opens what they describe: %1.")
                          .arg(imageSummary(*image));
        else if (scanned) {
            const QString found = imageSummary(*image);
            outcome = QStringLiteral("Quarvex could not read the tag tree past it and opens what a search of the "
                                     "file for the image's tags found: %1.")
                          .arg(found);
            if (!found.endsWith(QStringLiteral("without a calibration")))
                outcome += QStringLiteral(" Such a search reads the first axis's scale alone, for every axis, "
                                          "and no origin.");
        }
        showRefusedFile(path, damage + QStringLiteral(".\n") + outcome);
    } else if (!image && !reported) {
        showRefusedFile(path, problem.isEmpty() ? QStringLiteral("it holds no image Quarvex can read") : problem);
    }
    return image;
}

TImage* readDm4(const QString& path)
{
    BoundedReader file;
    if (!file.open(path)) {
        showUnableToOpenFile(path, file.errorText());
        return nullptr;
    }
    // The header's first word, big-endian, is the format's version.
    const unsigned char* head = file.at(0, 4);
    const std::uint32_t version = head ? std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 |
                                             std::uint32_t(head[2]) << 8 | head[3]
                                       : 0;
    if (version == 3) {
        file.close();
        return readDm3(path);
    }
    if (version == 4)
        showRefusedFile(path, QStringLiteral("it is a DM4 file, which Quarvex does not read"));
    else if (file.size() == 0)
        showRefusedFile(path, emptyFileText());
    else if (!head)
        showRefusedFile(path, QStringLiteral("it is %1 bytes long, too short to be a DM3 or DM4 file").arg(file.size()));
    else
        showRefusedFile(path, QStringLiteral("it does not begin as a DM3 or DM4 file does (its version word is %1)")
                                  .arg(version));
    return nullptr;
}

// An EMI file holds the description of an acquisition, its signals lie in
// the SER files beside it: the message names them, or says none is there.
void refuseEmi(const QString& path)
{
    const QStringList series = seriesFilesOfEmi(path);
    const QString refusal = QStringLiteral("Quarvex does not read EMI files, which describe an acquisition");
    if (series.isEmpty())
        showRefusedFile(path, refusal + QStringLiteral(", and no SER file of it (%1_1.ser, ...) lies beside it.")
                                            .arg(QFileInfo(path).completeBaseName()));
    else
        showRefusedFile(path, refusal + QStringLiteral(": open the SER %1 beside it, which hold%2 its images and "
                                                       "spectra: %3.")
                                            .arg(series.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"),
                                                 series.size() == 1 ? QStringLiteral("s") : QString(),
                                                 series.join(QStringLiteral(", "))));
}

// Raw floats are written back as they were read only when the file held
// nothing but the image's floats in this machine's byte order.
int rawFileType(const QString& path)
{
    const RawImportMemory& m = gRawImportMemory;
    const bool floats = m.pixelType == kPixelFloat || m.pixelType == kPixelComplexFloat;
    const qint64 bytes = qint64(m.width) * m.height * pixelTypeBytes(PixelType(m.pixelType));
    return floats && !m.swapBytes && m.byteOffset == 0 && bytes == QFileInfo(path).size() ? kImageFileRawFloat
                                                                                            : kImageFileNone;
}

// The MRC writer writes the extended header again (while the sections stay
// as they were) but nothing after the data: a file with more is not
// rewritten in place.
int mrcFileType(const QString& path)
{
    BoundedReader file;
    MrcHeader h;
    return file.open(path) && h.read(file) && file.size() == h.dataOffset() + h.dataBytes()
               ? kImageFileMrc
               : kImageFileNone;
}

// What a plain Save may write over the file just read: the file type, or
// kImageFileNone when no writer reproduces it. Applies to every member of a
// stack; the image and its stack start unmodified.
void markAsOpened(TImage& image, const QString& path, int fileType)
{
    // The TIFF writer records no calibration.
    const bool tiff = fileType == kImageFileTiff8 || fileType == kImageFileTiff16 || fileType == kImageFileTiffFloat;
    if (tiff && image.unitCode != kUnitPixels)
        fileType = kImageFileNone;
    auto* member = dynamic_cast<TStackImage*>(&image);
    if (member && member->stack) {
        for (TStackImage* m : member->stack->images()) {
            if (!m->hasFile) { // every member came from the file (their names stay their positions)
                m->filePath = path;
                m->fileInfo = QFileInfo(path);
                m->hasFile = true;
            }
            m->fileType = fileType;
            m->isModified = false;
        }
    }
    image.fileType = fileType;
    image.isModified = false;
}

} // namespace

TImage* openImageFile(const QString& path)
{
    TImage* image = nullptr;
    int fileType = kImageFileNone;
    takeUnreportedShrink();
    switch (fileKindOf(path)) {
    case FileKind::RawImage:
        image = readRawImageFile(path);
        if (image)
            fileType = rawFileType(path);
        break;
    case FileKind::Tiff:
        if (readTiffFile(path, image)) {
            image->setFilePath(path);
            fileType = image->fileType; // the reader knows the kind it read
        }
        break;
    case FileKind::Dm3: image = readDm3(path); break;
    case FileKind::Dm4: image = readDm4(path); break;
    case FileKind::Ebn: image = readEbnFile(path); break;
    case FileKind::Mrc:
        image = readMrcFile(path);
        if (image)
            fileType = mrcFileType(path);
        break;
    case FileKind::Ser: {
        TSerReader reader(path);
        image = reader.result;
        break;
    }
    case FileKind::Emi: refuseEmi(path); break;
    case FileKind::Hdf5: break; // the caller opens it in the inspector
    case FileKind::Unknown:
    case FileKind::NativeStructure:
    case FileKind::XyzStructure:
    case FileKind::CifStructure:
    case FileKind::EmsStructure: showRefusedFile(path, notAnImageFileText(path)); break;
    }
    // A file shortened while it was read gave zeros for what it lost: what
    // was read from it is not shown.
    if (const QString shrink = takeUnreportedShrink(); !shrink.isEmpty()) {
        releaseOpenedImage(image);
        image = nullptr;
        showRefusedFile(path, shrink);
    }
    if (image)
        markAsOpened(*image, path, fileType);
    QSettings().setValue(kImageOpenFolderKey, QFileInfo(path).absolutePath());
    return image;
}

QString unknownKindText()
{
    return QStringLiteral("its kind is not known by its suffix");
}

QString imageFileKindsText()
{
    return QStringLiteral("TIFF (.tif, .tiff), DM3 (.dm3), MRC (.mrc, .mrcs, .map), SER (.ser), .ebn, raw data "
                          "(.raw, .dat, .wav) and HDF5 (.h5, .hdf, .hdf5, .emd)");
}

QString fileSuffixText(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QStringLiteral("it has none") : QStringLiteral(".%1").arg(suffix);
}

QString notAnImageFileText(const QString& path)
{
    // A structure file is no unknown kind: it is said what it is, and where
    // it opens.
    const FileKind kind = fileKindOf(path);
    const bool textDat = kind == FileKind::NativeStructure &&
                         QFileInfo(path).suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0;
    QString why;
    if (textDat)
        why = QStringLiteral("it holds text, which Quarvex reads as a crystal structure file (%1) through File > Open")
                  .arg(fileSuffixText(path));
    else if (isStructureFileKind(kind))
        why = QStringLiteral("it is a crystal structure file (%1), which File > Open opens").arg(fileSuffixText(path));
    else
        why = QStringLiteral("%1 (%2)").arg(unknownKindText(), fileSuffixText(path));
    return QStringLiteral("Quarvex does not read it as an image: %1. Quarvex reads images from %2 files.")
        .arg(why, imageFileKindsText());
}

TImage* openImageFileFromDialog()
{
    const QString folder = QSettings().value(kImageOpenFolderKey, QDir::homePath()).toString();
    const std::optional<QString> path = userInteraction().getOpenFileName(
        QStringLiteral("Open Image File"), folder,
        QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.mrcs *.map *.dm3 *.dm4 *.raw *.ser *.emi *.wav "
                       "*.bin);;"
                       "All Files (*)"));
    if (!path || path->isEmpty())
        return nullptr;
    // Checked as every other way of opening a file checks it: a pipe
    // would hold the program in its open until something wrote to it.
    {
        QFile test(*path);
        if (const QString problem = openUserFile(test); !problem.isEmpty()) {
            showUnableToOpenFile(problem);
            return nullptr;
        }
    }
    QSettings().setValue(kImageOpenFolderKey, QFileInfo(*path).absolutePath());
    TImage* image = openImageFile(*path);
    // The HDF5 reader is the inspector, which this caller does not open:
    // say so rather than nothing.
    if (!image && fileKindOf(*path) == FileKind::Hdf5)
        showRefusedFile(*path, QStringLiteral("Quarvex takes images from HDF5 files in its inspector, which File > "
                                              "Open Image opens; a picture is not taken from one here"));
    return image;
}

TImage* takeStandaloneImage(TImage* image)
{
    auto* member = dynamic_cast<TStackImage*>(image);
    auto* section = dynamic_cast<TSectionImage*>(image);
    if ((!member || !member->stack) && (!section || !section->volume))
        return image;
    auto* copy = new TImage(*image, nullptr);
    copy->setFilePath(image->filePath);
    copy->fileType = kImageFileNone; // one section is not the whole file
    copy->isModified = false;
    if (member)
        delete member->stack;
    else
        delete section->volume;
    return copy;
}

void releaseOpenedImage(TImage* image)
{
    if (auto* member = dynamic_cast<TStackImage*>(image); member && member->stack)
        delete member->stack;
    else if (auto* section = dynamic_cast<TSectionImage*>(image); section && section->volume)
        delete section->volume;
    else
        delete image;
}
