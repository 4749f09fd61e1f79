#include "reader_test_support.h"

#include "model/image/replaced_source.h"
#include "model/imagefiles/tiff_writer.h"

#include <QTemporaryDir>

// What a save of some images loses of the TIFF or MRC file it replaces:
// the pages beyond those written (the ones Quarvex cannot read counted
// apart) and the description the writer does not write; nothing of a file
// the writer itself made.
TEST(ReplacedImageFile, NamesThePagesSectionsAndMetadataASaveDoesNotWrite)
{
    QTemporaryDir dir;
    std::vector<float> ramp(12 * 7);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i % 12) * 0.5f - 1.0f;
    TImage page(12, 7, ramp.data(), 90.0f, kPixelFloat);
    const QString ours = dir.filePath("ours.tif");
    ASSERT_TRUE(saveImagesAsTiff(ours, kImageFileTiffFloat, 3, [&](int) -> TImage& { return page; }));

    const struct {
        QString path;
        int written;
        const char* lost; // empty: nothing
    } cases[] = {
        {dataPath("tiff_mixed_pages.tif"), 1,
         "It holds 8 other pages (5 of them pages Quarvex cannot read), which this save does not write: replacing "
         "the file loses them."},
        {dataPath("tiff_mixed_pages.tif"), 4,
         "It holds 5 other pages (all of them pages Quarvex cannot read), which this save does not write: replacing "
         "the file loses them."},
        {dataPath("tiff_preview_data.tif"), 1,
         "It holds 1 other page (one Quarvex cannot read) and an image description, which this save does not write: "
         "replacing the file loses them."},
        {dataPath("tiff_ome.ome.tif"), 1,
         "It holds OME-XML metadata, which this save does not write: replacing the file loses it."},
        {dataPath("mrc_mode6_stack.mrc"), 1, "It holds 2 other sections, which this save does not write: replacing "
                                             "the file loses them."},
        {ours, 1, "It holds 2 other pages, which this save does not write: replacing the file loses them."},
        {ours, 3, ""},
        {dataPath("mrc_mode2.mrc"), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1, %2 written").arg(c.path).arg(c.written).toStdString());
        EXPECT_EQ(replacedImageFileLoss(c.path, c.written), QString(c.lost));
    }
}
