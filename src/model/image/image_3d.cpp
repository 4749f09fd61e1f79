/*
 * Keeps a volume of float voxels and shows it one z section at a time through a section image that
 * borrows the volume's memory instead of copying it. The volume comes from an MRC file, raw
 * values, a real and imaginary pair, a box of another volume or an array. The section image points
 * back to its owner: an arrow key goes to the owner's setSection(), which records the index and
 * has the image lend itself the new section. Sizes, units and voxel sizes exist on both objects,
 * so code that changes one side updates the other. Saving as MRC writes the whole volume,
 * whichever section is shown.
 */
#include "model/image/image_3d.h"
#include "model/image/image_views.h"

#include "core/log.h"
#include "core/bounded_reader.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/task_progress.h"
#include "model/crystal/microscope.h"
#include "model/image/checked_output.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/tiff_writer.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <cstring>

// --- the volume --------------------------------------------------------------------

void TImage3D::initObject()
{
    kind = kObjectKindImage3D;
    setName("Image3D");
}

// Reads the header first and allocates the voxels only once it is accepted and has at least one
// section. An early return therefore leaves an object without a volume, which is how a caller can
// tell that nothing was loaded.
TImage3D::TImage3D(const QString& path)
{
    initObject();
    BoundedReader file;
    if (!file.open(path)) {
        showMessage(QStringLiteral("Unable to open %1: %2").arg(path, file.errorText()));
        return;
    }
    MrcHeader h;
    if (!h.read(file)) // short, or a header that makes no sense: no data
        return;
    setFilePath(path);
    angle = 90.0f;
    int n[3];
    float voxel[3];
    h.sizesXYZ(n);
    const bool calibrated = h.calibratedVoxelSizes(voxel);
    nx = n[0];
    ny = n[1];
    nz = n[2];
    for (int i = 0; i < 3; ++i) {
        voxelSize[i] = voxel[i];
        calibratedSize[i] = float(n[i]) * voxel[i];
    }
    unitCode = calibrated ? kUnitAngstrom : kUnitPixels;
    updateUnitStrings();
    placement = h.placement();
    // The source header and extended header are kept so that saveAsMrc() can carry their fields
    // over to the file it writes.
    sourceMrcHeader = h.bytes();
    sourceMrcExtendedHeader = MrcExtendedHeader::of(h, file);
    // Starts from the microscope's present wavelength and is stored back only when STEM labels are
    // found. Opening such a file therefore changes the global microscope, not just this object.
    float wavelength = gImageMicroscope.wavelength;
    if (h.readStemLabels(&wavelength)) {
        dataKind = kStemDataKind;
        gImageMicroscope.wavelength = wavelength;
    }
    setQRect(bounds, 0, 0, static_cast<short>(nx), static_cast<short>(ny));
    if (nz < 1)
        return;

    const int mode = h.mode();
    // MRC modes 3 and 4 hold complex values (16-bit integer and 32-bit float pairs). Each voxel
    // then takes two consecutive floats in memory.
    const bool complex = mode == 3 || mode == 4;
    volume = new TArray3D(nx, ny, nz, complex ? 2 : 1, nullptr);
    // Section by section, so that a long read shows its progress (the
    // header was checked against the file's size).
    const qint64 sectionValues = qint64(nx) * ny * (complex ? 2 : 1);
    TaskProgress progress(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()), nz);
    for (int z = 0; z < nz; ++z) {
        if (!progress.advance(z)) {
            // Cancelled: a volume without data, as for a file that cannot
            // be read (the caller opens nothing).
            delete volume;
            // Cleared so that the destructor does not delete the same array a second time.
            volume = nullptr;
            return;
        }
        // The offset counts floats, not voxels: for a complex volume of 4 by 3, a section is 24
        // floats and section 2 starts at float 48. A failed read ends the loop but keeps the
        // volume, whereas cancelling drops it.
        if (!h.readSections(file, z, 1, volume->data + z * sectionValues))
            break;
    }
    if (complex) {
        // Must be set before makeSectionImage(), which chooses the pixel type of the section image
        // from it.
        isComplex = true;
        isRealSpace = false;
    }
    makeSectionImage();
    // The section image of a file: the file's calibration in angstroms.
    TSectionImage* s = sectionImage;
    s->calibratedWidth = calibratedSize[0];
    s->calibratedHeight = calibratedSize[1];
    s->pixelSizeX = voxelSize[0];
    s->pixelSizeY = voxelSize[1];
    s->setUnits(unitCode);
    s->setFilePath(path);
    s->isModified = false;
    s->isRealSpace = true;
}

TImage3D::TImage3D(int x, int y, int z, const void* values, PixelType type, float a, bool columnMajor)
    : nx(x), ny(y), nz(z), angle(a), isComplex(isComplexPixelType(type)), title(QStringLiteral("untitled"))
{
    initObject();
    calibratedSize[0] = float(nx);
    calibratedSize[1] = float(ny);
    calibratedSize[2] = float(nz);
    setQRect(bounds, 0, 0, static_cast<short>(nx), static_cast<short>(ny));
    volume = new TArray3D(nx, ny, nz, isComplex ? 2 : 1, nullptr);
    // Without values the volume stays allocated but no section image is made here; section(),
    // draw() or setSection() makes it on first use.
    if (!values)
        return;
    const int step = isComplex ? 2 : 1;
    if (!columnMajor) {
        // Row-ordered sections follow each other without gaps, so the volume converts as one tall
        // image: 4 by 3 by 2 becomes 4 wide and 6 high.
        convertPixels(values, type, nx, ny * nz, false, volume->data);
    } else {
        // Column order applies only inside a section, while z still varies slowest. Each section
        // must therefore be converted separately; treating the volume as one tall image would mix
        // values of different sections.
        const std::size_t sectionBytes = static_cast<std::size_t>(nx) * ny * pixelTypeBytes(type);
        for (int section = 0; section < nz; ++section)
            convertPixels(static_cast<const unsigned char*>(values) + section * sectionBytes, type, nx, ny, true,
                          volume->data + static_cast<std::size_t>(section) * nx * ny * step);
    }
    makeSectionImage();
}

// Copies calibration, units, data kind and MRC header data, but not the dimensions, angle or
// title, which each calling constructor sets itself.
void TImage3D::takeCalibration(const TImage3D& source)
{
    std::memcpy(voxelSize, source.voxelSize, sizeof voxelSize);
    std::memcpy(calibratedSize, source.calibratedSize, sizeof calibratedSize);
    std::memcpy(unitX, source.unitX, sizeof unitX);
    std::memcpy(unitY, source.unitY, sizeof unitY);
    unitCode = source.unitCode;
    isRealSpace = source.isRealSpace;
    isComplex = source.isComplex;
    dataKind = source.dataKind;
    placement = source.placement;
    sourceMrcHeader = source.sourceMrcHeader;
    sourceMrcExtendedHeader = source.sourceMrcExtendedHeader;
}

TImage3D::TImage3D(const TImage3D& re, const TImage3D& im)
    : nx(re.nx), ny(re.ny), nz(re.nz), angle(re.angle), title(QStringLiteral("untitled"))
{
    initObject();
    takeCalibration(re);
    // Set after takeCalibration(), which has just copied the flag of the real part.
    isComplex = true;
    setQRect(bounds, 0, 0, static_cast<short>(nx), static_cast<short>(ny));
    // If either part has no data or the counts differ, the object keeps the dimensions and
    // calibration of the real part but has no volume.
    if (re.volume && im.volume && re.volume->count == im.volume->count) {
        volume = new TArray3D(*re.volume, *im.volume);
        makeSectionImage();
    }
}

// Without a box the whole source is copied. With one, the minimum is included and the maximum
// excluded, so the new size is their difference.
TImage3D::TImage3D(const TImage3D& source, const Box3D* box) : angle(source.angle)
{
    initObject();
    takeCalibration(source);
    if (!box) {
        title = QStringLiteral("untitled");
        nx = source.nx;
        ny = source.ny;
        nz = source.nz;
        if (source.volume)
            volume = new TArray3D(*source.volume);
    } else {
        angle = 90.0f;
        // Only the part of the box inside the volume is read.
        Box3D b = *box;
        b.minX = std::max(b.minX, 0);
        b.minY = std::max(b.minY, 0);
        b.minZ = std::max(b.minZ, 0);
        // The maximum is never allowed below the minimum, so a box outside the volume gives size 0
        // and not a negative one. For a source 64 wide and a box from 70 to 80, the minimum stays
        // 70, the maximum becomes 64 and is raised to 70.
        b.maxX = std::max(b.minX, std::min(b.maxX, source.nx));
        b.maxY = std::max(b.minY, std::min(b.maxY, source.ny));
        b.maxZ = std::max(b.minZ, std::min(b.maxZ, source.nz));
        nx = b.maxX - b.minX;
        ny = b.maxY - b.minY;
        nz = b.maxZ - b.minZ;
        const int boxStart[3] = {b.minX, b.minY, b.minZ};
        // The sum is formed in double, which holds it exactly, and then limited to the 32-bit
        // range. The box start is the clipped one, so a start of 10 with a box beginning at 5
        // gives 15.
        for (int k = 0; k < 3; ++k) // a file's start may be any 32-bit value
            placement.start[k] = saturatingCast<std::int32_t>(double(placement.start[k]) + boxStart[k]);
        const TArray3D* from = source.volume;
        if (from && nx > 0 && ny > 0 && nz > 0) {
            volume = new TArray3D(nx, ny, nz, from->isComplex ? 2 : 1, nullptr);
            volume->isWrapped = from->isWrapped;
            // Size of one voxel, so that both parts of a complex value are copied together.
            const std::size_t bytes = (from->isComplex ? 2 : 1) * sizeof(float);
            // Coordinates count back from the far edge when negative; taken
            // modulo the size, so that a box off the centre cannot reach
            // past the new volume either.
            auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x) {
                        if (!from->isWrapped) {
                            std::memcpy(volume->voxelAt(x, y, z), from->voxelAt(b.minX + x, b.minY + y, b.minZ + z),
                                        bytes);
                            continue;
                        }
                        // In wrapped data index 0 is the centre, so the box position is first
                        // turned into an offset from the source's centre and then wrapped once for
                        // each size. With a source 64 wide and a box from 16 to 48, x = 0 gives
                        // -16, read from index 48 and written to index 16; x = 16 gives 0 in both.
                        const int sx = b.minX - source.nx / 2 + x, sy = b.minY - source.ny / 2 + y,
                                  sz = b.minZ - source.nz / 2 + z;
                        std::memcpy(volume->voxelAt(wrap(sx, nx), wrap(sy, ny), wrap(sz, nz)),
                                    from->voxelAt(wrap(sx, source.nx), wrap(sy, source.ny), wrap(sz, source.nz)),
                                    bytes);
                    }
        }
    }
    setQRect(bounds, 0, 0, static_cast<short>(nx), static_cast<short>(ny));
    if (volume)
        makeSectionImage();
}

// A wrapped array is taken to be Fourier data, hence not real space. The calibrated size equals
// the voxel count, that is, one unit per voxel.
TImage3D::TImage3D(const TArray3D& array)
    : nx(array.nx), ny(array.ny), nz(array.nz), isRealSpace(!array.isWrapped), isComplex(array.isComplex),
      title(QStringLiteral("untitled"))
{
    initObject();
    calibratedSize[0] = float(nx);
    calibratedSize[1] = float(ny);
    calibratedSize[2] = float(nz);
    setQRect(bounds, 0, 0, static_cast<short>(nx), static_cast<short>(ny));
    volume = new TArray3D(array);
    makeSectionImage();
}

TImage3D::~TImage3D()
{
    delete volume;
    volume = nullptr;
    if (sectionImage) {
        // The back pointer is cleared first, so that nothing run while the section image is
        // deleted can reach this object through it.
        sectionImage->volume = nullptr;
        delete sectionImage;
        sectionImage = nullptr;
    }
}

void TImage3D::makeSectionImage()
{
    // Does nothing when an image exists or there is nothing to show, so callers may call it freely
    // but must still check sectionImage for null afterwards.
    if (sectionImage || !volume || nz < 1 || nx < 1 || ny < 1)
        return;
    sectionImage = new TSectionImage(this, nx, ny, isComplex ? kPixelComplexFloat : kPixelFloat, angle);
}

// Makes the image on demand; the result is null for an object without voxels.
TSectionImage* TImage3D::section()
{
    makeSectionImage();
    return sectionImage;
}

void TImage3D::draw(QPainter* painter)
{
    if (!sectionImage) {
        makeSectionImage();
        // An image made this late has not been given the window yet, so it is passed on before
        // drawing.
        if (sectionImage)
            sectionImage->setWindow(window);
    }
    if (sectionImage)
        sectionImage->draw(painter);
}

void TImage3D::setSection(int index)
{
    if (!volume || index < 0 || index >= nz)
        return;
    // Stored before an image is made, because the constructor of the section image shows whatever
    // currentSection says.
    currentSection = index;
    if (sectionImage) {
        sectionImage->showSection(index);
        sectionImage->pixelsChanged(true);
    } else {
        makeSectionImage();
        if (sectionImage)
            sectionImage->setWindow(window);
    }
}

void TImage3D::setFilePath(const QString& path)
{
    filePath = path;
    title = QFileInfo(path).fileName();
}

void TImage3D::updateUnitStrings()
{
    // A unit code without a text leaves the old strings in place, though the section image still
    // receives the code.
    if (const char* x = unitTextX(unitCode)) {
        std::snprintf(unitX, sizeof unitX, "%s", x);
        std::snprintf(unitY, sizeof unitY, "%s", unitTextY(unitCode));
    }
    if (sectionImage)
        sectionImage->setUnits(unitCode);
}

bool TImage3D::saveAsMrc(const QString& path)
{
    if (!volume)
        return false;
    MrcHeader h;
    h.setInt(MrcHeader::kNX, nx);
    h.setInt(MrcHeader::kNY, ny);
    h.setInt(MrcHeader::kNZ, nz);
    // The sampling counts equal the dimensions, so cell length divided by sampling gives the voxel
    // size: 200 angstroms over 100 voxels reads back as 2.
    h.setInt(MrcHeader::kMX, nx);
    h.setInt(MrcHeader::kMY, ny);
    h.setInt(MrcHeader::kMZ, nz);
    // Voxels are held as floats whatever the source file used, so the output is always mode 4
    // (complex float) or mode 2 (float).
    h.setInt(MrcHeader::kMode, volume->isComplex ? 4 : 2);
    // Angstroms, each axis from its own unit (z has the volume's unit), the
    // depth of a STEM series (its scattering-angle axis) as it is.
    bool reciprocal = false;
    h.setFloat(MrcHeader::kCellX, mrcCellLength(calibratedSize[0], unitX, unitCode, &reciprocal));
    h.setFloat(MrcHeader::kCellY, mrcCellLength(calibratedSize[1], unitY, unitCode, &reciprocal));
    h.setFloat(MrcHeader::kCellZ, dataKind == kStemDataKind ? calibratedSize[2]
                                                            : mrcCellLength(calibratedSize[2], nullptr, unitCode,
                                                                            &reciprocal));
    // The flag is shared by the calls above, so one reciprocal axis is enough to clear all three
    // lengths.
    if (reciprocal) {
        // No axis keeps a cell: the file reads back uncalibrated.
        for (const int cell : {MrcHeader::kCellX, MrcHeader::kCellY, MrcHeader::kCellZ})
            h.setFloat(cell, 0.0f);
        logReciprocalCalibrationNotWritten(title, voxelSize[0], unitX);
    }
    h.setPlacement(placement);
    h.setStatistics({{volume->data, qint64(volume->floatCount())}}, volume->isComplex);
    h.keepFieldsOf(sourceMrcHeader);
    if (dataKind == kStemDataKind)
        h.setStemLabels();
    h.takeExtendedHeader(sourceMrcExtendedHeader, title);
    CheckedOutput out(mrcFileName(path));
    if (!out.isOpen())
        return false;
    out.write(h.header, MrcHeader::kBytes);
    out.write(h.extended.constData(), h.extended.size());
    out.write(volume->data, static_cast<qint64>(volume->floatCount() * sizeof(float)));
    // The three writes are not tested one by one; success is what commit() reports.
    return out.commit();
}

// --- the section image ----------------------------------------------------------------

TSectionImage::TSectionImage(TImage3D* v, int w, int h, PixelType type, float a)
    : TImage(w, h, nullptr, a, type), volume(v)
{
    kind = kObjectKindSectionImage;
    pixelSizeX = v->voxelSize[0];
    pixelSizeY = v->voxelSize[1];
    calibratedWidth = width * pixelSizeX;
    calibratedHeight = height * pixelSizeY;
    setUnits(v->unitCode);
    setTitle(v->title);
    // The base class was built without pixel data; this lends it the memory of the current
    // section.
    showSection(v->currentSection);
    isRealSpace = v->isRealSpace;
}

// Drops the borrowed pointer before the base class is destroyed, so that its cleanup finds no
// pointer into memory the volume owns.
TSectionImage::~TSectionImage()
{
    // The memory shown is the volume's.
    store->borrowData(nullptr);
    data = nullptr;
}

// Points the image at another section without touching the volume's currentSection. saveAs()
// relies on this to step through the sections and return; other callers should use setSection() to
// keep both in step.
void TSectionImage::showSection(int index)
{
    if (!volume || !volume->volume || index < 0 || index >= volume->nz)
        return;
    TArray2D& s = *store;
    s.width = volume->nx;
    s.height = volume->ny;
    s.count = volume->nx * volume->ny;
    s.isComplex = volume->volume->isComplex;
    s.isWrapped = 0;
    s.borrowData(volume->volume->voxelAt(0, 0, index));
    // The statistics belonged to the section shown before.
    s.resetStatistics();
    if (width != s.width || height != s.height) {
        width = static_cast<std::int16_t>(s.width);
        height = static_cast<std::int16_t>(s.height);
        setImageRect();
        sizeChanged = true;
    }
    // The image keeps its own pointer beside the store's, so it has to follow each change or it
    // would still show the old section.
    data = s.data;
    isComplex = s.isComplex;
    setName(QString::asprintf("Image3D Section %d", index + 1).toLatin1().constData());
}

bool TSectionImage::keyPress(QKeyEvent* event, bool)
{
    // A negative step means that the key does not move the section, or that there is no volume;
    // the event is then reported as not handled.
    const int next = volume ? arrowKeyStep(event->key(), volume->currentSection, volume->nz) : -1;
    if (next < 0)
        return false;
    volume->setSection(next); // re-renders the section shown
    if (ImageViews* views = imageViews())
        views->redrawWindow(window);
    return true;
}

// The caller's buffer must hold 256 characters. Only the name is shortened, so the size lines at
// the end survive: a head of 20 and a tail of 28 characters leave 207 for the name.
void TSectionImage::getInfoText(char* out)
{
    char tail[64];
    std::snprintf(tail, sizeof tail, "\nWidth=%d\nHeight=%d\nDepth=%d", width, height, volume ? volume->nz : 0);
    char head[32];
    std::snprintf(head, sizeof head, "Image3D Section %d: \n", (volume ? volume->currentSection : 0) + 1);
    const int room = 255 - static_cast<int>(std::strlen(head) + std::strlen(tail));
    const QByteArray text = name.toLatin1().left(std::max(room, 0));
    std::snprintf(out, 256, "%s%s%s", head, text.constData(), tail);
}

// Gives a plain TImage with no back pointer to the volume, not another section image.
TObject* TSectionImage::clone()
{
    auto* copy = new TImage(width, height, store->data, angle, isComplex ? kPixelComplexFloat : kPixelFloat);
    copy->calibratedWidth = calibratedWidth;
    copy->calibratedHeight = calibratedHeight;
    // The pixel size is derived from the calibrated extent, 256 over 128 pixels giving 2; an empty
    // side gets 1 to avoid dividing by zero.
    copy->pixelSizeX = width ? calibratedWidth / width : 1.0f;
    copy->pixelSizeY = height ? calibratedHeight / height : 1.0f;
    copy->setUnits(unitCode);
    return copy;
}

// MRC and TIFF output cover all sections, while any other type goes to the base class, which sees
// just the section shown.
bool TSectionImage::saveAs(const QString& path, int type, bool adoptConversion)
{
    if (type == kImageFileMrc)
        return volume && volume->saveAsMrc(path);
    if (volume && volume->volume && isTiffFileType(type)) {
        // Each section shown in turn on this image, then the one shown before.
        const int shown = volume->currentSection;
        // The callback returns this same image every time, so a section must be used before the
        // next one is requested.
        const bool written = saveImagesAsTiff(path, type, volume->nz, [this](int i) -> TImage& {
            showSection(i);
            return *this;
        });
        // Restored before the result is tested, so that a failed write also leaves the earlier
        // section on show.
        showSection(shown);
        if (!written)
            return false;
        adoptWrittenFile(path);
        return true;
    }
    return TImage::saveAs(path, type, adoptConversion);
}

bool TSectionImage::canSaveInPlace() const
{
    // The volume's writer keeps a name with an MRC suffix as it is.
    return volume && fileType == kImageFileMrc && mrcFileName(filePath) == filePath && TImage::canSaveInPlace();
}

bool TSectionImage::saveMrcInPlace()
{
    // saveAsMrc() passes its path through mrcFileName(); if that changed the name, a different
    // file would be written, so such a path is refused. The whole volume is saved, not just this
    // section.
    return volume && mrcFileName(filePath) == filePath && volume->saveAsMrc(filePath);
}

// Keeps the calibrated size equal to count times voxel size, so 200 voxels of 1.5 give 300, and
// repeats x and y on the section image, which holds its own copies. The unit is left as it is.
void TImage3D::setVoxelSize(float x, float y, float z)
{
    const float sizes[3] = {x, y, z};
    const int counts[3] = {nx, ny, nz};
    for (int i = 0; i < 3; ++i) {
        voxelSize[i] = sizes[i];
        calibratedSize[i] = float(counts[i]) * sizes[i];
    }
    if (sectionImage) {
        sectionImage->pixelSizeX = x;
        sectionImage->pixelSizeY = y;
        sectionImage->calibratedWidth = float(sectionImage->width) * x;
        sectionImage->calibratedHeight = float(sectionImage->height) * y;
    }
}
