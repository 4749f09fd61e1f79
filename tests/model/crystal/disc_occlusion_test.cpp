// Leaving out the atoms nearer atoms bury in the 2-D paint: which discs count
// as hidden, and that a large crystal's picture stays the same pixel for pixel.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/crystal_object.h"
#include "model/crystal/disc_occlusion.h"
#include "test_crystal_builder.h"

namespace {

std::vector<bool> hiddenOf(const std::vector<OccludingDisc>& discs, int width = 100, int height = 100)
{
    return discsHiddenByNearer(
        static_cast<int>(discs.size()), [&](int i) { return discs[size_t(i)]; }, width, height, 2.0);
}

OccludingDisc solid(double x, double y, double r)
{
    return {x, y, r, true, true};
}

} // namespace

TEST(DiscOcclusion, OnlyDiscsWhollyUnderNearerSolidDiscsAreLeftOut)
{
    const OccludingDisc outlineOnly{50, 50, 20, true, false};
    const OccludingDisc notDrawn{50, 50, 20, false, true};
    const struct {
        const char* what;
        std::vector<OccludingDisc> discs; // back to front; the first is asked about
        bool hidden;
    } cases[] = {
        {"small disc behind a large one", {solid(50, 50, 3), solid(50, 50, 20)}, true},
        {"reaching past the nearer disc's solid part", {solid(64, 50, 3), solid(50, 50, 20)}, false},
        {"the same disc in front of the large one", {solid(50, 50, 20), solid(50, 50, 3)}, false},
        {"behind an outline", {solid(50, 50, 3), outlineOnly}, false},
        {"behind a disc that is not drawn", {solid(50, 50, 3), notDrawn}, false},
        {"covered by two discs together", {solid(50, 50, 6), solid(42, 50, 12), solid(58, 50, 12)}, true},
        {"one of the two alone", {solid(50, 50, 6), solid(42, 50, 12)}, false},
        {"at the edge of the picture", {solid(2, 50, 3), solid(2, 50, 30)}, false},
        {"wholly outside it", {solid(-40, 50, 3), solid(-40, 50, 30)}, false},
    };
    for (const auto& c : cases) {
        const std::vector<bool> hidden = hiddenOf(c.discs);
        EXPECT_EQ(hidden[0], c.hidden) << c.what;
        EXPECT_FALSE(hidden.back()) << c.what << ": the nearest disc is always drawn";
    }
    EXPECT_TRUE(hiddenOf({}).empty());
    EXPECT_EQ(hiddenOf({solid(50, 50, 3), solid(50, 50, 20)}, 0, 0), std::vector<bool>(2, false));
}

// A block of 8 x 8 x 8 cells of a two-element cubic cell, turned off its
// axes and zoomed so that most atoms lie behind others, with some atoms
// selected, outlined and hidden; painted shaded and anti-aliased with and
// without leaving out the buried atoms.
TEST(DiscOcclusion, BuriedAtomsLeftOutLeaveTheSamePicture)
{
    std::unique_ptr<TCrystal> crystal(newCubicP1Crystal(
        4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.5, 0.5, 0.5}, {8, 0.5, 0.0, 0.0}, {29, 0.25, 0.75, 0.25}}));
    crystal->setNumberOfUnitCells(8, 8, 8);
    crystal->setZoneAxis(Vector4(1.0, 2.0, 3.0, 0.0));
    crystal->viewRect = QRect(0, 0, 300, 240);
    crystal->buildDisplayList();
    crystal->zoomToFit();
    crystal->radiusScale = 1.0f;
    crystal->projectDisplayList();
    ASSERT_GT(crystal->displayCount, 2000);
    const int states[] = {kAtomSelected, kAtomStyle3, kAtomStyle4, kAtomHidden, kAtomFlagged};
    for (int i = 0; i < crystal->displayCount; i += 37)
        crystal->displayAtoms[i].state = crystal->displayAtoms[i].atom.state = states[(i / 37) % 5];

    for (bool shaded : {true, false}) {
        crystal->shadeAtoms = shaded;
        auto paint = [&](bool skip) {
            QImage image(300, 240, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            skipHiddenAtomDiscs(skip);
            crystal->drawDisplayList(&painter);
            skipHiddenAtomDiscs(true);
            return image;
        };
        const QImage all = paint(false);
        const QImage skipped = paint(true);
        ASSERT_EQ(all.size(), skipped.size());
        int differing = 0;
        for (int y = 0; y < all.height(); ++y)
            for (int x = 0; x < all.width(); ++x)
                differing += all.pixel(x, y) != skipped.pixel(x, y);
        EXPECT_EQ(differing, 0) << (shaded ? "shaded" : "flat");
    }

    // Much of the block is buried.
    int buried = 0;
    const std::vector<bool> hidden = discsHiddenByNearer(
        crystal->displayCount,
        [&](int i) {
            const DisplayAtom& d = crystal->displayAtoms[i];
            return OccludingDisc{double(int(d.screenX)), double(int(d.screenY)), double(d.pixelRadius), true, true};
        },
        300, 240, 2.0);
    for (bool h : hidden)
        buried += h;
    EXPECT_GT(buried, crystal->displayCount / 3);
}
