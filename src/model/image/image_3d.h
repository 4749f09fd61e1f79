#pragma once

// Image volumes. TImage3D wraps a TArray3D with calibration, units, a title
// and a current section; TSectionImage is the image that shows the current
// section in an ordinary image window, on the volume's own memory (changing
// the section moves one address, nothing is copied). The volume owns its
// array and its section image.

#include "core/object.h"
#include "model/image/array3d.h"
#include "model/image/axis_calibration.h"
#include "model/image/image.h"

#include <QString>
#include <cstdint>

class QWidget;
class TSectionImage;

class TImage3D : public TObject
{
public:
    // Reads an MRC file as a volume. A file that cannot be opened shows
    // "Unable to open %s: <why>"; one that is short or whose header makes no sense
    // gives a volume without data. Throws OutOfMemory when the samples
    // cannot be held.
    explicit TImage3D(const QString& path);
    // From a typed buffer (PixelType 1 to 10; 9 and 10 complex); row-major,
    // or column-major section by section (voxel (x, y) of a section from
    // element y + x ny of that section). Null data gives zeros.
    TImage3D(int nx, int ny, int nz, const void* data, PixelType type, float angle, bool columnMajor);
    // A complex volume pairing two real ones of one size.
    TImage3D(const TImage3D& realPart, const TImage3D& imaginaryPart);
    // A copy, or a copy of a box (read in centred coordinates when the source
    // is in transform order).
    TImage3D(const TImage3D& source, const Box3D* box);
    // A volume around a copy of an array.
    explicit TImage3D(const TArray3D& array);
    TImage3D(const TImage3D&) = delete;
    TImage3D& operator=(const TImage3D&) = delete;
    ~TImage3D() override;

    void draw(QPainter* painter) override;

    // Shows section index (0 to nz - 1; others are ignored).
    void setSection(int index);
    // Shows the current section in the window, or in a new image window.
    void showInWindow(QWidget* window);
    // The path and the title (the file name with its suffix).
    void setFilePath(const QString& path);
    void updateUnitStrings();
    // The voxel size of each axis and the calibrated size (voxels along the
    // axis times its size); the section image takes x and y as its pixel
    // sizes and its calibrated width and height.
    void setVoxelSize(float x, float y, float z);
    // The whole volume as an MRC file: ".mrc" replaces a suffix without
    // "mrc" or is appended; cell lengths in angstroms, each axis from its
    // own unit (the depth of a STEM series as it is), the placement, the
    // STEM labels for data kind 8, and the labels and other fields the
    // program does not set of the file it was read from.
    bool saveAsMrc(const QString& path);
    // The section image, made on first use.
    TSectionImage* section();

    TArray3D* volume = nullptr; // owned; null when no data could be read
    std::int32_t nx = 0, ny = 0, nz = 0;
    float angle = 90.0f;
    float voxelSize[3] = {1.0f, 1.0f, 1.0f};
    float calibratedSize[3] = {0.0f, 0.0f, 0.0f};
    bool isRealSpace = true;
    bool isComplex = false;
    QString title;
    QString filePath;
    char unitX[16] = "Pixels";
    char unitY[16] = "Pixels";
    std::int32_t unitCode = kUnitPixels;
    std::int32_t dataKind = 0; // kStemDataKind for a STEM series
    MapPlacement placement;    // of the MRC file read; a box's copy starts at the box
    QByteArray sourceMrcHeader; // that file's header, kept when it is written again (as TImage's)
    MrcExtendedHeader sourceMrcExtendedHeader; // and its extended header, as TImage's
    std::int16_t windowTag = -1;
    std::int32_t currentSection = 0;
    TSectionImage* sectionImage = nullptr; // owned

private:
    void initObject();
    void takeCalibration(const TImage3D& source);
    void makeSectionImage();
};

class TSectionImage : public TImage
{
public:
    // An image of width x height (type 9 for a complex volume, else 7) on
    // the volume's current section, calibrated from its voxel size.
    TSectionImage(TImage3D* volume, int width, int height, PixelType type, float angle);
    ~TSectionImage() override;

    // Left and Down show the previous section, Up and Right the next one,
    // wrapping around; other keys are not consumed.
    bool keyPress(QKeyEvent* event, bool shift) override;
    void getInfoText(char* out) override;
    // A plain image holding a copy of the current section.
    TObject* clone() override;
    // MRC and TIFF (a page per section) write the whole volume; other types
    // save the section.
    bool saveAs(const QString& path, int fileType, bool adoptConversion) override;
    // Only the whole volume, as MRC, is written in place.
    bool canSaveInPlace() const override;
    bool saveMrcInPlace() override;
    // In a window: saving the volume as MRC, its 3-D display and iso-surface.
    bool contextMenu(QContextMenuEvent* event) override;
    // Takes the volume's tag and current section, then shows as an image
    // does; the volume keeps the window.
    void showInWindow(QWidget* window, const IntRect* rect) override;

    // Points the store at section index of the volume (its size and kind
    // restored should an operation have changed them) and renames the image.
    void showSection(int index);

    TImage3D* volume = nullptr; // not owned
};

