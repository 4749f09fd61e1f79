// Labels that can be read: a CBED disc's index stays legible where it runs
// past its disc onto the window, and every ring of a powder pattern keeps its
// index and spacing, moved along its ring where a neighbour's label stands.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <set>
#include <string>
#include <vector>

#include "diffraction_test_support.h"
#include "model/diffraction/recip_lattice_painting.h"
#include "recording_paint_device.h"

namespace {

const QRect kView(0, 0, 750, 620);

std::vector<RecordedText> paintTexts(TRecipLattice& lattice)
{
    RecordingPaintDevice device(kView.width(), kView.height());
    QPainter painter(&device);
    lattice.draw(&painter);
    painter.end();
    return device.engine.texts;
}

double luminance(QRgb pixel)
{
    return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255.0;
}

} // namespace

// Index labels of CBED discs wider than their discs, white on black discs on
// a white window (and on a black window): each character's cell shows both
// ink and a ground that differs from it, so no end of a label vanishes.
TEST(PatternLabels, DiscLabelsCanBeReadWhereTheyLeaveTheirDisc)
{
    for (QColor ground : {QColor(Qt::white), QColor(Qt::black)}) {
        SCOPED_TRACE(ground.name().toStdString());
        auto lattice = makePattern(makeSilicon(), kKinematicalCBEDPattern);
        lattice->bounds = kView;
        lattice->drawKikuchiLines = false;
        lattice->showHOLZLines = false;
        lattice->setZoneAxis(Vector4(0, 0, 1));
        lattice->indexDiffractionSpots = true;
        QImage image(kView.size(), QImage::Format_ARGB32);
        image.fill(ground);
        {
            QPainter painter(&image);
            painter.setBackground(ground);
            lattice->draw(&painter);
        }
        const std::vector<RecordedText> texts = paintTexts(*lattice);
        const QFontMetrics metrics(QFont(QStringLiteral("monaco"), patternLabelSize(lattice->scale)), &image);
        int labels = 0, widerThanDisc = 0;
        for (const RecordedText& t : texts) {
            if (t.text.empty() || t.text[0] != '[' || t.text == "[0,0,1]")
                continue;
            const QString text = QString::fromStdString(t.text);
            const int left = static_cast<int>(t.position.x()), baseline = static_cast<int>(t.position.y());
            const QRect whole(left, baseline - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
            if (!image.rect().contains(whole))
                continue;
            ++labels;
            widerThanDisc += whole.width() > 2 * lattice->reflectionAt(0, 0, 0)->radius;
            for (int i = 0; i < text.size(); ++i) {
                if (text[i] == QLatin1Char(' '))
                    continue;
                const int x0 = left + metrics.horizontalAdvance(text.left(i));
                const int x1 = left + metrics.horizontalAdvance(text.left(i + 1));
                double darkest = 1.0, lightest = 0.0;
                for (int y = whole.top(); y <= whole.bottom(); ++y)
                    for (int x = x0; x < x1; ++x) {
                        const double l = luminance(image.pixel(x, y));
                        darkest = std::min(darkest, l);
                        lightest = std::max(lightest, l);
                    }
                EXPECT_GT(lightest - darkest, 0.3) << t.text << ", character " << i;
            }
        }
        EXPECT_GT(labels, 4);
        EXPECT_GT(widerThanDisc, 0);
    }
}

// Cu to 1.5 1/A draws 10 rings; {311} and {222}, {331} and {420} lie a few
// pixels apart. Every ring keeps its index and its spacing, no two labels
// overlap, and the strongest ring's stay on the axis.
TEST(PatternLabels, EveryRingOfCopperIsLabelled)
{
    auto lattice = makePattern(makeCopper(), kRingPattern);
    lattice->bounds = kView;
    lattice->indexDiffractionSpots = true;
    lattice->showSecondLabel = lattice->showDSpacings = true;
    ASSERT_FLOAT_EQ(lattice->maxGVector, 1.5f);

    RecordingPaintDevice device(kView.width(), kView.height());
    QPainter painter(&device);
    lattice->draw(&painter);
    const QFontMetrics metrics(QFont(QStringLiteral("monaco"), patternLabelSize(lattice->scale)), &device);
    painter.end();
    const std::vector<RecordedText>& texts = device.engine.texts;

    std::set<std::string> indices, spacings;
    const Reflection* strongest = nullptr;
    int rings = 0;
    for (const Reflection& r : lattice->reflections)
        if (r.drawn && r.gSquared > 0.0f) {
            ++rings;
            char index[64];
            std::snprintf(index, sizeof index, "[%d,%d,%d]", r.h, r.k, r.l);
            indices.insert(index);
            spacings.insert(secondLabelText(*lattice, r).toStdString());
            if (!strongest || r.intensity > strongest->intensity)
                strongest = &r;
        }
    ASSERT_EQ(rings, 10);
    std::set<std::string> shown;
    for (const RecordedText& t : texts)
        shown.insert(t.text);
    for (const std::string& label : indices)
        EXPECT_TRUE(shown.count(label)) << label;
    for (const std::string& label : spacings)
        EXPECT_TRUE(shown.count(label)) << label;
    EXPECT_EQ(texts.size(), 2u * rings);

    std::vector<QRect> boxes;
    for (const RecordedText& t : texts)
        boxes.emplace_back(static_cast<int>(t.position.x()), static_cast<int>(t.position.y()) - metrics.ascent(),
                           metrics.boundingRect(QString::fromStdString(t.text)).width(), metrics.height());
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << texts[i].text << " over " << texts[j].text;
    char index[64];
    std::snprintf(index, sizeof index, "[%d,%d,%d]", strongest->h, strongest->k, strongest->l);
    const RecordedText* top = device.find(index);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->position.y(), lattice->centreY - static_cast<int>(strongest->radius) + 6);
}
