#pragma once

// Opening an MRC file as an image. One section gives a plain TImage; for
// several the user chooses between an image stack and a 3-D volume, and the
// caller gets the stack's first image or the volume's section image, from
// which it reaches the whole (TStackImage::stack, TSectionImage::volume).

#include <QString>

class TImage;

// The data are shown in x, y, z order whatever order the file stores them
// in, with the voxel sizes the cell and its sampling give.
//
// The image (owned by the caller, through its stack or volume for several
// sections), or null: a file that cannot be opened shows "Unable to open
// file" with the file and the reason; a file too short for its header, a
// header that makes no sense or gives no sections, and a stack or volume
// that cannot be held, show the file and the reason; a cancelled choice
// gives null without a message.
TImage* readMrcFile(const QString& path);
