#pragma once

// What images, volumes and stacks ask of the windows that show them: opening
// an image or graph window, their context menus and property editor, and
// telling the window an image, a title or a redraw. The image windows
// implement it and install it at start-up; until then (and in tools and
// tests that install nothing) images live without windows: nothing opens
// and nothing is asked.

#include "core/geometry.h"

#include <QString>

class QContextMenuEvent;
class QWidget;
class TImage;
class TImageStack;
class TObjectOwner;
class TSectionImage;

class ImageViews
{
public:
    virtual ~ImageViews();

    // The window part of TImage::showInWindow: raises the window the image
    // already has, or adopts the given one (placing the image in rect, or in
    // its own rectangle), or opens a new image window (a graph window for a
    // curve) that owns the image.
    virtual void showImage(TImage& image, QWidget* target, const IntRect* rect) = 0;
    // The owner as a document window, or null for a drawing area or none.
    virtual QWidget* documentWindow(TObjectOwner* owner) = 0;

    // In an image window, the display modes and extractions of a complex
    // image; true when the menu was shown.
    virtual bool showComplexImageMenu(TImage& image, QContextMenuEvent* event) = 0;
    // In a document window, a volume section's menu (save the volume as MRC,
    // its 3-D display and iso-surface); true when the menu was shown.
    virtual bool showSectionImageMenu(TSectionImage& image, QContextMenuEvent* event) = 0;
    // The image information dialog; the window repaints after OK.
    virtual void editImageProperties(TImage& image) = 0;

    // Shows the stack's current image in the stack's window, or in a new
    // one, titled with the stack's name.
    virtual void showStackPosition(TImageStack& stack) = 0;
    // Makes the image the one its image or graph window shows.
    virtual void setWindowImage(QWidget* window, TImage* image) = 0;

    // The document window's own redraw (an image window re-renders).
    virtual void redrawWindow(TObjectOwner* owner) = 0;
    // An image window repaints and takes the title; other windows do nothing.
    virtual void refreshImageWindow(TObjectOwner* owner, const QString& title) = 0;
    // A tagged window (image or graph) shows its tag and the title, held to
    // 255 bytes when bounded; other windows do nothing.
    virtual void setTaggedWindowTitle(TObjectOwner* owner, const QString& title, bool bounded) = 0;
};

// The installed views (not owned), or null.
void setImageViews(ImageViews* views);
ImageViews* imageViews();
