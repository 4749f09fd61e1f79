// Load Background Image of the diffraction window reads an image file
// through the image-file dialog.

#include <gtest/gtest.h>

#include "ui/diffraction/diffraction_window.h"
#include "model/diffraction/recip_lattice.h"
#include "diffraction_test_support.h"
#include "document_window_test.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "scripted_user_interaction.h"

namespace {

using DiffractionBackgroundFile = DocumentWindowTest;

TEST_F(DiffractionBackgroundFile, LoadsAStandaloneImageFromAFile)
{
    auto* pattern = new TRecipLattice(makeCopper(), kSADPattern, true);
    pattern->setZoneAxis(Vector4(0, 0, 1));
    auto* window = new TDiffractionWindow(pattern, nullptr);

    // A series file: the background is a copy of its first image, the
    // series itself is not kept.
    scriptedUi().queueAnswer(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/ser_v210_images.ser"));
    window->doCommandLoadBackgroundImage();
    auto* image = dynamic_cast<TImage*>(window->backgroundImage);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(dynamic_cast<TStackImage*>(image), nullptr);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 8);
    EXPECT_FALSE(window->scaleImageToModel);
    EXPECT_FALSE(window->backgroundImage->bounds.isEmpty());

    // Cancelling removes the old background all the same.
    window->doCommandLoadBackgroundImage();
    EXPECT_EQ(window->backgroundImage, nullptr);
}

} // namespace
