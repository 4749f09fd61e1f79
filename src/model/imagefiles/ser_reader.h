#pragma once

// TSerReader: reads a SER series file (a header, the offset arrays of the
// data elements and of their time tags, then the elements: calibrated 1-D
// spectra or 2-D images) into an image, or into an image stack when the
// series holds several elements.
//
// Versions: files of SeriesVersion 0x0210 hold 32-bit offsets; from 0x0220
// on the offset of the offset arrays and every data and tag offset are
// 64-bit. Every element is checked against the file before its image is
// made: what lies past the end is logged and left out, the other elements
// still open, and one message names the file, says how many of how many
// elements were opened and why the first one left out was. Elements whose
// values together exceed the file (one element named by many offsets) mark a
// damaged file, and elements that need
// more memory than is free a file too large: both are refused with a message
// (an allocation that fails all the same keeps the elements read before it
// and says so).
// Image rows are stored bottom row first and shown the right way up. Image
// steps are metres (shown in nm), or 1/m (shown in 1/nm) for diffraction
// patterns: the EMI file beside the series (name.emi beside name_1.ser)
// says which; without it, a step over 1 mm is taken as 1/m. A file
// that gives no element at all, or whose element offsets point into its own
// header and offset tables, shows one message naming the file and the reason.

#include <QString>
#include <QtGlobal>
#include <cstdint>

#include "core/bounded_reader.h"
#include "model/image/pixel_type.h"

class TImage;
class TImageStack;

class TSerReader
{
public:
    // Opens and reads the file; never throws.
    explicit TSerReader(const QString& path);
    TSerReader(const TSerReader&) = delete;
    TSerReader& operator=(const TSerReader&) = delete;

    // Parses the file and builds the result.
    void read();
    // Copies count values of the width from the cursor and advances; false
    // (logged, destination unchanged) when they would pass the end of the
    // file. Values are byte-reversed when the file's order is foreign.
    bool readValues(int width, void* destination, qint64 count);

    // The PixelType of an element data type (unknown real types read as
    // 32-bit floats; 9 and 10 are complex pairs).
    static PixelType pixelTypeOf(int dataType);

    TImage* result = nullptr;     // the single image or the stack's first; the caller takes it
    TImageStack* stack = nullptr; // when the series holds several elements
    bool swap = false;

private:
    template <typename T>
    bool readValue(T& out) { return readValues(sizeof(T), &out, 1); }
    // An offset of the file's width (32 or 64 bits) as a signed 64-bit value.
    bool readOffset(qint64& out);
    // Reads element number index (from 1), which begins at the cursor, and
    // adds its image; false (with the reason in problem_) when it could not
    // be read.
    bool readElement(std::uint32_t dataTypeId, bool several, qint64 index);
    // Whether image steps are metres or 1/m, from the EMI file beside the
    // series when it says (scanSeries: the series runs over scan positions).
    void chooseStepUnit(bool scanSeries);

    BoundedReader file_;
    QString path_;
    QString baseName_;
    bool wideOffsets_ = false;
    QString problem_; // why nothing was read, or the last element was left out, when known
    qint64 elementsRead_ = 0;
    qint64 valueBytes_ = 0; // in the file, of the elements read so far
    qint64 storeBytes_ = 0; // in memory, of the elements read so far
    qint64 memoryFree_ = -1; // before the first element
    QString refusal_;       // why the file is refused (damaged, too large), once known
    bool spoken_ = false;   // a message was shown already, or the user cancelled
    // Image steps in 1/m (a diffraction pattern): as the EMI file says, or,
    // without one, when the first image's step is longer than any image's.
    enum class Reciprocal { Unknown, No, ByEmi, BySize };
    Reciprocal reciprocal_ = Reciprocal::Unknown;
    QString emiPath_;
    bool reciprocalLogged_ = false;
};
