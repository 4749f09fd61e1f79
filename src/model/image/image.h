#pragma once

// TImage: the document object of the image workbench. One raster of width x
// height samples (a TArray2D, real or complex) with what turns it into a
// picture and a measurement: the angle of the pixel grid, the calibration,
// the display state (complex view, display range, contrast and brightness,
// palette, the rendered 8-bit picture) and the file it belongs to. A raster
// one row high is a curve, shown in a graph window.
//
// The class includes no widget header: rendering produces a QImage, and the
// windows that show an image come with the image window.

#include "core/object.h"
#include "model/image/array2d.h"
#include "model/image/axis_calibration.h"
#include "model/image/mrc_header.h"
#include "model/image/palette.h"
#include "model/image/pixel_type.h"

#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;
class TSelection;
struct TiffInfo;

// The calibration unit; it sets both unit texts.
enum UnitCode : std::int32_t {
    kUnitPixels = 0,
    kUnitAngstrom = 1,
    kUnitNanometre = 2,
    kUnitReciprocalPixels = 3,
    kUnitReciprocalAngstrom = 4,
    kUnitReciprocalNanometre = 5,
    kUnitElectronVolts = 6, // a spectrum: "eV" along x, "Counts" along y
    kUnitReciprocalElectronVolts = 7, // a spectrum's transform: "1/eV" along x
};

// The real view of complex pixels that rendering shows.
enum ComplexDisplayMode : std::int32_t {
    kDisplayModulus = 1,
    kDisplayPhase = 2,
    kDisplayModulusSquare = 3,
    kDisplayRealPart = 4,
    kDisplayImaginaryPart = 5,
};

// Where the image is shown.
enum DisplayKind : std::int32_t {
    kDisplayImage = 1,        // a 2-D image in an image window
    kDisplayRealCurve = 4,    // a real curve in a graph window
    kDisplayOtherCurve = 6,   // a further curve kind graph windows accept
    kDisplayComplexCurve = 7, // a complex curve in a graph window
};

// Which palette was applied last.
enum PaletteKind : std::int32_t {
    kPaletteGrey = 1,
    kPaletteIndexed = 2,
    kPaletteBlackBody = 5,
    kPaletteRainbow = 6,
};

// How TImage::save writes the image. An image read from a file that no
// writer here reproduces (DM3, SER, a TIFF kind not written here, ...)
// carries kImageFileNone: Save then asks for a new file.
enum ImageFileType : std::int32_t {
    kImageFileNone = 0,
    kImageFileText = 1,
    kImageFileRawFloat = 2,
    kImageFileTiff8 = 3,
    kImageFileTiff16 = 4,
    kImageFileTiffFloat = 5,
    kImageFileRawScaled16 = 6, // only through saveAs
    kImageFileMrc = 7,
};

// The file type a path's suffix is written as (case-insensitive, the first
// match of "dat", "raw" or "wav": raw floats; "txt": text; "tif": float
// TIFF; an MRC suffix as the opener takes it, isMrcFileSuffix: MRC);
// kImageFileNone when no writer takes the suffix.
int imageFileTypeOfSuffix(const QString& path);

class TImage;

// What a file of the type leaves out of what the image stands for, in words
// for the user: the length calibration in TIFF, raw and text files ("the
// calibration (0.02 nm per pixel)"), a reciprocal or energy calibration in
// every file, MRC included ("the calibration (0.2 1/nm per pixel)"), the
// step between a stack's images in TIFF, and in MRC too when it is no length
// ("the step between images (0.25 s)"), and in raw and text files, which hold one
// section, the rest of a stack or volume ("the other 19 sections of the
// volume"). Empty when the file holds it all.
QStringList contentsLeftOut(const TImage& image, int fileType);

// The texts of a unit code (x, y), UTF-8 ("Å", "Å⁻¹"); null for a code
// outside 0 to 7.
const char* unitTextX(int code);
const char* unitTextY(int code);
// A unit text as the user reads it: the program's own and most files' are
// UTF-8; a text that is not (an older file's micro sign) is read as Latin-1.
QString shownUnitText(const char* text);
// True for a reciprocal unit text: "1/nm", "1/Pixels", "Å⁻¹".
bool isReciprocalUnitText(const char* text);
// The factor that turns a length in unit `from` into unit `to` (A and nm,
// 1/A and 1/nm, or the same unit); 0 when the two do not convert.
float lengthUnitFactor(int from, int to);

class TImage : public TObject
{
public:
    // A zero-filled image of width x height (0 to 32767 each); with data,
    // width x height elements of PixelType 1 to 10 are converted into it
    // row-major and the statistics computed. Types 9 and 10 make it complex.
    TImage(int width, int height, const void* data, float angle, PixelType type);
    // A complex image pairing the stores of two real images of one size; the
    // geometry and calibration come from the real part.
    TImage(const TImage& realPart, const TImage& imaginaryPart);
    // A full copy (rect null) or a crop of the rectangle (right and bottom
    // exclusive). A crop is intersected with the image first; for a store in
    // transform order it is read in the centred picture the window shows and
    // comes out as an ordinary centred real-space image. Copies are not
    // shown, carry no name and start with the grey palette.
    TImage(const TImage& source, const IntRect* rect);
    // An image around a full copy of a store (not null).
    TImage(const TArray2D* store, float angle);
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;
    ~TImage() override;

    // Makes this image a copy of other in place (same pixel count when this
    // image has a store: the store refuses others with a message).
    void assign(const TImage& other);

    // Refills the store from a buffer of width x height elements (types 1 to
    // 11; 9 and 10 make it complex, others real), then the statistics.
    void setPixelData(const void* buffer, PixelType type, bool columnMajor);
    // Minimum, maximum, mean and population standard deviation (of the
    // modulus for complex data), also written into the store's cache.
    void computeStatistics();
    void setDisplayKind(int kind) { displayKind = kind; }

    // --- rendering and drawing -------------------------------------------------
    // Builds a new display image. recompute also recomputes the statistics
    // and the display range; autoLog turns on the logarithmic display for
    // data whose range exceeds 1,000,000.
    void renderQImage(bool recompute, bool autoLog);
    // (0, 0, width, height), or the sheared extent of a real-space image
    // whose angle is not exactly 90.
    void displayRect(IntRect& out) const;
    void makeLevelTable();
    // After the store changed: refits and re-renders when the image is shown.
    virtual void pixelsChanged(bool recompute);
    // Rescales the image's own pixels into 0..maximum (for integer export).
    void scaleToRange(int maximum);

    void draw(QPainter* painter) override;
    virtual void drawRegion(QPainter* painter, const IntRect& source, const IntRect& target, bool keepAspect);
    virtual void drawScaled(QPainter* painter, const IntRect& target, bool keepAspect);
    virtual void zoomDisplay(float factor);

    // --- palettes: each replaces the palette, applies it to the display image
    // and repaints the window --------------------------------------------------
    void setGrayScalePalette();
    void setBlackBodyPalette();
    void setRainbowPalette();
    void resetIndexedPalette();
    void clearPalette();
    void setPalette(const ColorRGB* records, short n);
    void setPalette(const TPalette& other);
    // Gives the display image the palette's colours.
    void applyPalette();

    // --- saving ------------------------------------------------------------------
    // Each returns false when the file cannot be created or written; a file
    // that existed is then left as it was.
    // Writes the image itself to its path in its file type; the 8- and
    // 16-bit TIFF types scale its own pixels. A transform is written centred
    // and put back in transform order.
    virtual bool save();
    virtual bool saveWithFileType();
    // Every float of the store as elements of a PixelType (scaled into the
    // type's range where the table asks), optionally byte-swapped.
    virtual bool exportRawData(const QString& path, PixelType type, bool swapBytes);
    // Writes a converted copy to the path in the file type; the image takes
    // the path only when that succeeded. adoptConversion (8-bit TIFF only)
    // makes the image the converted copy.
    virtual bool saveAs(const QString& path, int fileType, bool adoptConversion);
    // The MRC header and the store's floats (a transform centred, as every
    // other writer gives it); ".mrc" is appended to a path that does not
    // contain it.
    bool saveAsMrc(const QString& path);
    // True when save() would rewrite the image's own file faithfully: the
    // path's suffix names the format of the file type, and that format holds
    // the image as it is (integer TIFF types only for real values that are
    // whole numbers in their range; only MRC of a calibrated image, as TIFF,
    // raw and text hold no calibration, and MRC only of a length
    // calibration). A stack member or volume section answers for the whole
    // stack or volume.
    virtual bool canSaveInPlace() const;
    // save() of the MRC type: the header and the pixels to the image's own
    // path as it stands; a stack member or section writes its whole stack
    // or volume.
    virtual bool saveMrcInPlace();
    // Changes its file does not hold yet (isModified; for a stack member,
    // of any member), and clearing them after the file was written.
    virtual bool hasUnsavedChanges() const { return isModified; }
    virtual void markSaved() { isModified = false; }
    // After the image (or its whole stack or volume) was written to path:
    // the file is now its own and holds every change.
    void adoptWrittenFile(const QString& path);

    // --- units, titles, file ------------------------------------------------
    void setUnits(int code);
    // The pixel size and unit of each axis, and the calibrated size. A y
    // axis in the other length unit of x's space (A and nm, 1/A and 1/nm)
    // is converted into x's unit, so that one unit serves both; a y unit
    // that does not convert keeps its own text beside x's code.
    void setAxisCalibration(float sizeX, int codeX, float sizeY, int codeY);
    void updateUnitStrings();
    // After a Fourier transform: real-space units to their reciprocal
    // partner and back, pixel sizes to reciprocal extents.
    void toggleReciprocalUnits();
    void setTitle(const QString& title);
    void setTitle(const char* title);
    // Sets the path, its file information and the name (complete base name).
    void setFilePath(const QString& path);
    void getInfoText(char* out) override;
    TObject* clone() override;

    // The value (complex: the modulus) of the pixel at (x, y) of the picture
    // as it is shown: a reciprocal-space image is read through its centred
    // picture. 0 outside the image.
    float magnitudeAt(int x, int y) const;
    // The pixel at (x, y) of the picture as it is shown (null outside): one
    // float, or two for complex data.
    const float* shownPixelAt(int x, int y) const;

    // --- pixel operations ----------------------------------------------------
    void toModulus();
    void toModulusSquare();
    void toLogScale();
    void invert();
    void addConstant(float value);
    bool resize(int newWidth, int newHeight);
    virtual bool resample(float factor);
    virtual bool tile(int timesX, int timesY);
    void flipRows();
    // The image in place into its Fourier transform (transform order,
    // modulus-square log display, reciprocal units).
    void fourierTransform();
    // Zeroes every pixel whose point (the selection's model top-left plus
    // the pixel position; for a transform, the centred position) lies outside
    // the selection's shape. Used on the crop of an oval or polygon.
    void clearOutsideSelection(TSelection* selection);
    // The same for an image whose pixel (0, 0) lies at (left, top) of the
    // selection's model coordinates.
    void clearOutsideSelection(TSelection* selection, int left, int top);

    // Fills the image from the current page of a TIFF file (pixels, then
    // the grey indexed palette for a palette-index page); defined with the
    // TIFF reader.
    void loadTiffPixels(TiffInfo& info);

    // --- windows --------------------------------------------------------------
    // Shows the image: in the window it already has (raised), in the given
    // window, or in a new image window (a graph window for a curve), which
    // then owns it.
    virtual void showInWindow(QWidget* window, const IntRect* rect);
    // The same; the position is not used.
    void showInWindowAt(short x, short y, QWidget* window, const IntRect* rect);
    // Takes the rectangle (the image rectangle when null) as its bounds and
    // prepares the display, as a window that shows the image needs.
    void placeInWindow(const IntRect* rect);

    // --- as an object under the mouse and the keyboard ---------------------------
    // The line trace moves with the image.
    void moveBy(short dx, short dy) override;
    // A corner handle, else the bounds (edges included; grabs the whole image).
    bool contains(const QPoint& point) override;
    // The corner squares of a selected image (5 pixels across); the opposite
    // corner becomes the anchor of the drag.
    bool grabHandle(const QPoint& point) override;
    // Pointer: the line trace; zoom: zooms the image; hand: consumed; line
    // trace: drops the trace. Other tools are not consumed.
    bool mousePress(QMouseEvent* event, int tool) override;
    // Pointer: drags the selected line trace, or moves the image, or drags a
    // corner keeping the aspect; line trace: drags the trace.
    bool mouseMove(QMouseEvent* event, int tool) override;
    // Pointer: opens a copy in a new window; zoom: back to scale 1.
    bool mouseDoubleClick(QMouseEvent* event, int tool) override;
    // Delete keys and Control-X drop the line trace, arrows move it.
    bool keyPress(QKeyEvent* event, bool shift) override;
    // In an image window, a complex image offers its display modes and
    // extractions.
    bool contextMenu(QContextMenuEvent* event) override;
    // The image information dialog; the window repaints after OK.
    void editProperties() override;

    // --- data ----------------------------------------------------------------
    std::int32_t complexDisplayMode = kDisplayModulus;
    std::int16_t width = 0;
    std::int16_t height = 0;
    float angle = 90.0f;
    float calibratedWidth = 0.0f;
    float calibratedHeight = 0.0f;
    float pixelSizeX = 1.0f;
    float pixelSizeY = 1.0f;
    MapPlacement mapPlacement; // of the MRC map a single section was read from
    // The header of the MRC file the image was read from (1024 bytes in the
    // host's byte order; empty for other images): written as MRC again, the
    // image keeps the file's labels and the fields the program does not set.
    QByteArray sourceMrcHeader;
    // That file's extended header, written again while the sections it
    // describes stay as they were (a crop carries it, to say it is left out).
    MrcExtendedHeader sourceMrcExtendedHeader;
    char unitX[16] = "Pixels";
    char unitY[16] = "Pixels";
    QString name;
    std::int32_t unitCode = kUnitPixels;
    bool isComplex = false;
    bool isLogScaled = false;
    float dataMinimum = 0.0f;
    float displayLow = 0.0f;
    float displayHigh = 0.0f;
    float dataMaximum = 0.0f;
    float contrast = 1.0f;
    float brightness = 0.5f;
    float crossRangeLow = 0.0f, crossRangeHigh = 0.0f;
    float overallRangeLow = 0.0f, overallRangeHigh = 0.0f;
    double mean = 0.0;
    double standardDeviation = 0.0;
    std::int32_t levelHistogram[32] = {};
    bool isShown = false;
    bool isModified = true;
    bool isRealSpace = true;
    bool isDisplayRangeLocked = false;
    float* data = nullptr;            // the store's array, not owned
    QImage* displayImage = nullptr;   // owned; null until rendered
    TArray2D* store = nullptr;        // owned
    TArray2D* displayStore = nullptr; // owned only while ownsDisplayStore
    bool ownsDisplayStore = false;
    QString filePath;
    QFileInfo fileInfo;
    std::int32_t fileType = kImageFileRawFloat;
    std::int32_t levelTable[256] = {};
    std::int32_t useOverallRange = 0;
    std::int32_t displayKind = kDisplayImage;
    std::int32_t paletteKind = kPaletteGrey;
    TPalette* palette = nullptr; // owned
    // The line trace drawn over the image (a TLineTrace), owned; null until
    // line traces exist.
    TObject* lineTrace = nullptr;
    std::int16_t windowTagNumber = -1;
    std::int32_t anchorX = 0, anchorY = 0;
    bool sizeChanged = false;
    bool hasFile = false;
    float xOrigin = 0.0f; // the x origin of a spectrum

protected:
    // Bounds = the image rectangle of the current size and angle.
    void setImageRect();
    void setStore(TArray2D* newStore);
    void afterRepresentationChange();
    void releaseDisplayStore();
    void computeRangeCandidates(bool extremesKnown);
    void mirroredRangeCandidates(const float* values, int width, int height, float bottom);
    void shearDisplayStore();
    void installPalette(TPalette* newPalette);
    void prepareDisplay();

private:
    void initDefaults();
};

// The image rectangle of a grid of the given size and angle: (0, 0, w + h x
// |cos a|, h x sin a), rounded, with angles within 0.01 of 90 taken as 90.
IntRect imageRectOf(int width, int height, float angle);

// Tells the log that the image's values were scaled into 0..top for an
// integer file type (they were not all whole numbers in that range).
void logScaledToRange(const TImage& image, int top);

// The index an arrow key steps to through count items (sections, stack
// members): Left and Down the previous one, Up and Right the next one,
// wrapping around; -1 for any other key or no items.
int arrowKeyStep(int key, int current, int count);

// A copy of the image cropped to the selection's model rectangle (rounded to
// whole pixels; only the part inside the image), or a whole copy without a
// selection; owned by the caller. Null when the selection lies wholly
// outside the image. origin, when given, receives where the crop starts.
TImage* copyOfSelection(const TImage& image, const TSelection* selection, QPoint* origin = nullptr);

// The power spectrum of an image as a new image owned by the caller: the
// transform, centred, modulus squared, log display, reciprocal units.
TImage* powerSpectrum(const TImage& image);

// Reverses the byte order of count values of the type in place: 2-byte
// types 3 and 4, 4-byte types 5, 6, 7, 11, 8-byte type 8, both parts of the
// complex types 9 and 10; single bytes and unknown codes are left alone.
void swapPixelBytes(void* data, int count, PixelType type);

// The first position p in [data, end - n) (n the pattern's length) where the
// pattern occurs; a match ending exactly at end is not found. Null when none.
const char* findPattern(const char* data, const char* pattern, const char* end);
