#pragma once

// Copy and Save Screen of the 3-D windows, which take the rendered picture
// of their OpenGL view rather than a document object.

class QImage;
class QString;

// Empties the object clipboard and leaves the picture on the system clipboard.
void copyWindowPicture(const QImage& picture);

// Asks for a file ("Save Screen As", proposing "/" + title + ".png", images
// of type tif, png or gif) and writes the picture in the format the chosen
// file's suffix names (png when it has none). Cancelling or choosing nothing
// writes nothing; a failed write is reported with its reason.
void saveWindowPicture(const QImage& picture, const QString& title);
