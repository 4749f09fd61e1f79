// Painting of SAD spots, powder rings and CBED discs, the zone caption, the
// labels, Kikuchi and HOLZ lines and double diffraction, into images of
// 750 x 620 pixels (or a device that records the texts).

#include <gtest/gtest.h>

#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>

#include "core/numeric.h"
#include "model/diffraction/recip_lattice_painting.h"
#include "diffraction_test_support.h"
#include "recording_paint_device.h"

namespace {

// Tests here build a lattice with pattern(), draw it into an image or a text-recording device, and
// compare pixels, texts and the lattice's own fields with numbers worked out by hand. The expected
// positions share one frame: the centre at (375, 310), 150 pixels per 1/A, screen y growing
// downwards, and fractions cut off by the conversion to int. draw() leaves its results in the
// lattice (which reflections are drawn or labelled, their positions and radii, the line lists), so
// these fields mean something only after a paint. Settings stay in force from one paint to the
// next, so a test that changes one must set it again before relying on another value.
const QRect kView(0, 0, 750, 620);

// A pattern-window lattice along a zone, placed in a 750 x 620 view.
std::unique_ptr<TRecipLattice> pattern(TCrystal* crystal, const Vector4& zone,
                                       DiffractionPatternKind kind = kSADPattern)
{
    auto lattice = makePattern(crystal, kind);
    lattice->bounds = kView;
    // Kikuchi lines run through spots (that of 2g through g): only where asked.
    lattice->drawKikuchiLines = false;
    // Powder rings come from crystals in every orientation, so a ring pattern keeps whatever zone
    // makePattern gave it and the zone argument is ignored.
    if (kind != kRingPattern)
        lattice->setZoneAxis(zone);
    return lattice;
}

QImage paint(TRecipLattice& lattice, QColor background = Qt::white)
{
    QImage image(kView.size(), QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    // Filling the image does not tell the painter its ground: a QPainter's background is white
    // until set. Colours that follow the background need both to agree.
    painter.setBackground(background);
    lattice.draw(&painter);
    return image;
}

std::vector<RecordedText> paintTexts(TRecipLattice& lattice)
{
    RecordingPaintDevice device(kView.width(), kView.height());
    QPainter painter(&device);
    lattice.draw(&painter);
    // The painter is ended before the device's list is read, so that recording is complete. Its
    // background stays at Qt's default white.
    painter.end();
    return device.engine.texts;
}

bool isColor(QRgb pixel, const ColorRGB& color)
{
    // The comparison is exact, alpha included: a pixel blended at an antialiased edge does not
    // match. Sample points therefore have to lie well inside a spot or a line.
    return pixel == (color.toQColor().rgb() | 0xff000000u);
}

// --- SAD spots ------------------------------------------------------------------------------------

TEST(PatternDrawing, CopperSpotsAlongTheCubeAxis)
{
    auto lattice = pattern(makeCopper(), Vector4(0, 0, 1));
    const QImage image = paint(*lattice);
    EXPECT_EQ(lattice->centreX, 375);
    EXPECT_EQ(lattice->centreY, 310);
    // g(200) is a little under 0.5533 1/A, or just under 83 pixels. Cutting off fractions makes
    // the figures lopsided: 375 + 82.99 gives 457 but 375 - 82.99 gives 292. The table also fixes
    // the orientation, with (0 -2 0) to the right and (2 0 0) upwards.
    const struct {
        int h, k, l, x, y;
    } spots[] = {{0, -2, 0, 457, 310}, {0, 2, 0, 292, 310}, {2, 0, 0, 375, 227}, {-2, 0, 0, 375, 392},
                 {2, 2, 0, 292, 227}};
    for (const auto& s : spots) {
        const Reflection* r = lattice->reflectionAt(s.h, s.k, s.l);
        SCOPED_TRACE(testing::Message() << s.h << " " << s.k << " " << s.l);
        EXPECT_TRUE(r->drawn);
        EXPECT_EQ(r->x, s.x);
        EXPECT_EQ(r->y, s.y);
        EXPECT_TRUE(isColor(image.pixel(s.x, s.y), kBlackColor));
    }
    // (100) and (110) have mixed parity, which face centring forbids. (111) is allowed, but it
    // lies outside the zone since 0*1 + 0*1 + 1*1 is not 0.
    for (const auto& absent : {std::array{1, 0, 0}, std::array{1, 1, 0}, std::array{1, 1, 1}})
        EXPECT_FALSE(lattice->reflectionAt(absent[0], absent[1], absent[2])->drawn);
    // Without an excitation error the radius would be sqrt(1.2 * 10.49 / 0.1) = 11.2, from the
    // 10.49 V of (200) and the minimum of 0.1 V. The spot lies off the Ewald sphere, which brings
    // it down to 10.
    EXPECT_EQ(lattice->reflectionAt(0, -2, 0)->radius, 10.0f);
    // The central beam has no excitation error, so its radius is the full sqrt(1.2 * 21.66 / 0.1)
    // = 16.12, with 21.66 V for (000).
    EXPECT_NEAR(lattice->centralDiskRadius, 16.12, 0.01);
    EXPECT_GT(lattice->reciprocalPixelSize, 0.0f);

    // A shorter wavelength flattens the sphere: the spot grows.
    lattice->voltage = 300.0f;
    // Both fields are plain values, so assigning the voltage leaves the wavelength as it was. The
    // two have to be changed together.
    lattice->wavelength = TRecipLattice::wavelengthOfVoltage(300.0f);
    paint(*lattice);
    // The sphere's radius is 1 / wavelength. With a larger one the spot is nearer to the sphere,
    // its weight rises towards 1, and the radius moves closer to the unweighted 11.2.
    EXPECT_EQ(lattice->reflectionAt(0, -2, 0)->radius, 11.0f);
}

TEST(PatternDrawing, ZoneCaption)
{
    auto lattice = pattern(makeCopper(), Vector4(0, 0, 1));
    const std::vector<RecordedText> texts = paintTexts(*lattice);
    ASSERT_FALSE(texts.empty());
    // The caption is the first text that draw() puts out, ahead of any label, so index 0 finds it.
    EXPECT_EQ(texts[0].text, "[0,0,1]");
    EXPECT_EQ(texts[0].position, QPointF(10, 40));

    lattice->rotateByDrag(25, 0, false);
    const std::string caption = lattice->zoneCaptionText().toStdString();
    // After a drag the caption gives the present direction first and still names the zone the
    // rotation began from. Only the two ends are checked, because the indices in between depend on
    // the drag.
    EXPECT_EQ(caption.substr(caption.size() - std::string("starting at [0,0,1]").size()), "starting at [0,0,1]");
    EXPECT_EQ(caption.rfind("[", 0), 0u);

    // The crystal's own drawing leaves the caption out.
    lattice->drawZoneCaption = false;
    for (const RecordedText& t : paintTexts(*lattice))
        EXPECT_NE(t.position, QPointF(10, 40));
}

TEST(PatternDrawing, SpotRadiusAndExcitationWeight)
{
    auto lattice = pattern(makeCopper(), Vector4(0, 0, 1));
    // The pointer is kept across several paints, which relies on draw() working on the existing
    // table and not rebuilding it. For the same reason a potential written here is the one that
    // the next paint uses.
    Reflection* r = lattice->reflectionAt(0, -2, 0);
    const struct {
        const char* what;
        float potential;
        bool drawn;
        // Read only when the spot is drawn, so the 0 of the second case is a filler. That case
        // shows that a potential must exceed the minimum, not just reach it.
        float radius;
    } cases[] = {{"0.2 V: r = sqrt(2.4), rounded to 2", 0.2f, true, 2.0f},
                 {"at the minimum: not drawn", 0.1f, false, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r->potential = c.potential;
        paint(*lattice);
        EXPECT_EQ(r->drawn, c.drawn);
        if (c.drawn)
            EXPECT_EQ(r->radius, c.radius);
    }

    // At s = maxExcitationError / sqrt(3) the weight is 1/2: r0 = 10 -> 5.
    r->potential = 10.0f * 10.0f * 0.1f / 1.2f;
    // k is the radius of the Ewald sphere. A zero-layer reflection lies at g in the plane touching
    // the sphere at the origin, so its distance from the sphere's centre is sqrt(g * g + k * k),
    // and s is what this exceeds k by.
    const float k = 1.0f / lattice->wavelength, g = r->gLength;
    const float s = std::sqrt(g * g + k * k) - k;
    lattice->maxExcitationError = s * std::sqrt(3.0f);
    paint(*lattice);
    EXPECT_TRUE(r->drawn);
    EXPECT_EQ(r->radius, 5.0f);
    // The weight halves the intensity as well as the radius: the radius goes with the weight
    // itself and not with its square root.
    EXPECT_NEAR(r->intensity, r->potential * 0.5f, 1e-3);
}

TEST(PatternDrawing, SpotLabels)
{
    auto lattice = pattern(makeCopper(), Vector4(0, 0, 1));
    lattice->indexDiffractionSpots = true;
    lattice->showSecondLabel = true;
    lattice->drawKikuchiLines = false;
    const struct {
        const char* what;
        bool structureFactors, reciprocal;
        // At (000) the real spacing would be 1 / 0, so the label is empty, while the reciprocal
        // spacing is a proper 0.00. For (200), 1 / 1.81 gives 0.55.
        const char* text200;
        const char* text000;
    } cases[] = {{"real d-spacings", false, false, "1.81", ""},
                 {"reciprocal d-spacings", false, true, "0.55", "0.00"},
                 {"structure factors", true, false, "10.49", "21.66"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly one kind of value is switched on in each case, and then it is written without a
        // unit.
        lattice->showDSpacings = !c.structureFactors;
        lattice->includeStructureFactors = c.structureFactors;
        lattice->dspacingReciprocaUnits = c.reciprocal;
        EXPECT_EQ(secondLabelText(*lattice, *lattice->reflectionAt(2, 0, 0)).toStdString(), c.text200);
        EXPECT_EQ(secondLabelText(*lattice, *lattice->reflectionAt(0, 0, 0)).toStdString(), c.text000);
    }
    // Both asked for: both shown, each with its unit.
    const struct {
        bool reciprocal;
        const char* text200;
        // When the spacing of (000) has no value, its comma goes too: the text is "21.66 V" with
        // nothing after it.
        const char* text000;
    } both[] = {{false, "10.49 V, 1.81 \u00c5", "21.66 V"},
                {true, "10.49 V, 0.55 \u00c5\u207b\u00b9", "21.66 V, 0.00 \u00c5\u207b\u00b9"}};
    for (const auto& c : both) {
        SCOPED_TRACE(c.text200);
        lattice->showDSpacings = true;
        lattice->includeStructureFactors = true;
        lattice->dspacingReciprocaUnits = c.reciprocal;
        EXPECT_EQ(secondLabelText(*lattice, *lattice->reflectionAt(2, 0, 0)).toStdString(), c.text200);
        EXPECT_EQ(secondLabelText(*lattice, *lattice->reflectionAt(0, 0, 0)).toStdString(), c.text000);
        // secondLabelText() could be right and yet not be what is painted, so the text of (200) is
        // also looked for among the recorded ones.
        const std::vector<RecordedText> drawn = paintTexts(*lattice);
        EXPECT_TRUE(
            std::any_of(drawn.begin(), drawn.end(), [&](const RecordedText& t) { return t.text == c.text200; }));
    }

    // Index label above the spot (position 0), to the right (3); the second
    // label below it whatever the position.
    const Reflection* r = lattice->reflectionAt(2, 0, 0);
    lattice->showDSpacings = true;
    lattice->includeStructureFactors = false;
    lattice->dspacingReciprocaUnits = false;
    std::vector<RecordedText> texts = paintTexts(*lattice);
    // The text of that content nearest to the spot (several spots share a d-spacing).
    auto find = [&](const std::string& text) {
        const RecordedText* best = nullptr;
        for (const RecordedText& t : texts)
            if (t.text == text
                && (!best
                    || std::hypot(t.position.x() - r->x, t.position.y() - r->y)
                           < std::hypot(best->position.x() - r->x, best->position.y() - r->y)))
                best = &t;
        return best;
    };
    const int rho = static_cast<int>(r->radius);
    ASSERT_TRUE(find("[2,0,0]"));
    // A text's position is the left end of its baseline. With the spot at y = 227 and a radius of
    // 10, the index stands at 213 and the spacing at 227 + 10 + 4 + 6 = 247.
    EXPECT_EQ(find("[2,0,0]")->position.y(), r->y - rho - 4);
    ASSERT_TRUE(find("1.81"));
    EXPECT_EQ(find("1.81")->position.y(), r->y + rho + 4 + 6);
    EXPECT_TRUE(r->labelled);

    lattice->labelPosition = 3;
    texts = paintTexts(*lattice);
    ASSERT_TRUE(find("[2,0,0]"));
    EXPECT_EQ(find("[2,0,0]")->position, QPointF(r->x + rho + 4, r->y + 3));

    // Any other position puts the label left of the spot.
    lattice->labelPosition = 2;
    texts = paintTexts(*lattice);
    ASSERT_TRUE(find("[2,0,0]"));
    // Only a bound is possible here: the label has to end left of the spot, so its start moves
    // further left by the width of the text, which depends on the font.
    EXPECT_LT(find("[2,0,0]")->position.x(), r->x - rho - 4);
    EXPECT_EQ(find("[2,0,0]")->position.y(), r->y + 3);
}

TEST(PatternDrawing, WhiteOnBlackPatternsAndTheirLabelsCanBeSeen)
{
    const struct {
        const char* what;
        DiffractionPatternKind kind;
    } cases[] = {{"spots", kSADPattern}, {"rings", kRingPattern}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The Set flags stop draw() from adapting the colours to the background. Setting them
        // without new colours leaves black ink on a black ground, so the pattern shows only if
        // drawWhiteOnBlack takes effect.
        auto lattice = pattern(makeCopper(), Vector4(0, 0, 1), c.kind);
        // Black labels and rings, as a diffraction window keeps them whatever its ground.
        lattice->textColorSet = lattice->spotColorSet = lattice->lineColorSet = true;
        ASSERT_EQ(lattice->textColor, kBlackColor);
        ASSERT_EQ(lattice->lineColor, c.kind == kRingPattern ? kBlackColor : kGreenColor);
        lattice->drawWhiteOnBlack = true;
        lattice->indexDiffractionSpots = false;
        const QImage plain = paint(*lattice, Qt::black);
        lattice->indexDiffractionSpots = true;
        const QImage labelled = paint(*lattice, Qt::black);
        // The first count is of light pixels in the pattern itself. The second takes only pixels
        // that indexing makes clearly lighter, so spots, rings and the caption, present in both
        // images, cancel out.
        int bright = 0, brighter = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                bright += qGray(plain.pixel(x, y)) > 160;
                brighter += qGray(labelled.pixel(x, y)) > qGray(plain.pixel(x, y)) + 64;
            }
        EXPECT_GT(bright, 500);
        EXPECT_GT(brighter, 50);
    }
}

TEST(PatternDrawing, ColoursFollowTheBackgroundOutsideDiffractionWindows)
{
    auto lattice = pattern(makeCopper(), Vector4(0, 0, 1));
    // No Set flag is on here, so the colours are free to follow the black ground. (457, 310) is
    // the centre of the (0 -2 0) spot.
    const QImage dark = paint(*lattice, Qt::black);
    EXPECT_TRUE(isColor(dark.pixel(457, 310), kWhiteColor));
    // The adapted colour is written back into the lattice and remains there after the paint.
    EXPECT_EQ(lattice->textColor, kWhiteColor);
    lattice->spotColor = kBlueColor;
    lattice->spotColorSet = true;
    EXPECT_TRUE(isColor(paint(*lattice, Qt::black).pixel(457, 310), kBlueColor));
}

TEST(PatternDrawing, NoTableOrNoMinimumDrawsNoPattern)
{
    auto lattice = pattern(makeCopper(), Vector4(0, 0, 1));
    lattice->minStructureFactor = 0.0f;
    // A largest value below 0 leaves grey shading without a scale. It stays so for the second
    // paint, where only the minimum is restored.
    lattice->maxStructureFactor = -1.0f;
    lattice->grayScale = true;
    paint(*lattice);
    for (const Reflection& r : lattice->reflections)
        ASSERT_FALSE(r.drawn);
    // Grey shading against no largest value takes the plain colour.
    lattice->minStructureFactor = 0.1f;
    const QImage image = paint(*lattice);
    EXPECT_TRUE(isColor(image.pixel(457, 310), kBlackColor));

    // An empty table has to be drawn without error, and draw() must not fill it again by itself.
    lattice->reflections.clear();
    paint(*lattice);
    EXPECT_TRUE(lattice->reflections.empty());
}

// --- rings ------------------------------------------------------------------------------------------

TEST(PatternDrawing, CopperRings)
{
    auto lattice = pattern(makeCopper(), Vector4(0, 0, 1), kRingPattern);
    ASSERT_FLOAT_EQ(lattice->maxGVector, 1.5f);
    const QImage image = paint(*lattice);
    // A set, so reflections that fall on one radius count once. The test on gSquared leaves out
    // (000), which has a mark and not a ring.
    std::set<int> radii;
    int drawnAt216 = 0;
    for (const Reflection& r : lattice->reflections)
        if (r.drawn && r.gSquared > 0.0f) {
            radii.insert(static_cast<int>(r.radius));
            drawnAt216 += r.radius == 216.0f;
        }
    // These radii are rounded, unlike the spot positions: (200) lies at 82.99 and gives 83. The
    // list ends with h*h + k*k + l*l = 27, since the next allowed sum, 32, has g = 1.56, beyond
    // the limit of 1.5.
    EXPECT_EQ(radii, (std::set<int>{72, 83, 117, 138, 144, 166, 181, 186, 203, 216}));
    // (115) and (333) both have the sum 27 and so the same radius. Only one of them may be drawn,
    // or the ring would be painted and labelled twice.
    EXPECT_EQ(drawnAt216, 1);
    EXPECT_TRUE(lattice->reflectionAt(1, 1, 5)->drawn);
    EXPECT_FALSE(lattice->reflectionAt(3, 3, 3)->drawn);

    // The (000) mark: a green square of 8 x 8 pixels.
    for (int y = 306; y < 314; ++y)
        for (int x = 371; x < 379; ++x)
            ASSERT_TRUE(isColor(image.pixel(x, y), kGreenColor)) << x << "," << y;
    EXPECT_FALSE(isColor(image.pixel(379, 310), kGreenColor));
    EXPECT_FALSE(isColor(image.pixel(375, 314), kGreenColor));
    // Painting a ring pattern replaces the 750 x 620 bounds with a square about the same centre.
    // Both label runs below start from this square, so their positions can be compared.
    EXPECT_EQ(lattice->bounds, QRect(QPoint(375 - 226, 310 - 226), QPoint(375 + 226, 310 + 226)));

    // Right semicircles move the labels 30 pixels left.
    lattice->indexDiffractionSpots = true;
    const std::vector<RecordedText> whole = paintTexts(*lattice);
    lattice->drawPartialRings = true;
    lattice->drawArcs = false;
    const std::vector<RecordedText> half = paintTexts(*lattice);
    ASSERT_EQ(whole.size(), half.size());
    // Texts are paired by their place in the list, so this also needs both paints to put out the
    // labels in the same order.
    for (size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(half[i].position, whole[i].position - QPointF(30, 0)) << whole[i].text;
}

TEST(PatternDrawing, RingLabelsOfAGarnetDoNotOverlap)
{
    // Grossular, Ia-3d: many rings a few pixels apart at the default g.
    auto lattice = pattern(makeCrystal(11.85, 11.85, 11.85, 90, 90, 90,
                                       {{20, 0.125, 0, 0.25}, {13, 0, 0, 0}, {14, 0.375, 0, 0.25},
                                        {8, 0.0381, 0.0449, 0.6514}},
                                       230),
                           Vector4(0, 0, 1), kRingPattern);
    lattice->drawZoneCaption = false;
    lattice->indexDiffractionSpots = true;
    lattice->showSecondLabel = lattice->showDSpacings = true;

    RecordingPaintDevice device(kView.width(), kView.height());
    QPainter painter(&device);
    lattice->draw(&painter);
    // The font and size must be those draw() uses, and the metrics are taken for the same device.
    // Otherwise the boxes below would not match the labels.
    const QFontMetrics metrics(QFont(QStringLiteral("monaco"), patternLabelSize(lattice->scale)), &device);
    painter.end();
    const std::vector<RecordedText>& texts = device.engine.texts;

    int rings = 0;
    const Reflection* strongest = nullptr;
    for (const Reflection& r : lattice->reflections)
        if (r.drawn && r.gSquared > 0.0f) {
            ++rings;
            // A ring's strength (its powder intensity) decides whose labels stay.
            if (!strongest || r.intensity > strongest->intensity)
                strongest = &r;
        }
    ASSERT_GT(rings, 10);
    // Labels that would overlap move along their rings (or, with no room
    // left, give way), and all are readable.
    EXPECT_GT(texts.size(), 4u);
    EXPECT_LE(texts.size(), 2u * rings);
    std::vector<QRect> boxes;
    // The recorded y is a baseline, so the ascent is subtracted to reach the top of the box.
    for (const RecordedText& t : texts) {
        const int width = metrics.boundingRect(QString::fromStdString(t.text)).width();
        boxes.emplace_back(static_cast<int>(t.position.x()), static_cast<int>(t.position.y()) - metrics.ascent(), width,
                           metrics.height());
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << texts[i].text << " over " << texts[j].text;
    // The strongest ring keeps both its labels.
    char index[64];
    std::snprintf(index, sizeof index, "[%d,%d,%d]", strongest->h, strongest->k, strongest->l);
    // Only the height is compared. A label pushed along its ring would leave the top or bottom of
    // the circle and so change its y, which makes the height enough to show that it has not moved.
    auto at = [&](const std::string& text, double y) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const RecordedText& t) { return t.text == text && t.position.y() == y; });
    };
    const int rho = static_cast<int>(strongest->radius);
    // The index stands at the top of the ring and the spacing at its bottom, so the two labels of
    // one ring do not compete for room.
    EXPECT_TRUE(at(index, lattice->centreY - rho + 6));
    EXPECT_TRUE(at(secondLabelText(*lattice, *strongest).toStdString(), lattice->centreY + rho + 2));
}

// --- CBED discs -------------------------------------------------------------------------------------

TEST(PatternDrawing, DiscLabelsStandOutOnTheDisc)
{
    // A text colour that contrasts with its ground is kept, as blue on white or yellow on black.
    // Otherwise it gives way to black or white, whichever stands out: red becomes white on black
    // but black on white or on light grey.
    const struct {
        ColorRGB text, ground, expected;
    } cases[] = {{kRedColor, kBlackColor, kWhiteColor},
                 {kRedColor, kWhiteColor, kBlackColor},
                 {kBlueColor, kWhiteColor, kBlueColor},
                 {kBlackColor, kBlackColor, kWhiteColor},
                 {kYellowColor, kBlackColor, kYellowColor},
                 {kRedColor, ColorRGB{52000, 52000, 52000}, kBlackColor}};
    for (const auto& c : cases)
        EXPECT_EQ(labelColorOn(c.text, c.ground), c.expected)
            << c.text.red << "," << c.text.green << "," << c.text.blue << " on " << c.ground.red;

    // Red index labels on black discs are drawn white.
    auto lattice = pattern(makeSilicon(), Vector4(1, 1, 1), kKinematicalCBEDPattern);
    lattice->indexDiffractionSpots = true;
    // HOLZ lines may cross the disc, and their pixels would be counted with those of the label.
    lattice->showHOLZLines = false;
    ASSERT_EQ(lattice->textColor, kRedColor);
    // With its flag set the red text colour is kept as chosen, so the white found below has to
    // come from the choice made for the disc.
    lattice->textColorSet = lattice->spotColorSet = true;
    const QImage image = paint(*lattice);
    const Reflection* disc = lattice->reflectionAt(2, -2, 0);
    ASSERT_TRUE(disc->drawn);
    int white = 0, red = 0;
    for (int y = disc->y - 12; y <= disc->y; ++y)
        for (int x = disc->x - 20; x <= disc->x + 20; ++x) {
            // Points outside the disc are skipped, and the outermost pixel with them: the window
            // is white and would be counted as label ink.
            if (std::hypot(x - disc->x, y - disc->y) > disc->radius - 1)
                continue;
            white += qGray(image.pixel(x, y)) > 160;
            red += qRed(image.pixel(x, y)) > 128 && qGreen(image.pixel(x, y)) < 64;
        }
    EXPECT_GT(white, 5) << "disc radius " << disc->radius;
    EXPECT_EQ(red, 0);
}

// --- Kikuchi and HOLZ lines ---------------------------------------------------------------------

TEST(PatternDrawing, KikuchiLines)
{
    auto lattice = pattern(makeCopper(), Vector4(0, 0, 1));
    lattice->drawKikuchiLines = true;
    // Without HOLZ lines only reflections of the zero layer give lines. Along [0,0,1] that layer
    // is l = 0, as the loop below checks.
    lattice->includeHOLZLines = false;
    paint(*lattice);
    ASSERT_FALSE(lattice->kikuchiLines.empty());
    for (const PatternLine& line : lattice->kikuchiLines)
        EXPECT_EQ(line.l, 0.0);

    // (0 -2 0) lies along screen x: a vertical line at half its distance.
    const auto it = std::find_if(lattice->kikuchiLines.begin(), lattice->kikuchiLines.end(),
                                 [](const PatternLine& l) { return l.h == 0 && l.k == -2 && l.l == 0; });
    ASSERT_NE(it, lattice->kikuchiLines.end());
    const float g = lattice->reflectionAt(0, -2, 0)->gLength, G = lattice->maxGVector;
    // The line is cut off by the circle of radius G about the centre. It runs at the distance g /
    // 2, so half of the chord is sqrt(G * G - g * g / 4).
    const float half = std::sqrt(G * G - g * g / 4.0f);
    EXPECT_NEAR(it->x1, 375 + 150 * g / 2, 0.01);
    EXPECT_NEAR(it->x2, it->x1, 1e-6);
    EXPECT_NEAR(it->y1, 310 - 150 * half, 0.01);
    EXPECT_NEAR(it->y2, 310 + 150 * half, 0.01);

    // The selected line: orange, two pixels wide, labelled at its midpoint.
    lattice->selectedKikuchiLine = Vector4(0, -2, 0, 0);
    const QImage image = paint(*lattice);
    const int x = static_cast<int>(it->x1);
    // Row 100 falls between two rows of spots, which stand about 83 pixels apart at 144 and 61, so
    // no spot covers the line there.
    EXPECT_TRUE(isColor(image.pixel(x, 100), kOrangeColor));
    // A line two pixels wide has its second column on one side or the other, depending on
    // rounding, so either is accepted.
    EXPECT_TRUE(isColor(image.pixel(x - 1, 100), kOrangeColor) || isColor(image.pixel(x + 1, 100), kOrangeColor));
    const std::vector<RecordedText> texts = paintTexts(*lattice);
    const auto label = std::find_if(texts.begin(), texts.end(), [](const RecordedText& t) { return t.text == "[0,-2,0]"; });
    ASSERT_NE(label, texts.end());
    EXPECT_EQ(label->position, QPointF(static_cast<int>(it->x1), 310));
}

TEST(PatternDrawing, HOLZLinesOfSiliconAlongTheBodyDiagonal)
{
    auto lattice = pattern(makeSilicon(), Vector4(1, 1, 1), kKinematicalCBEDPattern);
    lattice->indexHOLZLines = true;
    std::vector<RecordedText> texts = paintTexts(*lattice);
    ASSERT_GE(lattice->holzLines.size(), 5u);
    // Labels stand at 1/5, 2/5, 3/5, 4/5 and again 1/5 of their lines.
    int checked = 0;
    for (size_t i = 0; i < 5; ++i) {
        const PatternLine& line = lattice->holzLines[i];
        char text[64];
        std::snprintf(text, sizeof text, "[%d,%d,%d]", static_cast<int>(line.h), static_cast<int>(line.k),
                      static_cast<int>(line.l));
        // The fifth line starts the cycle again: i = 4 gives n = 1. For a line from y1 = 100 to y2
        // = 200, i = 2 gives n = 3 and a label at 160.
        const int n = static_cast<int>(i % 4) + 1;
        const double y = line.y1 + (line.y2 - line.y1) * n / 5.0;
        // One match is enough for a line, and the break keeps a second text with the same indices
        // and height from being counted too.
        for (const RecordedText& t : texts)
            if (t.text == text && t.position.y() == static_cast<int>(y)) {
                ++checked;
                break;
            }
    }
    EXPECT_EQ(checked, 5);

    // Without a tilt direction, the tilt angles change nothing.
    const std::vector<PatternLine> untilted = lattice->holzLines;
    lattice->rotationTheta = 10.0;
    lattice->rotationPhi = 30.0;
    paint(*lattice);
    ASSERT_EQ(lattice->holzLines.size(), untilted.size());
    for (size_t i = 0; i < untilted.size(); ++i)
        EXPECT_EQ(lattice->holzLines[i].x1, untilted[i].x1);
    // With one they do.
    lattice->tiltDirection = Vector4(2, -2, 0);
    paint(*lattice);
    // A different number of lines already proves the change. It also keeps the loop from running,
    // so that no index goes past the shorter list.
    bool moved = lattice->holzLines.size() != untilted.size();
    for (size_t i = 0; !moved && i < untilted.size(); ++i)
        moved = lattice->holzLines[i].x1 != untilted[i].x1 || lattice->holzLines[i].y1 != untilted[i].y1;
    EXPECT_TRUE(moved);
}

// --- double diffraction ----------------------------------------------------------------------------

TEST(PatternDrawing, DoubleDiffractionFillsForbiddenSpotsOfSilicon)
{
    auto lattice = pattern(makeSilicon(), Vector4(1, 1, 0));
    lattice->indexDiffractionSpots = true;
    QImage image(kView.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    lattice->draw(&painter);
    // Both are forbidden in the diamond structure but are sums of allowed reflections: (1 -1 1) +
    // (-1 1 1) = (0 0 2), and (1 -1 1) taken twice gives (2 -2 2).
    Reflection* forbidden[] = {lattice->reflectionAt(0, 0, 2), lattice->reflectionAt(2, -2, 2)};
    for (Reflection* r : forbidden) {
        EXPECT_FALSE(r->drawn);
        EXPECT_FALSE(r->labelled);
    }
    // The lattice is passed as its own partner, so beams are diffracted twice by the same crystal.
    // The call follows draw() on the same open painter, adding its spots to the finished pattern.
    lattice->drawDoubleDiffraction(&painter, *lattice, 5.0f);
    painter.end();

    Matrix4 d;
    lattice->drawingProjection(d);
    for (Reflection* r : forbidden) {
        SCOPED_TRACE(testing::Message() << r->h << " " << r->k << " " << r->l);
        // A spot added this way is painted and labelled, yet drawn stays false: that flag is left
        // to reflections which appear by themselves.
        EXPECT_FALSE(r->drawn);
        EXPECT_TRUE(r->labelled);
        Vector4 v;
        // The position is projected afresh because the reflection was not drawn, so its stored x
        // and y are not relied on. (0 0 2) has g = 2 / 5.431 = 0.368, about 55 pixels from the
        // centre.
        transformVector(v, d, Vector4(r->h, r->k, r->l));
        const int x = static_cast<int>(375 + 150 * v.x), y = static_cast<int>(310 - 150 * v.y);
        EXPECT_TRUE(isColor(image.pixel(x, y), kBlackColor));
    }
    // Only |g| <= 2 / (lambda t) = 0.7975 1/A takes part.
    EXPECT_LT(lattice->reflectionAt(0, 0, 6)->gLength * lattice->wavelength / 2, 1.0 / 50);
    // (0 0 6) has g = 6 / 5.431 = 1.105, beyond the limit, while (0 0 2) with 0.368 and (2 -2 2)
    // with 0.638 are within it.
    EXPECT_FALSE(lattice->reflectionAt(0, 0, 6)->labelled);
    EXPECT_GT(lattice->reflectionAt(0, 0, 6)->gLength, 0.7975f);
}

TEST(PatternDrawing, DoubleDiffractionWeights)
{
    // t |g(002)| = 20: sin(pi t g) / (pi t g) vanishes and (002) is not added.
    auto lattice = pattern(makeSilicon(), Vector4(1, 1, 0));
    // With g = 2 / 5.431 this thickness, 54.31 A, makes t * g exactly 20, where the sine is zero.
    lattice->thickness = 20.0f * 5.431f / 2.0f;
    QImage image(kView.size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    lattice->draw(&painter);
    lattice->drawDoubleDiffraction(&painter, *lattice, 5.0f);
    EXPECT_FALSE(lattice->reflectionAt(0, 0, 2)->labelled);
    // Here g is larger by sqrt(3), so t * g = 34.64. That is not a whole number, so the weight is
    // not zero and the spot is added.
    EXPECT_TRUE(lattice->reflectionAt(2, -2, 2)->labelled);

    // Two different lattices, each in a frame of its own: drawn without harm either way.
    auto copper = pattern(makeCopper(), Vector4(1, 1, 0));
    copper->maxGVector = 0.6f;
    // The table follows a new maxGVector only after this call. At 0.6 it keeps (200) with 0.553
    // but drops (220) with 0.782, so it is much smaller than silicon's, and indices found in one
    // table may be absent from the other.
    ASSERT_TRUE(copper->recomputeReflections());
    copper->draw(&painter);
    copper->drawDoubleDiffraction(&painter, *lattice, 5.0f);
    // The roles are exchanged, so the smaller table serves once as the drawing lattice and once as
    // the partner. Nothing is checked afterwards: it is enough that both calls return.
    lattice->drawDoubleDiffraction(&painter, *copper, 5.0f);
}

} // namespace
