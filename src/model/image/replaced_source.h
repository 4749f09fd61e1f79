#pragma once

// A save that replaces an image file writes only what the window holds: the
// other pages of a TIFF file (those Quarvex cannot read among them), the
// other sections of an MRC file, and the metadata the writers do not keep
// (a TIFF's ImageDescription, OME-XML above all) would be gone. A page or
// a stack saved over the very file it came from is the usual way to lose
// them, so the replace question of every save that may write such a file
// says what.

#include <QString>

class TImage;

// The images a save of the image in the file type writes: a stack's images
// or a volume's sections to TIFF and MRC, one image otherwise.
int imagesWrittenBySave(const TImage& image, int fileType);

// What replacing the image file at target by a save of `written` images
// loses, as a sentence for the replace question ("It holds 8 other pages
// (5 of them pages Quarvex cannot read) and OME-XML metadata, which this
// save does not write: replacing the file loses them."); empty when target
// holds no more than that (or is no TIFF or MRC file).
QString replacedImageFileLoss(const QString& target, int written);

// The same for a save of the image in the file type.
QString replacedSourceLoss(const TImage& image, const QString& target, int fileType);
