#pragma once

// The byte scan of a DM3 file, for files whose tag tree the tag reader
// cannot use: it searches for a few tag names followed by "%%%%" and reads
// the values right after them (the data-type, dimensions, scale, units and
// image-data tags of the first image, or of the second when the first is
// the RGBA thumbnail). Values are taken in the host's byte order. Every
// match and value is checked against the end of the file.

#include <QString>

class TImage;

// One 2-D image (owned by the caller), or null: a file that cannot be
// opened (after an information box) or a data type it does not know
// (after "Unknown Image Format"); silently when a tag is missing or its
// value or the pixels would lie past the end of the file.
// When `reported` is given it is set to whether a message was shown.
TImage* scanDmFile(const QString& path, bool* reported = nullptr);
