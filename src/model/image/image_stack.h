#pragma once

// Image stacks: an ordered series of images of one size that one window
// shows one at a time (the sections of an MRC file opened as a stack, the
// series of DM3 and SER files). The stack owns its images (oldest first);
// each member is a TStackImage that knows its stack.

#include "core/object_list.h"
#include "model/image/axis_calibration.h"
#include "model/image/image.h"

#include <QString>
#include <cstdint>
#include <vector>

class QWidget;
class TStackImage;

class TImageStack : public TObjectList
{
public:
    TImageStack() = default;
    // Reads an MRC file as a stack of its sections. A file that cannot be
    // opened shows "Unable to open %s: <why>"; a short one or one whose header
    // makes no sense gives an empty stack.
    explicit TImageStack(const QString& path);
    ~TImageStack() override;

    // Appends the image and makes it a member named after the position.
    void addImage(TStackImage* image);
    // The image at an index counted from the first added; null outside.
    TStackImage* imageAt(int index);
    std::vector<TStackImage*> images();
    int imageCount() const { return count; }
    // Makes the image at the index the current one and re-renders it.
    void setPosition(int index);
    // Shows the current image in the stack's window, or in a new one, titled
    // with the stack's name.
    void showPosition();
    // One calibration for the whole stack, as its file holds one: the pixel
    // sizes of every image (and their calibrated sizes) and the step along z.
    void setCalibration(float x, float y, float z);
    // The unit of every image; the step's unit follows when it was the
    // images' own (a step in a unit of its own, such as a DM3 file's
    // micrometres between slices, keeps it).
    void setUnits(int code);
    // Every image as the sections of one MRC file (".mrc" replacing a
    // suffix without "mrc"). False, writing nothing, for an empty stack or
    // one whose members differ from the first in size or kind.
    bool saveAsMrc(const QString& path);

    std::int32_t position = 0;
    TStackImage* currentImage = nullptr; // not owned
    QWidget* window = nullptr;           // not owned; null until first shown
    QString name;
    QString filePath;
    std::int32_t dataKind = 0; // kStemDataKind for a STEM series
    float step = 1.0f;         // between images along z (cell Z / (NZ - 1) for a STEM series)
    char unitZ[16] = "Pixels"; // the unit of step, as an image's unit texts
    MapPlacement placement;    // of the MRC file the stack was read from
    QByteArray sourceMrcHeader; // that file's header, kept when it is written again (as TImage's)
    MrcExtendedHeader sourceMrcExtendedHeader; // and its extended header, as TImage's
};

class TStackImage : public TImage
{
public:
    // A zero-filled image of the type's kind, angle 90, member of the stack.
    TStackImage(TImageStack* stack, int width, int height, PixelType type);
    ~TStackImage() override;

    bool contextMenu(QContextMenuEvent* event) override { return false; }
    // Left and Down go to the previous image, Up and Right to the next one,
    // wrapping around; other keys are not consumed.
    bool keyPress(QKeyEvent* event, bool shift) override;
    void getInfoText(char* out) override;
    // MRC and TIFF (a page per image) write the whole stack; other types
    // save this image.
    bool saveAs(const QString& path, int fileType, bool adoptConversion) override;
    // Only the whole stack, as MRC, is written in place.
    bool canSaveInPlace() const override;
    bool saveMrcInPlace() override;
    // The stack is one file: a change to any member is a change to it.
    bool hasUnsavedChanges() const override;
    void markSaved() override;
    // As an image; the stack takes the window when it has none yet.
    void showInWindow(QWidget* window, const IntRect* rect) override;

    TImageStack* stack = nullptr; // not owned
};
