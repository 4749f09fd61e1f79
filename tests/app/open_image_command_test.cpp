// File > Open Image: the chosen file is read by its suffix and shown in a new
// image window that owns the image.

#include "road_test_support.h"

#include "image/image.h"
#include "image/image_stack.h"
#include "image/image_window.h"
#include "imagefiles/open_image_file.h"

namespace {

QString imageFixture(const char* name)
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/") + name;
}

TImageWindow* lastImageWindow()
{
    for (int i = gWindowList.count - 1; i >= 0; --i)
        if (auto* w = dynamic_cast<TImageWindow*>(gWindowList.at(i)))
            return w;
    return nullptr;
}

using OpenImageCommand = RoadTest;

TEST_F(OpenImageCommand, OpensEachFormatInAnImageWindow)
{
    struct Case {
        const char* file;
        int width;
        bool stack;
    };
    const Case cases[] = {{"tiff_uint16_le.tif", 7, false},
                          {"mrc_mode2.mrc", 5, false},
                          {"dm3_thumb_int16.dm3", 64, false},
                          {"ser_v210_images.ser", 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int before = gWindowList.count;
        scriptedUi().queueAnswer(imageFixture(c.file));
        openImageFromDialog();
        ASSERT_EQ(gWindowList.count, before + 1);
        TImageWindow* window = lastImageWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->image, nullptr);
        EXPECT_EQ(window->image->width, c.width);
        EXPECT_EQ(dynamic_cast<TStackImage*>(window->image) != nullptr, c.stack);
        EXPECT_TRUE(window->image->hasFile);
        EXPECT_EQ(window->image->fileInfo.absoluteFilePath(), QFileInfo(imageFixture(c.file)).absoluteFilePath());
        EXPECT_EQ(QSettings().value(kImageOpenFolderKey).toString(), QFileInfo(imageFixture(c.file)).absolutePath());
    }
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

TEST_F(OpenImageCommand, NothingReadOpensNoWindow)
{
    const int before = gWindowList.count;
    openImageFromDialog(); // cancelled
    scriptedUi().queueAnswer(imageFixture("tiff_cmyk.tif"));
    openImageFromDialog();
    EXPECT_EQ(gWindowList.count, before);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList({"Mavrenta does not support CMYK Tiff Files", "Error Reading Tiff Directory"}));
}

} // namespace
