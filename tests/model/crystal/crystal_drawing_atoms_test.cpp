#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "model/crystal/bond_search.h"
#include "model/crystal/crystal_object.h"
#include "model/nano/coordination_shape.h"

namespace {

struct PlacedAtom {
    double x;        // view x in angstroms; screen x = 20 + 20 x
    int16_t z;       // atomic number
    ColorRGB color;
};

// A crystal object whose atoms lie on one view line, 20 pixels per angstrom,
// unshaded so that the discs are plain colours.
void placeAtoms(TCrystalObject& object, const std::vector<PlacedAtom>& atoms)
{
    const int n = static_cast<int>(atoms.size());
    object.cellAtoms = new AtomSite[n];
    object.displayAtoms = new DisplayAtom[n];
    object.cellAtomCapacity = n;
    object.displayCount = n;
    object.zoom = 20.0f;
    object.radiusScale = 0.5f;
    object.shadeAtoms = false;
    object.viewRect = QRect(0, 0, 200, 60);
    for (int i = 0; i < n; ++i) {
        AtomSite& cell = object.cellAtoms[i];
        cell.atomicNumber = atoms[i].z;
        cell.color = atoms[i].color;
        cell.radius = 0.5;
        DisplayAtom& d = object.displayAtoms[i];
        d.atom = cell;
        d.cellAtomIndex = i;
        d.owner = &object;
        d.viewX = atoms[i].x;
        d.screenX = 20.0 + 20.0 * atoms[i].x;
        d.screenY = 30.0;
        d.pixelRadius = 5;
    }
}

QImage render(TCrystalObject& object, const QColor& background = Qt::black)
{
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    object.drawDisplayList(&painter);
    painter.end();
    return image;
}

void addRule(TCrystalObject& object, int16_t first, int16_t second, float minimum, float maximum)
{
    auto* rule = new BondRule;
    rule->firstAtomicNumber = first;
    rule->secondAtomicNumber = second;
    rule->minimumDistance = minimum;
    rule->maximumDistance = maximum;
    listAppend(&object.bondRules, rule);
}

} // namespace

TEST(CrystalDrawing, DiscsTakeTheAtomColourAndDarkenWhenSelected)
{
    TCrystalObject object;
    placeAtoms(object, {{0.0, 29, kRedColor}, {4.0, 8, kGreenColor}, {8.0, 8, kGreenColor}});
    object.displayAtoms[1].setState(kAtomSelected);
    object.displayAtoms[2].atom.opacity = 0.5f; // skipped by the list drawing
    const QImage image = render(object);
    EXPECT_EQ(image.pixelColor(20, 30), QColor(255, 0, 0));
    EXPECT_EQ(image.pixel(100, 30), QColor(0, 255, 0).darker(200).rgb());
    EXPECT_EQ(image.pixelColor(180, 30), QColor(0, 0, 0));
}

TEST(CrystalDrawing, TranslucentAtomIsAnOutlineAndTakesItsCellAtomsState)
{
    TCrystalObject object;
    object.kind = kObjectKindCrystal;
    placeAtoms(object, {{2.0, 29, kBlueColor}});
    DisplayAtom& d = object.displayAtoms[0];
    d.atom.opacity = 0.5f;
    d.state = kAtomSelected;
    object.cellAtoms[0].state = kAtomFlagged;
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    object.drawAtomDisc(&painter, &d);
    painter.end();
    EXPECT_EQ(image.pixelColor(60, 30), QColor(0, 0, 0));   // centre left empty
    int blue = 0; // the outline, in the atom colour
    for (int x = 50; x < 70; ++x)
        blue += image.pixelColor(x, 30) == QColor(0, 0, 255);
    EXPECT_EQ(blue, 2);
    EXPECT_EQ(d.state, kAtomFlagged);
}

TEST(CrystalDrawing, BondWindowAcceptsHalfAPercentOverTheMaximum)
{
    // Wire frame: the bond runs centre to centre with no discs over it.
    struct Case {
        double distance;
        bool bonded;
    };
    for (const Case& c : {Case{2.0, true}, Case{2.11, true}, Case{2.12, false}, Case{1.88, false}}) {
        TCrystalObject object;
        placeAtoms(object, {{1.0, 29, kRedColor}, {1.0 + c.distance, 8, kGreenColor}});
        object.displayStyle = 1;
        addRule(object, 8, 29, 1.9f, 2.1f); // the pair in the other order
        const QImage image = render(object);
        const QColor leftHalf = image.pixelColor(50, 30);
        const QColor rightHalf = image.pixelColor(70, 30);
        EXPECT_EQ(leftHalf.red() > 0, c.bonded) << c.distance;
        EXPECT_EQ(rightHalf.green() > 0, c.bonded) << c.distance;
        EXPECT_EQ(leftHalf.green(), 0) << c.distance;
    }
}

TEST(CrystalDrawing, BondsNeedTheirOwnElementPairAndADistance)
{
    TCrystalObject object;
    // Two oxygens 2 angstrom apart under a copper-oxygen rule, and a copper
    // sitting on top of one of them.
    placeAtoms(object, {{1.0, 8, kRedColor}, {3.0, 8, kRedColor}, {3.0, 29, kGreenColor}});
    object.displayStyle = 1;
    object.displayAtoms[2].screenY = 50.0;
    addRule(object, 29, 8, 0.0f, 2.5f);
    const QImage image = render(object);
    EXPECT_EQ(image.pixelColor(50, 30), QColor(0, 0, 0)); // no O-O bond
    EXPECT_EQ(image.pixelColor(70, 30), QColor(0, 0, 0));
    // Cu-O to the far oxygen exists (drawn slanted), the coincident pair draws nothing.
    EXPECT_GT(image.pixelColor(50, 35).red(), 0);
    EXPECT_GT(image.pixelColor(70, 45).green(), 0);
}

TEST(CrystalDrawing, DepthSortKeepsCurrentAtomAndPolyhedra)
{
    TCrystalObject object;
    placeAtoms(object, {{0.0, 1, kRedColor}, {1.0, 2, kRedColor}, {2.0, 3, kRedColor}, {3.0, 4, kRedColor}});
    const double depths[] = {3.0, 1.0, 2.0, 1.0};
    for (int i = 0; i < 4; ++i)
        object.displayAtoms[i].viewZ = depths[i];
    auto* shape = new TCoordinationShape(&object);
    object.displayAtoms[0].atom.shape = shape;
    object.currentAtom = &object.displayAtoms[0];
    object.sortDisplayListByDepth();
    std::vector<int> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(object.displayAtoms[i].atom.atomicNumber);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1})); // equal depths keep their order
    EXPECT_EQ(object.currentAtom, &object.displayAtoms[3]);
    EXPECT_EQ(object.displayAtoms[3].atom.shape, shape);
    EXPECT_EQ(object.displayAtoms[0].atom.shape, nullptr);
}

TEST(CrystalDrawing, HiddenAndRemovedAtomsAndLabels)
{
    TCrystalObject object;
    placeAtoms(object, {{0.0, 29, kRedColor}, {4.0, 29, kRedColor}});
    object.cellAtoms[0].state = kAtomRemoved;
    object.cellAtoms[1].state = kAtomHidden;
    object.drawLabels = true;
    QImage image = render(object);
    EXPECT_EQ(image, [] {
        QImage empty(200, 60, QImage::Format_RGB32);
        empty.fill(Qt::black);
        return empty;
    }());

    // A shown atom with a label: white text next to the disc.
    object.cellAtoms[0].state = kAtomNormal;
    object.displayAtoms[0].pixelRadius = 1;
    object.zoom = 40.0f; // 15-point label
    image = render(object);
    int white = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 20; x < 90; ++x)
            white += image.pixelColor(x, y) == QColor(255, 255, 255);
    EXPECT_GT(white, 5);
}

// A long display list finds bond partners through a grid: the picture is
// the one every pair compared gives, also after the atoms moved (a turned
// view) between two frames.
TEST(CrystalDrawing, LongListsDrawTheBondsEveryPairGives)
{
    TCrystalObject object;
    std::vector<PlacedAtom> atoms;
    for (int i = 0; i < 3000; ++i)
        atoms.push_back({0.0, int16_t(i % 3 == 0 ? 29 : 8), i % 3 == 0 ? kRedColor : kGreenColor});
    placeAtoms(object, atoms);
    object.displayStyle = 1;
    object.viewRect = QRect(0, 0, 200, 60);
    addRule(object, 29, 8, 0.2f, 0.6f);
    // Scattered over the picture, 0.02 angstrom apart on average: many pairs
    // within reach, most far apart.
    auto scatter = [&object](unsigned seed) {
        for (int i = 0; i < object.displayCount; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double x = (seed >> 8) % 1000 / 100.0, y = (seed >> 18) % 300 / 100.0;
            DisplayAtom& d = object.displayAtoms[i];
            d.viewX = x;
            d.viewY = y;
            d.viewZ = (i % 7) * 0.1;
            d.screenX = 20.0 * x;
            d.screenY = 20.0 * y;
        }
    };
    const int threshold = bondGridThreshold();
    for (unsigned seed : {1u, 2u}) {
        scatter(seed);
        bondGridThreshold() = threshold;
        const QImage grid = render(object);
        bondGridThreshold() = 1 << 30;
        const QImage everyPair = render(object);
        bondGridThreshold() = threshold;
        EXPECT_TRUE(grid == everyPair) << "seed " << seed;
        int bondPixels = 0;
        for (int y = 0; y < everyPair.height(); ++y)
            for (int x = 0; x < everyPair.width(); ++x)
                bondPixels += everyPair.pixelColor(x, y) != QColor(0, 0, 0);
        EXPECT_GT(bondPixels, 1000) << "seed " << seed;
    }
}
