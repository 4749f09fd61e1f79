// Saving an image: tab-separated text, raw floats, 8-, 16-bit and float
// TIFF, raw scaled 16-bit integers and MRC, and the raw export of its pixels
// in any PixelType. Every writer checks the opening, each write and the
// closing; a file is replaced only when it was written whole.

#include "model/image/image.h"

#include "core/file_kind.h"
#include "core/numeric.h"
#include "model/image/checked_output.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/image_views.h"
#include "model/image/mrc_header.h"
#include "model/image/replaced_source.h"
#include "model/imagefiles/tiff_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Output = CheckedOutput;

// An image as text, one line per row, whichever command writes it: a real
// pixel as a tab and its value, a complex one as its real and imaginary
// parts each followed by a tab, so that a spreadsheet or a numbers reader
// takes every line as plain numbers. Every value with the digits it needs
// to read back as the same float: six decimals would turn 1e-8 into 0 and
// 5.6e-5 into 0.000056, 0.45 % off.
void writeTextRows(Output& out, const TArray2D& store)
{
    std::string line;
    for (int y = 0; y < store.height; ++y) {
        line.clear();
        const float* p = store.pixelAt(0, y);
        for (int x = 0; x < store.width; ++x) {
            if (!store.isComplex) {
                line += '\t';
                line += shortestNumberText(p[x]);
            } else {
                line += shortestNumberText(p[2 * x]);
                line += '\t';
                line += shortestNumberText(p[2 * x + 1]);
                line += '\t';
            }
        }
        line += '\n';
        if (!out.write(line.data(), static_cast<qint64>(line.size())))
            return;
    }
}

// The store's floats as they are (pairs when complex), row after row.
void writeFloatRows(Output& out, const TArray2D& store)
{
    if (store.data)
        out.write(store.data, static_cast<qint64>(store.floatCount() * sizeof(float)));
}

// Each value of a real store converted to an integer element (truncated,
// held to the element's range).
template <typename Int>
void writeIntegerRows(Output& out, const TArray2D& store)
{
    std::vector<Int> row(static_cast<std::size_t>(store.width));
    for (int y = 0; y < store.height; ++y) {
        const float* p = store.realPixelAt(0, y);
        for (int x = 0; x < store.width; ++x)
            row[x] = saturatingCast<Int>(p[x]);
        if (!out.write(row.data(), static_cast<qint64>(row.size() * sizeof(Int))))
            return;
    }
}

// trunc(value x 6000 / maximum), the value being the real part of a complex
// pixel.
void writeScaledRows(Output& out, TArray2D& store)
{
    const double top = store.maximum();
    const int step = store.isComplex ? 2 : 1;
    std::vector<std::int16_t> row(static_cast<std::size_t>(store.width));
    for (int y = 0; y < store.height; ++y) {
        const float* p = store.pixelAt(0, y);
        for (int x = 0; x < store.width; ++x)
            row[x] = saturatingCast<std::int16_t>(p[x * step] * 6000.0 / top);
        if (!out.write(row.data(), static_cast<qint64>(row.size() * sizeof(std::int16_t))))
            return;
    }
}

void writeColorMap(Output& out, const TPalette* palette)
{
    if (palette && !writeTiffColorMap(out.device(), palette->entries, palette->count))
        out.fail();
}

int tiffKindFor(int fileType, bool complex, bool hasPalette)
{
    switch (fileType) {
    case kImageFileTiff8: return hasPalette ? 3 : 1;
    case kImageFileTiff16: return 2;
    case kImageFileTiffFloat: return complex ? 6 : 5;
    default: return 0;
    }
}

// True for no palette or the plain grey ramp: an 8-bit grey file then says
// all the palette would, and an 8-bit grey file opened and saved stays one.
bool isGreyRamp(const TPalette* palette)
{
    if (!palette)
        return true;
    if (palette->count != 256)
        return false;
    ColorRGB grey[256];
    grayScaleRecords(grey);
    for (int i = 0; i < 256; ++i) {
        const ColorRGB& e = palette->entries[i];
        if (e.red != grey[i].red || e.green != grey[i].green || e.blue != grey[i].blue)
            return false;
    }
    return true;
}

// The format a file type writes, named as the suffix table names it: the
// three TIFF types are all "tif".
int formatOf(int fileType)
{
    switch (fileType) {
    case kImageFileTiff8:
    case kImageFileTiff16:
    case kImageFileTiffFloat: return kImageFileTiffFloat;
    case kImageFileText:
    case kImageFileRawFloat:
    case kImageFileMrc: return fileType;
    default: return kImageFileNone;
    }
}

// True when every value of a real store is a whole number from 0 to top:
// an integer TIFF type then holds the values themselves.
bool holdsCounts(const TArray2D& store, double top)
{
    if (store.isComplex || !store.data)
        return false;
    const float* v = store.data;
    for (std::size_t i = 0, n = store.floatCount(); i < n; ++i)
        if (!(v[i] >= 0.0f && v[i] <= top) || v[i] != std::floor(v[i]))
            return false;
    return true;
}

// The store's floats with a transform in centred order, as it is shown; the
// store is put back in transform order afterwards.
void writeShownFloats(Output& out, TArray2D& store)
{
    const bool centred = store.isWrapped != 0;
    if (centred)
        store.centreOrigin();
    writeFloatRows(out, store);
    if (centred)
        store.wrapOrigin();
}

} // namespace

int imageFileTypeOfSuffix(const QString& path)
{
    // The whole suffix decides, as it does when the file is opened again:
    // a name the opener would not take (x.data, x.tif2) is no format here.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return kImageFileText;
    switch (fileKindOfSuffix(suffix)) {
    case FileKind::RawImage:
        return kImageFileRawFloat;
    case FileKind::Tiff:
        return kImageFileTiffFloat;
    case FileKind::Mrc:
        return kImageFileMrc;
    default:
        return kImageFileNone;
    }
}

namespace {

QString lengthText(float size, const char* unit)
{
    return QString::number(double(size), 'g', 6) + QLatin1Char(' ') + shownUnitText(unit);
}

// Sizes along the axes, "0.02 nm" when they are one, else "0.5 Å by 0.25 Å".
QString sizesText(std::initializer_list<std::pair<float, const char*>> axes)
{
    QStringList texts;
    for (const auto& [size, unit] : axes)
        texts << lengthText(size, unit);
    if (texts.count(texts.front()) == texts.size())
        return texts.front();
    return texts.join(QStringLiteral(" by "));
}

// A stack whose images are some distance, time or energy apart, not merely
// one after another.
bool stackStepIsCalibrated(const TImageStack& stack)
{
    return stack.unitZ[0] != '\0' && std::strcmp(stack.unitZ, unitTextX(kUnitPixels)) != 0;
}

} // namespace

QStringList contentsLeftOut(const TImage& image, int fileType)
{
    const bool raw = fileType == kImageFileText || fileType == kImageFileRawFloat;
    const bool mrc = fileType == kImageFileMrc;
    if (!raw && !mrc && !isTiffFileType(fileType))
        return {};
    const auto* member = dynamic_cast<const TStackImage*>(&image);
    const TImageStack* stack = member ? member->stack : nullptr;
    const auto* section = dynamic_cast<const TSectionImage*>(&image);
    const TImage3D* volume = section ? section->volume : nullptr;

    // A length calibration is kept by MRC alone; a reciprocal or energy one
    // by no file (an MRC cell holds lengths only).
    auto lost = [mrc](const char* unitText, int unitCode) {
        bool reciprocal = false;
        mrcCellLength(1.0f, unitText, unitCode, &reciprocal);
        return reciprocal || (!mrc && mrcCellIsLength(unitText, unitCode));
    };
    QStringList calibration;
    if (volume) {
        if (lost(volume->unitX, volume->unitCode))
            calibration << sizesText({{volume->voxelSize[0], volume->unitX},
                                      {volume->voxelSize[1], volume->unitY},
                                      {volume->voxelSize[2], volume->unitX}}) +
                               QStringLiteral(" per voxel");
    } else {
        // A spectrum or a profile (one row) has one axis: its y unit
        // (counts) is no size of a pixel.
        if (lost(image.unitX, image.unitCode))
            calibration << (image.height == 1 ? lengthText(image.pixelSizeX, image.unitX)
                                              : sizesText({{image.pixelSizeX, image.unitX},
                                                           {image.pixelSizeY, image.unitY}})) +
                               QStringLiteral(" per pixel");
        // The step between the images: MRC keeps a length (its cell) and a
        // STEM series' angles; a step in any other unit (seconds between
        // frames, electronvolts between energy slices) no file keeps.
    }
    QStringList out;
    if (!calibration.isEmpty())
        out << QStringLiteral("the calibration (%1)").arg(calibration.join(QStringLiteral(", ")));
    // Apart from the pixels' calibration, as some files keep the one and not
    // the other.
    if (stack && stackStepIsCalibrated(*stack) &&
        (!mrc || (stack->dataKind != kStemDataKind && !mrcCellIsLength(stack->unitZ, kUnitPixels))))
        out << QStringLiteral("the step between images (%1)").arg(lengthText(stack->step, stack->unitZ));
    // A raw or text file holds the section shown.
    const int others = raw ? (stack ? stack->imageCount() : volume ? volume->nz : 1) - 1 : 0;
    if (others > 0) {
        const QString what = stack ? QStringLiteral("image") : QStringLiteral("section");
        const QString whole = stack ? QStringLiteral("stack") : QStringLiteral("volume");
        out << (others == 1 ? QStringLiteral("the other %1 of the %2").arg(what, whole)
                            : QStringLiteral("the other %1 %2s of the %3").arg(QString::number(others), what, whole));
    }
    return out;
}

bool TImage::canSaveInPlace() const
{
    if (!hasFile || filePath.isEmpty() || formatOf(fileType) == kImageFileNone ||
        imageFileTypeOfSuffix(filePath) != formatOf(fileType))
        return false;
    // TIFF, raw and text files hold no calibration: written over, they would
    // lose one the image has (an edited one, say), so Save asks for a file.
    const bool calibrated = unitCode != kUnitPixels || pixelSizeX != 1.0f || pixelSizeY != 1.0f;
    if (formatOf(fileType) != kImageFileMrc && calibrated)
        return false;
    // Nor does MRC hold a reciprocal calibration: such a file is not written
    // over without the question a new file gets.
    if (!contentsLeftOut(*this, formatOf(fileType)).isEmpty())
        return false;
    // Nor is a file written over that holds more than the image (other
    // pages, OME-XML): Save asks, saying what would be lost.
    if (!replacedSourceLoss(*this, filePath, formatOf(fileType)).isEmpty())
        return false;
    switch (fileType) {
    case kImageFileTiff8: return holdsCounts(*store, 255);
    case kImageFileTiff16: return holdsCounts(*store, 65535);
    default: return true;
    }
}

bool TImage::save()
{
    if (filePath.isEmpty()) {
        fileInfo = QFileInfo(filePath);
        name = fileInfo.completeBaseName();
        hasFile = true;
    }
    if (fileType == kImageFileRawScaled16) {
        isModified = false; // raw scaled 16-bit is written only by saveAs
        return true;
    }
    // Never one format's bytes under another format's name: a file type
    // that does not match the path's suffix writes nothing.
    if (formatOf(fileType) == kImageFileNone || imageFileTypeOfSuffix(filePath) != formatOf(fileType))
        return false;
    if (fileType == kImageFileMrc) {
        if (!saveMrcInPlace())
            return false;
        isModified = false;
        return true;
    }
    // The integer TIFF types of complex data are written from the real view
    // that saveAs makes of a copy.
    if (store->isComplex && (fileType == kImageFileTiff8 || fileType == kImageFileTiff16))
        return saveAs(filePath, fileType, false);

    Output out(filePath);
    if (!out.isOpen())
        return false;
    const int kind = tiffKindFor(fileType, store->isComplex, !isGreyRamp(palette));
    if (kind && !writeTiffHeader(out.device(), kind, width, height))
        return false;

    const bool centred = store->isWrapped != 0;
    if (centred)
        store->centreOrigin();
    switch (fileType) {
    case kImageFileText:
        writeTextRows(out, *store);
        break;
    case kImageFileRawFloat:
    case kImageFileTiffFloat: writeFloatRows(out, *store); break;
    case kImageFileTiff8:
    case kImageFileTiff16: {
        // Counts that fit the type are written as they are; anything else
        // is scaled into it, the image's own pixels with it.
        const int top = fileType == kImageFileTiff8 ? 255 : 65535;
        if (kind == 3)
            writeColorMap(out, palette);
        if (!holdsCounts(*store, top)) {
            scaleToRange(top);
            store->resetStatistics();
            logScaledToRange(*this, top);
        }
        if (fileType == kImageFileTiff8)
            writeIntegerRows<std::uint8_t>(out, *store);
        else
            writeIntegerRows<std::uint16_t>(out, *store);
        break;
    }
    default: break;
    }
    if (centred)
        store->wrapOrigin();
    if (!out.commit())
        return false;
    isModified = false;
    return true;
}

bool TImage::saveWithFileType()
{
    return saveAs(filePath, fileType, false);
}

namespace {

// The copy's 8- or 16-bit conversion: none when its values are counts that
// fit; otherwise the logarithm when it is shown logarithmically, then the
// display mapping into 0..maximum.
void convertForIntegerTiff(TImage& copy, int maximum)
{
    if (holdsCounts(*copy.store, maximum))
        return;
    logScaledToRange(copy, maximum);
    if (copy.isLogScaled) {
        copy.addConstant(1.0f);
        copy.toLogScale();
    }
    copy.scaleToRange(maximum);
}

// The copy turned into the real view of the image's complex display mode.
void toDisplayedView(TImage& copy, int mode)
{
    switch (mode) {
    case kDisplayModulusSquare: copy.toModulusSquare(); return;
    case kDisplayPhase:
        copy.store->toPhase(false);
        copy.isComplex = false;
        copy.isLogScaled = false;
        break;
    case kDisplayRealPart:
        copy.store->toRealPart();
        copy.isComplex = false;
        break;
    case kDisplayImaginaryPart:
        copy.store->toImaginaryPart();
        copy.isComplex = false;
        break;
    default: copy.toModulus(); return;
    }
    copy.data = copy.store->data;
    copy.store->resetStatistics();
    copy.contrast = 1.0f;
    copy.brightness = 0.5f;
    copy.isDisplayRangeLocked = false;
    copy.complexDisplayMode = kDisplayModulus;
}

// One page of a TIFF file of the type: its directory at `at` (`next` the
// following page's, 0 for the last), then the colour map and the rows: the
// floats as they are shown, or the 8- or 16-bit conversion of a copy, which
// `converted` receives when given. False when a write failed.
bool writeTiffPage(Output& out, TImage& image, int type, std::uint32_t at, std::uint32_t next,
                   std::unique_ptr<TImage>* converted = nullptr)
{
    const bool complex = image.store->isComplex;
    const int kind = tiffKindFor(type, complex, !isGreyRamp(image.palette));
    if (!kind || !writeTiffPageDirectory(out.device(), kind, image.width, image.height, at, next)) {
        out.fail();
        return false;
    }
    if (type == kImageFileTiffFloat) {
        writeShownFloats(out, *image.store);
        return out.ok();
    }
    auto copy = std::make_unique<TImage>(image, nullptr);
    if (copy->store->isWrapped) {
        copy->store->centreOrigin();
        copy->isRealSpace = true;
    }
    if (type == kImageFileTiff8) {
        if (kind == 3)
            writeColorMap(out, image.palette);
        if (complex)
            toDisplayedView(*copy, image.complexDisplayMode);
        convertForIntegerTiff(*copy, 255);
        writeIntegerRows<std::uint8_t>(out, *copy->store);
    } else {
        if (complex)
            copy->toModulusSquare();
        convertForIntegerTiff(*copy, 65535);
        writeIntegerRows<std::uint16_t>(out, *copy->store);
    }
    if (converted)
        *converted = std::move(copy);
    return out.ok();
}

} // namespace

bool isTiffFileType(int type)
{
    return type == kImageFileTiff8 || type == kImageFileTiff16 || type == kImageFileTiffFloat;
}

void TImage::adoptWrittenFile(const QString& path)
{
    filePath = path;
    fileInfo = QFileInfo(path);
    hasFile = true;
    markSaved();
}

bool saveImagesAsTiff(const QString& path, int type, int count, const std::function<TImage&(int)>& page)
{
    if (!isTiffFileType(type) || count < 1)
        return false;
    Output out(path);
    if (!out.isOpen())
        return false;
    if (!writeTiffFileHeader(out.device()))
        out.fail();
    qint64 at = 8;
    for (int i = 0; i < count; ++i) {
        TImage& image = page(i);
        const int kind = tiffKindFor(type, image.store->isComplex, !isGreyRamp(image.palette));
        const qint64 next = at + tiffPageBytes(kind, image.width, image.height);
        // Offsets in a TIFF file are 32 bits.
        if (next > qint64(std::numeric_limits<std::uint32_t>::max())) {
            out.fail(QStringLiteral("%1 sections take more than the 4 GB a TIFF file can hold; MRC holds them.")
                         .arg(count));
            return false;
        }
        if (!writeTiffPage(out, image, type, std::uint32_t(at), i + 1 < count ? std::uint32_t(next) : 0))
            return false;
        at = next;
    }
    return out.commit();
}

bool TImage::saveAs(const QString& path, int type, bool adoptConversion)
{
    // The 8- and 16-bit types convert a copy; the others write the pixels as
    // they are, a transform centred for the time of the writing.
    std::unique_ptr<TImage> copy;
    if (isTiffFileType(type)) {
        Output out(path);
        if (!out.isOpen())
            return false;
        if (!writeTiffFileHeader(out.device()) || !writeTiffPage(out, *this, type, 8, 0, &copy) || !out.commit())
            return false;
    } else if (type >= kImageFileText && type <= kImageFileMrc) {
        Output out(path);
        if (!out.isOpen())
            return false;
        if (type == kImageFileMrc) {
            const MrcHeader header(*this);
            out.write(header.header, MrcHeader::kBytes);
            out.write(header.extended.constData(), header.extended.size());
        }
        const bool centred = store->isWrapped != 0;
        if (centred)
            store->centreOrigin();
        switch (type) {
        case kImageFileText:
            writeTextRows(out, *store);
            break;
        case kImageFileRawFloat:
        case kImageFileMrc: writeFloatRows(out, *store); break;
        case kImageFileRawScaled16: writeScaledRows(out, *store); break;
        default: break;
        }
        if (centred)
            store->wrapOrigin();
        if (!out.commit())
            return false;
    }

    // Written: the image now belongs to the file.
    filePath = path;
    fileInfo = QFileInfo(path);
    name = fileInfo.completeBaseName();
    hasFile = true;
    if (adoptConversion && type == kImageFileTiff8 && copy) {
        assign(*copy);
        isRealSpace = copy->isRealSpace;
        store->isWrapped = isRealSpace ? 0 : 1;
        if (ImageViews* views = imageViews())
            views->refreshImageWindow(window, name);
    }
    isModified = false;
    return true;
}

bool TImage::saveAsMrc(const QString& path)
{
    const QString target = path.contains(QStringLiteral(".mrc")) ? path : path + QStringLiteral(".mrc");
    Output out(target);
    if (!out.isOpen())
        return false;
    const MrcHeader header(*this);
    out.write(header.header, MrcHeader::kBytes);
    out.write(header.extended.constData(), header.extended.size());
    writeShownFloats(out, *store);
    return out.commit();
}

bool TImage::saveMrcInPlace()
{
    Output out(filePath);
    if (!out.isOpen())
        return false;
    const MrcHeader header(*this);
    out.write(header.header, MrcHeader::kBytes);
    out.write(header.extended.constData(), header.extended.size());
    writeShownFloats(out, *store);
    return out.commit();
}

namespace {

// One float of the raw export as an element of Int: scaled into the type
// when the range r = M - m is beyond `above` or below `below`.
template <typename Int>
void exportIntegers(const float* v, std::size_t n, double m, double r, double above, double below, double top,
                    Int* out)
{
    if (r > above || r < below) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = saturatingCast<Int>((v[i] - m) * top / r);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = saturatingCast<Int>(v[i]);
    }
}

} // namespace

bool TImage::exportRawData(const QString& path, PixelType type, bool swapBytes)
{
    Output out(path);
    if (!out.isOpen())
        return false;
    const std::size_t n = store->floatCount();
    const int bytes = type >= kPixelInt8 && type <= kPixelComplexDouble
                          ? (isComplexPixelType(type) ? pixelTypeBytes(type) / 2 : pixelTypeBytes(type))
                          : 0;
    if (bytes == 0 || n == 0)
        return out.commit(); // an unknown type gives an empty file
    const double top = store->maximum(), bottom = store->minimum();
    const double r = top - bottom;
    std::vector<unsigned char> buffer(n * bytes);
    const float* v = store->data;
    void* b = buffer.data();
    switch (type) {
    case kPixelInt8: exportIntegers(v, n, bottom, r, 127, 31.75, 127, static_cast<std::int8_t*>(b)); break;
    case kPixelUInt8: exportIntegers(v, n, bottom, r, 255, 63.75, 255, static_cast<std::uint8_t*>(b)); break;
    case kPixelInt16:
        exportIntegers(v, n, bottom, r, 32767, 8191.75, 32767, static_cast<std::int16_t*>(b));
        break;
    case kPixelUInt16:
        exportIntegers(v, n, bottom, r, 65535, 16383.75, 65535, static_cast<std::uint16_t*>(b));
        break;
    case kPixelInt32: exportIntegers(v, n, bottom, r, 65535, 10, 65535, static_cast<std::int32_t*>(b)); break;
    case kPixelUInt32: exportIntegers(v, n, bottom, r, 65535, 10, 65535, static_cast<std::uint32_t*>(b)); break;
    case kPixelFloat:
    case kPixelComplexFloat: std::memcpy(b, v, n * sizeof(float)); break;
    default: {
        auto* d = static_cast<double*>(b);
        for (std::size_t i = 0; i < n; ++i)
            d[i] = v[i];
        break;
    }
    }
    if (swapBytes) {
        // Every element on its own: the complex types as their parts.
        const PixelType unit = type == kPixelComplexFloat    ? kPixelFloat
                               : type == kPixelComplexDouble ? kPixelDouble
                                                             : type;
        swapPixelBytes(b, static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max())), unit);
    }
    out.write(b, static_cast<qint64>(buffer.size()));
    return out.commit();
}
