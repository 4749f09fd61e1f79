#include "model/image/image_transforms.h"

#include "model/image/array2d.h"
#include "model/image/image.h"

#include "core/system_memory.h"

#include <QString>
#include <memory>
#include <new>

namespace {

TImage* titled(TImage* result, const char* prefix, const TImage& source)
{
    if (result)
        result->setTitle(QString::fromLatin1(prefix) + source.name);
    return result;
}

// Runs a transform of the image; when memory runs out on the way, the
// command's message says which transform of which image could not be held
// (the complex result, in bytes) instead of a bare failure.
template <class Transform>
TImage* namingWhatCouldNotBeHeld(const char* transform, const TImage& image, Transform run)
{
    const qint64 bytes = qint64(image.width) * image.height * 2 * qint64(sizeof(float));
    const auto refuse = [&] {
        return OutOfMemory(QStringLiteral("the %1 of an image of %2 x %3 pixels")
                               .arg(QLatin1String(transform))
                               .arg(image.width)
                               .arg(image.height),
                           bytes);
    };
    // Memory the system only promises would end the program when first
    // written: a result beyond what can still be given is refused now.
    const qint64 available = availableMemory();
    if (available >= 0 && bytes > available)
        throw refuse();
    try {
        return run();
    } catch (const std::bad_alloc&) {
        throw refuse();
    }
}

} // namespace

QString copyTitle(const QString& name)
{
    return (name.isEmpty() ? QStringLiteral("untitled") : name) + QStringLiteral(" copy");
}

TImage* fourierTransformOf(const TImage& image, const TSelection* selection)
{
    return namingWhatCouldNotBeHeld("Fourier transform", image, [&]() -> TImage* {
        std::unique_ptr<TImage> copy(copyOfSelection(image, selection));
        if (!copy)
            return nullptr;
        copy->fourierTransform();
        return titled(copy.release(), "Fourier Transform of ", image);
    });
}

TImage* inverseFourierTransformOf(const TImage& image)
{
    return namingWhatCouldNotBeHeld("inverse Fourier transform", image, [&] {
        auto owned = std::make_unique<TImage>(image, nullptr);
        TImage* copy = owned.get();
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
        return titled(owned.release(), "Inverse Fourier Transform of ", image);
    });
}

TImage* inverseOf(const TImage& image)
{
    auto* copy = new TImage(image, nullptr);
    copy->invert();
    return titled(copy, "Inverse of ", image);
}

TImage* powerSpectrumOf(const TImage& image)
{
    return namingWhatCouldNotBeHeld("power spectrum", image, [&] {
        std::unique_ptr<TImage> spectrum(powerSpectrum(image));
        if (spectrum)
            spectrum->invert();
        return titled(spectrum.release(), "Power Spectrum of ", image);
    });
}
