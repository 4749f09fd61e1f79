/*
 * Draws small crystals into an off-screen image and compares chosen pixels with the colours
 * expected there. Tests set up a TCrystal, attach a fake window that supplies the background kind,
 * and take sample positions from the crystal's own projected data. Flat atom colours and opaque
 * fills keep exact comparisons possible, while label text is judged by grey level. Each test
 * detaches the window before it ends.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/frame/window.h"
#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_window_appearance.h"
#include "crystal_edits_support.h"

namespace {

// The background kind is a public field, so a test can switch it between two paints without
// preparing the crystal again.
class FakeCrystalWindow : public TWindow, public CrystalWindowAppearance
{
public:
    FakeCrystalWindow() { kind = kCrystalWindowKind; }
    int backgroundColorKind() const override { return background; }
    Vector3 shadingLightPosition() const override { return kDefaultShadingLight; }
    int background = kBlackBackgroundKind;
};

const QRect kView(0, 0, 400, 300);

// A 4 angstrom cube with one copper atom in its middle, unshaded, in a 400 x 300 view.
void prepare(TCrystal& crystal, TObjectOwner* window)
{
    buildTestCrystal(crystal, 4.0, 4.0, 4.0, {{29, 0.5, 0.5, 0.5}});
    crystal.setWindow(window);
    // Shading would vary the colour across the atom, and its centre pixel could no longer be
    // compared with the plain atom colour.
    crystal.shadeAtoms = false;
    crystal.drawUnitCellOutline = true;
    crystal.setViewRect(kView);
}

QImage paint(TCrystal& crystal, const QColor& background)
{
    // This format reads back with full alpha, as qRgb produces, so whole pixel values can be
    // compared.
    QImage image(kView.size(), QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    crystal.draw(&painter);
    // Painting has to finish before the image is handed back, as the painter would otherwise still
    // be active on it.
    painter.end();
    return image;
}

// The middle of the first edge of the face nearest the viewer.
QPoint frontEdgeMiddle(const TCrystal& crystal)
{
    for (int f = 0; f < 6; ++f) {
        const CellOutlineFace& face = crystal.cellOutlineFaces[f];
        // A positive z normal marks a face turned to the viewer. Its corner y runs upwards and is
        // flipped for the image: with a height of 300, a middle at y = 250 lands on row 50.
        if (face.normal[2] > 0.0)
            return QPoint(roundToInt((face.corners[0][0] + face.corners[1][0]) / 2.0),
                          roundToInt(crystal.viewHeight - (face.corners[0][1] + face.corners[1][1]) / 2.0));
    }
    // No face qualified; the negative x lets the caller stop before it samples a pixel.
    return QPoint(-1, -1);
}

// The brightest and darkest grey level in the zone label's corner.
std::pair<int, int> labelLevels(const QImage& image)
{
    // Both start at the opposite extreme, so the first pixel scanned replaces them.
    int brightest = 0, darkest = 255;
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 70; ++x) {
            const int level = qGray(image.pixel(x, y));
            brightest = std::max(brightest, level);
            darkest = std::min(darkest, level);
        }
    return {brightest, darkest};
}

} // namespace

TEST(CrystalDrawingPaint, AtomOutlineAndZoneLabelFollowTheBackground)
{
    FakeCrystalWindow window;
    TCrystal crystal;
    prepare(crystal, &window);
    ASSERT_EQ(crystal.displayCount, 1);
    const DisplayAtom& atom = crystal.displayAtoms[0];
    // Unlike the outline corners, screenY is used unflipped as an image row.
    const QPoint centre(static_cast<int>(atom.screenX), static_cast<int>(atom.screenY));
    const QRgb copper = crystal.cellAtoms[0].color.toQColor().rgb();
    const QPoint edge = frontEdgeMiddle(crystal);
    ASSERT_GE(edge.x(), 0);

    struct Case {
        int kind;
        QColor background;
        QRgb outline;
        // Selects which extreme proves that text was drawn. Plain blue has a grey level of 39, so
        // a darkest-pixel test would pass there without a label; on white, the brightest pixel
        // would prove nothing.
        bool darkLabel;
    };
    const Case cases[] = {
        {kBlackBackgroundKind, Qt::black, qRgb(0, 255, 255), false},
        {kWhiteBackgroundKind, Qt::white, qRgb(0, 0, 0), true},
        {kBlueBackgroundKind, Qt::blue, qRgb(255, 255, 255), false},
    };
    for (const Case& c : cases) {
        window.background = c.kind;
        const QImage image = paint(crystal, c.background);
        EXPECT_EQ(image.pixel(centre), copper) << c.kind;
        EXPECT_EQ(image.pixel(edge), c.outline) << c.kind;
        const auto [brightest, darkest] = labelLevels(image);
        if (c.darkLabel)
            EXPECT_LT(darkest, 80) << "label on white";
        else
            EXPECT_GT(brightest, 200) << "label on kind " << c.kind;
    }
    crystal.setWindow(nullptr);
}

TEST(CrystalDrawingPaint, NothingWithoutAWindowAndOnlyTheShapeInShapeMode)
{
    TCrystal crystal;
    prepare(crystal, nullptr);
    QImage empty(kView.size(), QImage::Format_RGB32);
    empty.fill(Qt::black);
    EXPECT_EQ(paint(crystal, Qt::black), empty);

    FakeCrystalWindow window;
    crystal.setWindow(&window);
    crystal.setViewRect(kView);
    crystal.shapeMode = 1; // the crystal's shape alone: it has no vertices, so nothing
    EXPECT_EQ(paint(crystal, Qt::black), empty);
    // The window is declared after the crystal and so destroyed first; detaching it keeps the
    // crystal from holding a dangling pointer.
    crystal.setWindow(nullptr);
}

TEST(CrystalDrawingPaint, AtomsBehindAPlaneAreCoveredByIt)
{
    FakeCrystalWindow window;
    TCrystal crystal;
    // Two atoms on the view axis of a 4 x 4 x 8 cell seen along c; the (001)
    // plane through the block centre lies between them.
    buildTestCrystal(crystal, 4.0, 4.0, 8.0, {{29, 0.5, 0.5, 0.2}, {8, 0.25, 0.25, 0.8}});
    crystal.setWindow(&window);
    crystal.shadeAtoms = false;
    crystal.drawUnitCellOutline = false;
    crystal.drawZoneAxis = false;
    crystal.setViewRect(kView);
    crystal.planeIndices = Vector4(0.0, 0.0, 1.0, 0.0);
    crystal.showPlane = true;
    // At full opacity the covered atom's pixel must be pure green, with no copper mixed in.
    crystal.planeOpacity = 1.0f;
    crystal.planeColor = kGreenColor;
    // The plane was set after setViewRect, so the list is built again and then projected, before
    // the vertex count and screen positions are read.
    crystal.buildDisplayList();
    crystal.projectDisplayList();
    ASSERT_GE(crystal.planeVertexCount, 3);
    const QImage image = paint(crystal, Qt::black);
    for (int i = 0; i < crystal.displayCount; ++i) {
        const DisplayAtom& atom = crystal.displayAtoms[i];
        const QPoint centre(static_cast<int>(atom.screenX), static_cast<int>(atom.screenY));
        // The atom at z = 0.2 lies behind the plane and shows green; the one at 0.8 keeps its own
        // colour.
        const QRgb expected = atom.atom.z < 0.5 ? qRgb(0, 255, 0) : atom.atom.color.toQColor().rgb();
        EXPECT_EQ(image.pixel(centre), expected) << atom.atom.z;
    }
    crystal.setWindow(nullptr);
}

TEST(CrystalDrawingPaint, ZoneLabelGrowsWithTheRotationReadout)
{
    FakeCrystalWindow window;
    TCrystal crystal;
    prepare(crystal, &window);
    // Returns the rightmost bright column in the label's rows, or 0 if there is none. The cyan
    // outline has a grey level of 167, below the threshold of 200, so it can't be taken for text.
    auto labelEnd = [&] {
        const QImage image = paint(crystal, Qt::black);
        int right = 0;
        for (int y = 8; y < 22; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > 200)
                    right = std::max(right, x);
        return right;
    };
    const int fresh = labelEnd(); // "[0,0,1]"
    EXPECT_GT(fresh, 10);
    EXPECT_LT(fresh, 80);
    crystal.rotateByDrag(20, 0, false); // 10 degrees about the view y axis
    ASSERT_FLOAT_EQ(crystal.rotationAngleY, 10.0f);
    EXPECT_GT(labelEnd(), 200); // the zone, both angles and the starting zone
    crystal.setWindow(nullptr);
}
