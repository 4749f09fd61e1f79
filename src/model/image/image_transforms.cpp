#include "model/image/image_transforms.h"

#include "model/image/array2d.h"
#include "model/image/image.h"

#include <QString>

namespace {

TImage* titled(TImage* result, const char* prefix, const TImage& source)
{
    if (result)
        result->setTitle(QString::fromLatin1(prefix) + source.name);
    return result;
}

} // namespace

QString copyTitle(const QString& name)
{
    return (name.isEmpty() ? QStringLiteral("untitled") : name) + QStringLiteral(" copy");
}

TImage* fourierTransformOf(const TImage& image, const TSelection* selection)
{
    TImage* copy = copyOfSelection(image, selection);
    if (!copy)
        return nullptr;
    copy->fourierTransform();
    return titled(copy, "Fourier Transform of ", image);
}

TImage* inverseFourierTransformOf(const TImage& image)
{
    auto* copy = new TImage(image, nullptr);
    // Pixels in natural order (a pasted part of a spectrum, a spectrum read
    // from a file) hold the origin in their middle, as the transform window
    // shows it: it goes to pixel (0, 0) first, or the result would come out
    // multiplied by (-1)^(x + y).
    if (!copy->store->isWrapped)
        copy->store->wrapOrigin();
    copy->store->inverseFFT(false, true);
    copy->data = copy->store->data;
    copy->angle = static_cast<float>(180.0 - copy->angle);
    copy->isComplex = copy->store->isComplex;
    copy->isLogScaled = false;
    copy->toggleReciprocalUnits();
    copy->store->resetStatistics();
    copy->contrast = 1.0f;
    copy->brightness = 0.5f;
    copy->isRealSpace = true;
    copy->isDisplayRangeLocked = false;
    copy->complexDisplayMode = kDisplayModulus;
    return titled(copy, "Inverse Fourier Transform of ", image);
}

TImage* inverseOf(const TImage& image)
{
    auto* copy = new TImage(image, nullptr);
    copy->invert();
    return titled(copy, "Inverse of ", image);
}

TImage* powerSpectrumOf(const TImage& image)
{
    TImage* spectrum = powerSpectrum(image);
    if (spectrum)
        spectrum->invert();
    return titled(spectrum, "Power Spectrum of ", image);
}
