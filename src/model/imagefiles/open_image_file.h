#pragma once

// Turning an image file into an image object: the reader is chosen from the
// file's suffix. Neither function shows the image; the caller owns what it
// gets (for a stack or a volume, its first image or section image, through
// which it reaches the whole) and decides where it goes.

#include <QString>

class TImage;

// The settings key of the folder image files are opened from.
inline constexpr const char* kImageOpenFolderKey = "images/opendirectory";

// Chooses the reader by the file's kind (fileKindOf: its whole suffix, case
// ignored, and for ".dat" its first bytes): raw import; TIFF; DM3, the tag
// reader, then the byte scan (one message naming the file and the reason
// when neither reads it and neither said why); DM4 refused with its reason;
// .ebn; MRC (.mrc, .mrcs and EMDB's .map); SER; EMI (the description of a
// SER series) refused with a message that names the SER files beside it.
// HDF5 files give null without a message, as the caller opens them in the
// inspector; a structure file or a file of no known kind gives null with
// notAnImageFileText's message. The file's folder is stored as the folder to
// open images from, whatever the outcome.
TImage* openImageFile(const QString& path);

// The part of a refusal shared by every way of opening a file: "its kind is
// not known by its suffix".
QString unknownKindText();
// The kinds of file images are read from, with their suffixes, for a
// message: "TIFF (.tif, .tiff), DM3 (.dm3), ...".
QString imageFileKindsText();
// A file's suffix for a message: ".mat", or "it has none".
QString fileSuffixText(const QString& path);
// Why a file no image reader takes opens no image (after "<path>: "):
// Quarvex does not read it as an image, what the file is (a structure file,
// or of no kind known by its suffix, which is named) and what it reads.
QString notAnImageFileText(const QString& path);

// Asks for an image file ("Open Image File") and reads it; null when the
// user cancels, the file cannot be opened or nothing was read (every one
// but the cancel said why, an HDF5 file too: its images are taken in the
// inspector).
TImage* openImageFileFromDialog();

// The image alone, for a caller that keeps an image without its window (a
// background picture): a member of a stack or the section image of a volume
// is copied out and its stack or volume deleted; a plain image is returned
// as it is. Null stays null.
TImage* takeStandaloneImage(TImage* image);

// Deletes what openImageFile gave: a stack's member or a volume's section
// image with its stack or volume, a plain image alone. Null is ignored.
void releaseOpenedImage(TImage* image);
