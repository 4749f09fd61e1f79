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

// Gives the vector to discsHiddenByNearer through its index callback. The answer has one flag per
// disc in the same back-to-front order, so a later index means a nearer disc.
std::vector<bool> hiddenOf(const std::vector<OccludingDisc>& discs, int width = 100, int height = 100)
{
    return discsHiddenByNearer(
        static_cast<int>(discs.size()), [&](int i) { return discs[size_t(i)]; }, width, height, 2.0);
}

// The two flags say that the disc is drawn and that its inside is filled; the outline flag that
// may follow them is left at its default.
OccludingDisc solid(double x, double y, double r)
{
    return {x, y, r, true, true};
}

} // namespace

TEST(DiscOcclusion, OnlyDiscsWhollyUnderNearerSolidDiscsAreLeftOut)
{
    // Each of these two lacks one of the conditions for covering others: the first is drawn but
    // not filled, the second is filled but not drawn.
    const OccludingDisc outlineOnly{50, 50, 20, true, false};
    const OccludingDisc notDrawn{50, 50, 20, false, true};
    // A disc must lie well inside a nearer one to count as hidden. The one at x = 64 reaches 14 +
    // 3 = 17 from the centre, within the radius of 20, and is still drawn. Discs with the same
    // centre and radius are the exception, since they cover the same pixels, unless the one behind
    // has an outline that the nearer one lacks.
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
        {"covered by two discs together", {solid(50, 50, 6), solid(42, 50, 16), solid(58, 50, 16)}, true},
        {"one of the two alone", {solid(50, 50, 6), solid(42, 50, 16)}, false},
        {"stacked behind a disc of the same centre and radius", {solid(50, 50, 3), solid(50, 50, 3)}, true},
        {"stacked behind a smaller one", {solid(50, 50, 4), solid(50, 50, 3)}, false},
        {"outlined, stacked behind one without outline", {{50, 50, 3, true, true, true}, solid(50, 50, 3)}, false},
        {"stacked behind an outlined one", {solid(50, 50, 3), {50, 50, 3, true, true, true}}, true},
        {"at the edge of the picture", {solid(2, 50, 3), solid(2, 50, 30)}, false},
        {"wholly outside it", {solid(-40, 50, 3), solid(-40, 50, 30)}, false},
    };
    for (const auto& c : cases) {
        const std::vector<bool> hidden = hiddenOf(c.discs);
        EXPECT_EQ(hidden[0], c.hidden) << c.what;
        EXPECT_FALSE(hidden.back()) << c.what << ": the nearest disc is always drawn";
    }
    EXPECT_TRUE(hiddenOf({}).empty());
    // In a picture without any pixels nothing counts as hidden, though the same pair gives true
    // for the first disc at 100 x 100.
    EXPECT_EQ(hiddenOf({solid(50, 50, 3), solid(50, 50, 20)}, 0, 0), std::vector<bool>(2, false));
}

// A block of 8 x 8 x 8 cells of a two-element cubic cell, seen down [001]
// (columns of atoms stack exactly) and down [123], with some atoms
// selected, outlined and hidden; painted shaded and flat without
// anti-aliasing, with and without leaving out the atoms others hide: the
// same pixels. Down [001] many of the atoms are left out.
TEST(DiscOcclusion, AtomsLeftOutLeaveTheSamePicture)
{
    constexpr int kSide = 640;
    for (const Vector4& zone : {Vector4(0.0, 0.0, 1.0, 0.0), Vector4(1.0, 2.0, 3.0, 0.0)}) {
        std::unique_ptr<TCrystal> crystal(newCubicP1Crystal(
            4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.5, 0.5, 0.5}, {8, 0.5, 0.0, 0.0}, {29, 0.25, 0.75, 0.25}}));
        crystal->setNumberOfUnitCells(8, 8, 8);
        crystal->setZoneAxis(zone);
        // The rectangle has to be in place before zoomToFit and centerInView use it, and the
        // projection comes last so that the records match the final zoom, radius and position.
        crystal->viewRect = QRect(0, 0, kSide, kSide);
        crystal->buildDisplayList();
        crystal->zoomToFit();
        crystal->radiusScale = 1.0f;
        crystal->centerInView();
        crystal->projectDisplayList();
        // 512 cells of 4 atoms make 2048 records even before the images on the far faces.
        ASSERT_GT(crystal->displayCount, 2000);
        const int states[] = {kAtomSelected, kAtomStyle3, kAtomStyle4, kAtomHidden, kAtomFlagged};
        // Every 37th record takes the next of the five states: 0, 37, 74, 111 and 148 get one
        // each, and 185 starts again with the first. The record and its atom both hold a state, so
        // both are set.
        for (int i = 0; i < crystal->displayCount; i += 37)
            crystal->displayAtoms[i].state = crystal->displayAtoms[i].atom.state = states[(i / 37) % 5];
        // Points into the display list, so it can only be chosen once the list is built.
        crystal->currentAtom = &crystal->displayAtoms[crystal->displayCount / 2];

        for (bool shaded : {true, false}) {
            crystal->shadeAtoms = shaded;
            // The switch is global and not part of the crystal, so it is set back to true after
            // each painting; otherwise the next test would inherit it.
            auto paint = [&](bool skip) {
                QImage image(kSide, kSide, QImage::Format_RGB32);
                // A new QImage has undefined pixels, which would make the comparison meaningless
                // wherever nothing is painted.
                image.fill(Qt::white);
                QPainter painter(&image);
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
            EXPECT_EQ(differing, 0) << (shaded ? "shaded" : "flat") << ", zone " << zone.z;
        }

        // Equal pictures would also result if no atom were ever left out, so this counts the
        // hidden discs where the columns stack. The states are ignored here: every record goes in
        // as drawn, filled and without outline.
        if (zone.z == 1.0) {
            int left = 0;
            const std::vector<bool> hidden = discsHiddenByNearer(
                crystal->displayCount,
                [&](int i) {
                    const DisplayAtom& d = crystal->displayAtoms[i];
                    return OccludingDisc{double(int(d.screenX)), double(int(d.screenY)), double(d.pixelRadius),
                                         true, true, false};
                },
                kSide, kSide, 2.0);
            for (bool h : hidden)
                left += h;
            // With more than a third of the discs hidden, the comparison above did cover real
            // omissions.
            EXPECT_GT(left, crystal->displayCount / 3);
        }
    }
}
