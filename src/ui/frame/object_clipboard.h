#pragma once

// The object clipboard: a copy of the last copied document object (crystal,
// cross-section, interface, diffraction pattern, image) or of the display
// objects copied in an image window. Pasting opens a new window of the first
// object's kind or adds a copy to the current view. Nothing is read back from
// the system clipboard.

#include "core/geometry.h"

class QImage;
class QPainter;
class TObject;
class TObjectList;

class ObjectClipboard
{
public:
    ObjectClipboard();
    ~ObjectClipboard();
    ObjectClipboard(const ObjectClipboard&) = delete;
    ObjectClipboard& operator=(const ObjectClipboard&) = delete;

    // The rectangle that holds every clipboard object.
    void bounds(IntRect& out);
    // White over bounds, then every object from the list's head to its tail.
    void draw(QPainter* painter);

    // The copied objects; owning, never null.
    TObjectList* objects;
};

// The one clipboard of the program.
extern ObjectClipboard* gObjectClipboard;

// Deletes every object on the clipboard. The clipboard owns its copies even
// when they are of a kind that lists do not delete (crystals).
void clearObjectClipboard();
// Replaces whatever the clipboard holds by the object, which it owns from then on.
void putObjectOnClipboard(TObject* object);
// Puts a picture on the system clipboard.
void copyImageToSystemClipboard(QImage picture);
// Records whether the system clipboard holds what the object clipboard should
// put there; false exports at once. Only an image puts its own picture
// there; for every other object the copying window's picture stays.
void updateSystemClipboard(bool upToDate);
// Copy of a window that holds no document object of its own: empties the
// object clipboard, so that Paste does not bring back an older copy, and
// leaves the window's picture on the system clipboard.
void copyWindowPicture(const QImage& picture);

// Paste of a document: a copy of the clipboard's crystal, image or
// diffraction pattern opens in a new window of its kind. True when the
// object is such a document (the window opened); false for other kinds,
// which the pasting window handles itself.
bool openCopyOfClipboardDocument(TObject* object);
