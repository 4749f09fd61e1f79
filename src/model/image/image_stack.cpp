/*
 * Loads an MRC file as a series of float or complex images, keeps one of them current, and writes
 * the whole series back as a single file. The stack holds its members in a linked list with the
 * newest at the head, and images() turns that order round for code that needs first to last. Each
 * member points back to its stack, so key presses, saving and the modified state of one image are
 * answered for the series. Those back pointers and currentImage must be cleared as either side
 * goes away, which the two destructors do.
 */
#include "model/image/image_stack.h"
#include "model/image/image_views.h"

#include "core/log.h"
#include "core/bounded_reader.h"
#include "core/task_progress.h"
#include "model/crystal/microscope.h"
#include "model/image/checked_output.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/tiff_writer.h"
#include "model/image/stack_limits.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <algorithm>
#include <new>
#include <cstdio>
#include <cstring>

// Each early return leaves a stack without images, so a caller can tell failure by the count. The
// path and name are set only after the last section has been read.
TImageStack::TImageStack(const QString& path)
{
    BoundedReader file;
    if (!file.open(path)) {
        showMessage(QStringLiteral("Unable to open %1: %2").arg(path, file.errorText()));
        return;
    }
    MrcHeader h;
    if (!h.read(file))
        return;
    int n[3];
    float voxel[3];
    h.sizesXYZ(n);
    const bool calibrated = h.calibratedVoxelSizes(voxel);
    const int nx = n[0], ny = n[1], nz = n[2], mode = h.mode();
    // The readers refuse longer files with a message before they get here.
    if (nz < 1 || nz > kMaxStackImages)
        return;
    // Starts from the microscope's present value, and the global is written back only when the
    // header has STEM labels.
    float wavelength = gImageMicroscope.wavelength;
    placement = h.placement();
    sourceMrcHeader = h.bytes();
    sourceMrcExtendedHeader = MrcExtendedHeader::of(h, file);
    if (h.readStemLabels(&wavelength)) {
        dataKind = kStemDataKind;
        gImageMicroscope.wavelength = wavelength;
        // Sections stand at both ends of the cell, so there is one gap fewer than sections: a cell
        // Z of 100 with 51 sections gives a step of 2. A single section would divide by zero and
        // keeps the default step.
        if (nz > 1)
            step = h.floatAt(MrcHeader::kCellZ) / (nz - 1);
    } else if (h.givesZSpacing()) {
        step = voxel[2];
        std::snprintf(unitZ, sizeof unitZ, "%s", unitTextX(kUnitAngstrom));
    } else {
        // A movie's frames are no distance apart: no spacing is made up.
        step = 1.0f;
        std::snprintf(unitZ, sizeof unitZ, "%s", unitTextX(kUnitPixels));
    }
    const bool complex = mode == 3 || mode == 4;
    TaskProgress progress(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()), nz);
    for (int i = 0; i < nz; ++i) {
        if (!progress.advance(i)) {
            // Cancelled: an empty stack, as for a file that cannot be read.
            deleteAll();
            return;
        }
        // Declared outside the try so that the handler can delete it. Until addImage runs, the
        // list does not hold this image and deleteAll would miss it.
        TStackImage* image = nullptr;
        try {
            image = new TStackImage(this, nx, ny, complex ? kPixelComplexFloat : kPixelFloat);
            if (!image->store || !image->store->data)
                throw std::bad_alloc();
        } catch (...) {
            // The sections read so far go with it: a half stack is no file's.
            delete image;
            // An exception leaving a constructor skips ~TImageStack, so the members are removed
            // here, while currentImage, which their destructors read, still exists.
            deleteAll();
            throw;
        }
        h.readSections(file, i, 1, image->store->data);
        // The calibrated size is pixels times voxel size: 1024 pixels of 2.5 give 2560.
        image->calibratedWidth = float(nx) * voxel[0];
        image->calibratedHeight = float(ny) * voxel[1];
        image->pixelSizeX = voxel[0];
        image->pixelSizeY = voxel[1];
        image->setUnits(calibrated ? kUnitAngstrom : kUnitPixels);
        image->setFilePath(path);
        addImage(image);
    }
    filePath = path;
    // The title its images take, as an image read from a file is named:
    // without the suffix, which a save would otherwise propose twice.
    name = QFileInfo(path).completeBaseName();
}

// Members are detached first because ~TStackImage looks at its stack's currentImage; with a null
// pointer it leaves the dying stack alone.
TImageStack::~TImageStack()
{
    for (TStackImage* image : images())
        image->stack = nullptr;
    currentImage = nullptr;
}

void TImageStack::addImage(TStackImage* image)
{
    if (!image)
        return;
    // A new member (in no list) joins at the head at once: the list's own
    // search for it would make building a series of thousands of images
    // take time in the square of their number.
    if (image->ownerList == nullptr) {
        head = new ObjectListNode{image, head};
        ++count;
        image->ownerList = this;
    } else {
        add(image);
    }
    image->stack = this;
    image->kind = kObjectKindStackImage;
    image->setName(QString::asprintf("ImageStack Position %d", position + 1).toLatin1().constData());
}

// Returns a fresh vector on each call, so later additions do not show in it. Images added as A, B,
// C are linked C, B, A and come out as A, B, C. The cast relies on the list holding nothing but
// stack images.
std::vector<TStackImage*> TImageStack::images()
{
    std::vector<TStackImage*> out;
    out.reserve(count);
    for (ObjectListNode* node = head; node; node = node->next)
        out.push_back(static_cast<TStackImage*>(node->object));
    std::reverse(out.begin(), out.end()); // the head is the newest
    return out;
}

TStackImage* TImageStack::imageAt(int index)
{
    return static_cast<TStackImage*>(objectAtIndex(index));
}

// An index without an image changes nothing. Otherwise position and currentImage change together,
// before the window is told, so that both name the same image.
void TImageStack::setPosition(int index)
{
    TStackImage* image = imageAt(index);
    if (!image)
        return;
    position = index;
    currentImage = image;
    if (ImageViews* views = imageViews())
        views->setWindowImage(window, currentImage);
    currentImage->pixelsChanged(true);
}

// Calibrated sizes are recomputed along with the pixel sizes to keep them in step: 512 pixels at
// 0.5 become 256. Units are left as they are.
void TImageStack::setCalibration(float x, float y, float z)
{
    for (TStackImage* image : images()) {
        image->pixelSizeX = x;
        image->pixelSizeY = y;
        image->calibratedWidth = float(image->width) * x;
        image->calibratedHeight = float(image->height) * y;
    }
    step = z;
}

void TImageStack::setUnits(int code)
{
    // The comparison must come before the loop, which changes the unit texts it compares with. A
    // code without a text leaves the step's unit alone.
    const std::vector<TStackImage*> members = images();
    if (!members.empty() && std::strcmp(unitZ, members.front()->unitX) == 0)
        if (const char* text = unitTextX(code))
            std::snprintf(unitZ, sizeof unitZ, "%s", text);
    for (TStackImage* image : members)
        image->setUnits(code);
}

// Members are checked before the output is opened, so a mismatch cannot leave a partly written
// file.
bool TImageStack::saveAsMrc(const QString& path)
{
    const std::vector<TStackImage*> members = images();
    if (members.empty())
        return false;
    const TArray2D& first = *members.front()->store;
    // Every member is written as the first one's size and kind.
    for (const TStackImage* image : members) {
        const TArray2D& s = *image->store;
        if (s.width != first.width || s.height != first.height || s.isComplex != first.isComplex || !s.data)
            return false;
    }
    const MrcHeader h(*this);
    CheckedOutput out(mrcFileName(path));
    if (!out.isOpen())
        return false;
    out.write(h.header, MrcHeader::kBytes);
    out.write(h.extended.constData(), h.extended.size());
    // Each section as it is shown: a transform centred, as an image's own
    // MRC file has it.
    for (TStackImage* image : members) {
        TArray2D& s = *image->store;
        // Remembered before the data is rearranged, so that exactly the sections centred here are
        // wrapped again after writing, and the images in memory keep their order.
        const bool centred = s.isWrapped != 0;
        if (centred)
            s.centreOrigin();
        out.write(s.data, static_cast<qint64>(s.floatCount() * sizeof(float)));
        if (centred)
            s.wrapOrigin();
    }
    return out.commit();
}

// --- members ----------------------------------------------------------------------

TStackImage::TStackImage(TImageStack* s, int w, int h, PixelType type) : TImage(w, h, nullptr, 90.0f, type), stack(s)
{
    kind = kObjectKindStackImage;
    setName(QString::asprintf("ImageStack Position %d", (s ? s->position : 0) + 1).toLatin1().constData());
}

// Keeps the stack from holding a pointer to a deleted image; another member's being current is
// left untouched.
TStackImage::~TStackImage()
{
    if (stack && stack->currentImage == this)
        stack->currentImage = nullptr;
}

bool TStackImage::keyPress(QKeyEvent* event, bool)
{
    // Zero is a valid target, the first image, so only a negative step means that the key is not
    // handled.
    const int next = stack ? arrowKeyStep(event->key(), stack->position, stack->imageCount()) : -1;
    if (next < 0)
        return false;
    stack->setPosition(next);
    stack->showPosition();
    if (TStackImage* shown = stack->currentImage)
        shown->pixelsChanged(true);
    if (ImageViews* views = imageViews())
        views->redrawWindow(window);
    return true;
}

// The caller's buffer must hold 256 bytes. Only the name is shortened, so the sizes at the end
// survive: a 24-character head and a 30-character tail leave 201 characters for it.
void TStackImage::getInfoText(char* out)
{
    char head[40], tail[64];
    std::snprintf(head, sizeof head, "ImageStack Position %d: \n", (stack ? stack->position : 0) + 1);
    std::snprintf(tail, sizeof tail, "\nWidth=%d\nHeight=%d\nDepth=%d", width, height, stack ? stack->imageCount() : 0);
    const int room = 255 - static_cast<int>(std::strlen(head) + std::strlen(tail));
    const QByteArray text = name.toLatin1().left(std::max(room, 0));
    std::snprintf(out, 256, "%s%s%s", head, text.constData(), tail);
}

bool TStackImage::saveAs(const QString& path, int type, bool adoptConversion)
{
    if (type == kImageFileMrc)
        return stack && stack->saveAsMrc(path);
    if (stack && isTiffFileType(type)) {
        const std::vector<TStackImage*> members = stack->images();
        if (!saveImagesAsTiff(path, type, int(members.size()), [&](int i) -> TImage& { return *members[i]; }))
            return false;
        adoptWrittenFile(path);
        return true;
    }
    return TImage::saveAs(path, type, adoptConversion);
}

// When mrcFileName would alter the path, the save would land in a different file, so it does not
// count as in place.
bool TStackImage::canSaveInPlace() const
{
    // The stack's writer keeps a name with an MRC suffix as it is.
    return stack && fileType == kImageFileMrc && mrcFileName(filePath) == filePath && TImage::canSaveInPlace();
}

bool TStackImage::saveMrcInPlace()
{
    return stack && mrcFileName(filePath) == filePath && stack->saveAsMrc(filePath);
}

bool TStackImage::hasUnsavedChanges() const
{
    if (!stack)
        return isModified;
    for (const TStackImage* m : stack->images())
        if (m->isModified)
            return true;
    return false;
}

// One save covers the series, so every member's flag is cleared; a single one left set would make
// hasUnsavedChanges true for all of them.
void TStackImage::markSaved()
{
    isModified = false;
    if (stack)
        for (TStackImage* m : stack->images())
            m->isModified = false;
}
