#pragma once

// The tags "A0" ... "A499" that image and graph windows put before their
// titles, so that a user can tell apart windows of images with the same
// name. One program-wide table of 500 flags serves both kinds of window.

#include <QString>
#include <cstdint>

class TObjectOwner;

inline constexpr int kWindowTagCount = 500;

// Entry n is non-zero while tag n is in use; null until the first window
// asks for a tag.
extern std::uint8_t* windowTagTable;

// The tag part of a window that shows an image or curves. The tag text is
// empty while the window holds no tag (all 500 were in use).
class TTaggedWindow
{
public:
    virtual ~TTaggedWindow();

    // Reserves a tag and writes it into windowTag and, when given, into
    // imageTag: a negative request takes the lowest free tag (none when all
    // are in use); a request above 499 shows "Please use a window tag in the
    // range 0-499" and takes 499; 0 to 499 is taken as it is, even when
    // another window holds it.
    void allocateWindowTag(short requested, std::int16_t* imageTag);
    // Gives the tag back to the table; nothing without a tag.
    void releaseWindowTag();
    bool hasWindowTag() const { return windowTag[0] != '\0'; }
    // "tag : title" bounded to 255 bytes of Latin-1, or the title alone
    // without a tag.
    QString taggedTitle(const QString& title) const;

    char windowTag[16] = {};
};

// The tag part of the window an object lives in, or null.
TTaggedWindow* taggedWindowOf(TObjectOwner* owner);
