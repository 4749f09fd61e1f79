#pragma once

// Reading baseline TIFF files: uncompressed strips of grey, palette-index
// or RGB pixels (1-bit bilevel, 8, 16 and 32-bit integers, 32 and 64-bit
// floats, pairs of floats or complex samples as complex pixels; RGB of 8 or
// 16 bits, interleaved or planar, weighted to grey, an alpha sample left
// aside; of a grey page with more samples per pixel than it uses, the first
// of each pixel, the log naming samples left out that are not alpha), one or
// more pages. A page in a layout the reader does not
// convert is refused naming it: its samples per pixel, bits, sample format,
// planar configuration or compression.
// Tiled, compressed and BigTIFF files are refused with one message. Every file the program's TIFF
// writer makes reads back.
//
// Each file gets a fresh TiffInfo. Within a file a directory starts from
// what the previous one left for the tags TIFF gives no default
// (dimensions, photometric interpretation, colour map); tags with a default
// (compression, bits and samples per pixel, sample format) start from it.
// Every size and offset is checked against the file before it is used; a
// directory whose strips do not lie in the file, or hold fewer bytes than
// the pixels need, fails its page.

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <vector>

class BoundedReader;
class TImage;
class TaskProgress;

// The record of the file being read: the tags of the current directory and
// where its strips lie.
struct TiffInfo {
    std::uint16_t byteOrder = 0;        // 0x4949 "II" or 0x4D4D "MM"
    std::uint16_t version = 0;          // 42 in valid files; not checked
    std::uint32_t directoryOffset = 0;  // the directory to read next; 0 ends the pages
    std::uint32_t width = 0, height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t compression = 1;
    std::uint16_t photometric = 0;
    std::uint16_t sampleFormat = 1;     // 1 unsigned, 2 signed, 3 float, 4 undefined, 5, 6 complex
    std::uint16_t planarConfig = 1;     // 1 samples of a pixel together, 2 one plane per sample
    // SamplesPerPixel was given: the counts of BitsPerSample and
    // SampleFormat no longer decide the samples per pixel (writers give
    // SampleFormat once for every sample).
    bool samplesPerPixelGiven = false;
    bool tiled = false;                 // tiles in place of strips (not read)
    std::uint16_t extraSamples = 0;     // samples the file calls alpha or unspecified extras (never data)
    // Of the extra samples, in order, which the file calls alpha (the first
    // kMaxSamplesNamed of them).
    static constexpr std::uint32_t kMaxSamplesNamed = 64;
    std::vector<bool> alphaSamples;
    QString problem;                    // why the last directory cannot be read, for the user
    // The last directory's entries were read whole (its next offset is
    // known): a problem then concerns its page alone, not the chain of pages.
    bool directoryRead = false;
    std::uint32_t stripCount = 0;
    std::vector<std::uint32_t> stripOffsets, stripByteCounts;
    std::uint32_t rowsPerStrip = 0;
    std::uint32_t xResolution = 0, yResolution = 0; // value fields (offsets of rationals)
    std::uint16_t resolutionUnit = 2;
    std::uint32_t colorMapEntries = 0;  // per channel
    std::uint32_t colorMapOffset = 0;
    std::vector<std::uint16_t> colorMap; // reds, then greens, then blues
    bool swapped = false;                // the file's byte order is not the host's

    // The pixel bytes of the current directory, strips in order: pointing
    // into the file when the strips follow one another there, else into
    // stripBuffer.
    const unsigned char* strips = nullptr;
    qint64 stripBytes = 0;
    std::vector<unsigned char> stripBuffer;

    // True when a page of this directory is a complex image: exactly two
    // samples per pixel of sample format 3, 5 or 6 of which the file calls
    // none an extra sample (alpha is never data), or one sample of complex
    // float format 6 (64 or 128 bits, real and imaginary parts).
    bool isComplexPage() const;
    // Bytes of pixel data the directory's tags promise, and at least what
    // readPixels takes from the strips.
    qint64 pixelBytesNeeded() const;
    // The conversion reports to this (when set) band by band of rows, and
    // stops when the user cancels there.
    TaskProgress* progress = nullptr;
    bool cancelled = false;

    // Converts the strip bytes into the image's store (width x height
    // floats, or pairs for a complex page); formats it does not read leave
    // the store as it is.
    void readPixels(float* out);
    // Converts n pixels from the first (counted row by row).
    void readPixelRange(float* out, qint64 first, qint64 n) const;
};

// Reads the file; true with a new image (owned by the caller) when a page
// was read. Several pages ask which one to keep, naming those that cannot be
// read; Cancel opens nothing. Failures show their message and leave the
// pointer untouched.
bool readTiffFile(const QString& path, TImage*& image);

// The most pages the reader walks in a file (pages past it are not offered,
// and the question and the log say so); 0 or less restores the reader's own
// limit. Returns the previous limit. For tests, which cannot write files of
// a million pages.
int injectTiffPageLimit(int pages);

// What a TIFF file holds, as the reader walks it: its pages, how many of
// them the reader cannot read, and the first page's ImageDescription (OME-XML
// or other text), which the program's writer does not write. ok is false for
// a file that is no TIFF the reader takes (BigTIFF, no header).
struct TiffFileSummary {
    bool ok = false;
    int pages = 0;
    int unreadable = 0;
    bool description = false; // the first page carries an ImageDescription
    bool omeXml = false;       // and it is an OME-XML document
};
TiffFileSummary summarizeTiffFile(const QString& path);

// Reads the directory at info.directoryOffset, checks its strips and its
// colour map against the file and leaves the next directory's offset in
// the record. False, with the reason in info.problem, when the page cannot
// be read; with info.directoryRead the next directory's offset is in the
// record all the same, and only this page is lost.
bool readTiffDirectory(BoundedReader& file, TiffInfo& info);

// Decodes one 12-byte entry into the record. False when the values the
// entry points at do not lie in the file.
bool readTiffTag(BoundedReader& file, TiffInfo& info, const unsigned char* entry);

// Gathers the strips of a directory whose strips were checked: points into
// the file when they are contiguous there, else copies them.
void gatherTiffStrips(const BoundedReader& file, TiffInfo& info);
