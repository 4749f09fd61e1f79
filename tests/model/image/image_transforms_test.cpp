// The transforms of an image that cannot be held: the command's message
// names the transform, the image's size, what it needed and what can
// still be given (the free memory injected, so no figure depends on the
// machine).

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/system_memory.h"
#include "model/image/image.h"
#include "model/image/image_transforms.h"

namespace {

TEST(ImageTransforms, ATransformThatCannotBeHeldNamesItsSize)
{
    const TImage image(1024, 512, nullptr, 90.0f, kPixelFloat);
    const struct {
        const char* transform;
        std::function<TImage*()> run;
    } cases[] = {
        {"Fourier transform", [&] { return fourierTransformOf(image, nullptr); }},
        {"power spectrum", [&] { return powerSpectrumOf(image); }},
        {"inverse Fourier transform", [&] { return inverseFourierTransformOf(image); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transform);
        const ScopedMemoryFigures scarce(qint64(1) << 20);
        try {
            std::unique_ptr<TImage> result(c.run());
            ADD_FAILURE() << "the transform was made";
        } catch (const std::bad_alloc& failure) {
            EXPECT_EQ(notEnoughMemoryText(failure, QStringLiteral("what it needed")),
                      QStringLiteral("There is not enough memory for the %1 of an image of 1024 x 512 pixels (4.0 MB); "
                                     "1.0 MB can still be given.")
                          .arg(c.transform));
        }
    }
    // With room, the transform is made.
    std::unique_ptr<TImage> made(fourierTransformOf(image, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isComplex);
}

} // namespace
