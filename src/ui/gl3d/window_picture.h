#pragma once

// Copy of the 3-D windows, which take the rendered picture of their OpenGL
// view rather than a document object (Save Window As Image is the frame
// window's own, on the picture each window gives).

class QImage;

// Empties the object clipboard and leaves the picture on the system clipboard.
void copyWindowPicture(const QImage& picture);
