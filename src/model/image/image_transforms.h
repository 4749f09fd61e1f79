#pragma once

// The four transforms that image and graph windows offer on their image:
// each returns a new image (owned by the caller) already titled with its
// prefix and the source's name, ready to be shown in a window of its own.

class QString;
class TImage;
class TSelection;

// The name of a duplicate or a pasted copy of an image named `name`:
// "name copy" ("untitled copy" for an image without a name).
QString copyTitle(const QString& name);

// "Fourier Transform of ": the part inside the selection (the whole image
// without one); null when the selection lies wholly outside the image.
TImage* fourierTransformOf(const TImage& image, const TSelection* selection);
// "Inverse Fourier Transform of ": real values scaled by 1/(width x height),
// real-space units, default display. Pixels in natural (centred) order are
// wrapped first, their middle pixel (width / 2, height / 2) taken as the
// origin.
TImage* inverseFourierTransformOf(const TImage& image);
// "Inverse of ": the values negated.
TImage* inverseOf(const TImage& image);
// "Power Spectrum of ": the negated power spectrum, so bright peaks show dark.
TImage* powerSpectrumOf(const TImage& image);
