// The built-in colour tables, the colour-table frame's cyclic rotation by
// dragging, and the look-up curve as drawn.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cstdlib>

#include "ui/gl3d/color_table_frame.h"
#include "ui/gl3d/lut_display.h"

namespace {

TEST(ColorTables, EntriesFollowTheirRules)
{
    const QList<QRgb> grey = buildColorTable(ColorTableKind::Grey);
    const QList<QRgb> fire = buildColorTable(ColorTableKind::BlackRedYellowWhite);
    const QList<QRgb> rainbow = buildColorTable(ColorTableKind::Rainbow);
    ASSERT_EQ(grey.size(), 256);
    EXPECT_EQ(grey[0], qRgb(0, 0, 0));
    EXPECT_EQ(grey[200], qRgb(200, 200, 200));
    struct Case {
        int entry;
        QRgb colour;
    };
    for (const Case& c : {Case{0, qRgb(0, 0, 0)}, Case{42, qRgb(127, 0, 0)}, Case{84, qRgb(255, 0, 0)},
                          Case{85, qRgb(255, 0, 0)}, Case{169, qRgb(255, 255, 0)}, Case{170, qRgb(255, 255, 0)},
                          Case{254, qRgb(255, 255, 255)}, Case{255, qRgb(255, 255, 255)}})
        EXPECT_EQ(fire[c.entry], c.colour) << "black-red-yellow-white entry " << c.entry;
    EXPECT_EQ(rainbow[0], qRgb(255, 0, 0));
    EXPECT_EQ(rainbow[255], qRgb(255, 0, 0));
    EXPECT_GE(qGreen(rainbow[85]), 250);
    EXPECT_LE(qRed(rainbow[85]), 6);
    EXPECT_LE(qBlue(rainbow[85]), 6);
    EXPECT_GE(qBlue(rainbow[170]), 250);
    EXPECT_LE(qRed(rainbow[170]), 6);
    EXPECT_LE(qGreen(rainbow[170]), 6);
    for (const QList<QRgb>* table : {&grey, &fire, &rainbow})
        for (QRgb entry : *table)
            ASSERT_EQ(qAlpha(entry), 255);
    EXPECT_EQ(qAlpha(colorTableEntry(ColorTableKind::Rainbow, 3, 0)), 0);
}

void drag(QWidget* widget, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// How far displayed entry 0 is rotated from the source; -1 when the entries
// are no rotation of it.
int rotationOf(const TColorTableFrame& frame, const QList<QRgb>& source)
{
    const QList<QRgb>& shown = frame.displayedEntries();
    const int n = static_cast<int>(source.size());
    const int shift = static_cast<int>(source.indexOf(shown[0]));
    for (int i = 0; i < n; ++i)
        if (shown[i] != source[(i + shift) % n])
            return -1;
    return shift;
}

TEST(ColorTableFrame, DraggingRotatesTheEntriesCyclically)
{
    const QList<QRgb> grey = buildColorTable(ColorTableKind::Grey);
    struct Case {
        int width, height;
        bool rotatable, withTable;
        QPoint move;
        int shift; // expected rotation; 0 with no signal
    };
    const Case cases[] = {
        {20, 128, true, true, {0, 5}, 10},    // vertical strip: 256 / 128 per pixel
        {20, 128, true, true, {0, -5}, 246},  // up: the other way round
        {128, 20, true, true, {1, 0}, 2},     // horizontal strip: 256 / 128 per pixel
        {600, 20, true, true, {1, 0}, 0},     // wider than twice the table: 0.43 rounds to 0
        {20, 128, true, true, {0, 300}, 88},  // 600 entries wrap to 88
        {20, 128, false, true, {0, 5}, 0},    // not rotatable
        {20, 128, true, false, {0, 5}, 0},    // no table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " move " << c.move.x() << ","
                                        << c.move.y());
        TColorTableFrame frame;
        frame.resize(c.width, c.height);
        if (c.withTable)
            frame.setColorTable(&grey);
        frame.setRotatable(c.rotatable);
        QSignalSpy changed(&frame, &TColorTableFrame::colorTableEntriesChanged);
        drag(&frame, QPoint(10, 10), QPoint(10, 10) + c.move);
        EXPECT_EQ(changed.count(), c.shift != 0 ? 1 : 0);
        if (c.withTable)
            EXPECT_EQ(rotationOf(frame, grey), c.shift);
        else
            EXPECT_TRUE(frame.displayedEntries().isEmpty());
    }

    // Back up by the same distance restores the order; a slow drag on a wide
    // strip never rotates, since each move starts from the last position.
    TColorTableFrame frame;
    frame.resize(20, 128);
    frame.setColorTable(&grey);
    frame.setRotatable(true);
    drag(&frame, QPoint(10, 10), QPoint(10, 15));
    QMouseEvent back(QEvent::MouseMove, QPoint(10, 10), QPoint(10, 10), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&frame, &back);
    EXPECT_EQ(frame.displayedEntries(), grey);
    frame.resize(600, 20);
    for (int x = 11; x < 40; ++x) {
        QMouseEvent step(QEvent::MouseMove, QPoint(x, 10), QPoint(x, 10), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&frame, &step);
    }
    EXPECT_EQ(frame.displayedEntries(), grey);
    // A new table undoes any rotation.
    drag(&frame, QPoint(10, 10), QPoint(30, 10));
    ASSERT_NE(frame.displayedEntries(), grey);
    frame.setColorTable(&grey);
    EXPECT_EQ(frame.displayedEntries(), grey);
}

TEST(ColorTableFrame, PaintsBandsFromTheBottomOrTheLeft)
{
    const QList<QRgb> fire = buildColorTable(ColorTableKind::BlackRedYellowWhite);
    for (const QSize size : {QSize(20, 128), QSize(256, 16)}) {
        TColorTableFrame frame;
        frame.resize(size);
        frame.setColorTable(&fire);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        frame.render(&picture);
        if (size.height() > size.width()) {
            EXPECT_EQ(picture.pixel(10, 127), fire[0]); // entry 0 at the bottom
            EXPECT_EQ(picture.pixel(10, 0), fire[255]);
        } else {
            EXPECT_EQ(picture.pixel(0, 8), fire[0]); // entry 0 at the left
            EXPECT_EQ(picture.pixel(100, 8), fire[100]);
        }
    }
    TColorTableFrame empty;
    empty.resize(20, 20);
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    empty.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren); // no background
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255)); // no table: not even an outline
}

// Whether a pixel of the colour lies within one pixel of (x, y).
bool colourNear(const QImage& picture, int x, int y, QRgb colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (picture.valid(x + dx, y + dy) && picture.pixel(x + dx, y + dy) == colour)
                return true;
    return false;
}

TEST(LookupCurve, DrawsTheRampOverOutlineAndBars)
{
    const QRgb red = qRgb(255, 0, 0), black = qRgb(0, 0, 0), blue = qRgb(0, 0, 255);
    struct Case {
        const char* name;
        void (*set)(TLUTDisplay&);
        QPoint from, to; // expected ends of the red line
    };
    const Case cases[] = {
        {"identity", [](TLUTDisplay&) {}, {0, 125}, {125, 0}},
        {"inverted", [](TLUTDisplay& d) { d.invertContrast(); }, {0, 0}, {125, 125}},
        {"reset", [](TLUTDisplay& d) { d.invertContrast(); d.resetLUT(); }, {0, 125}, {125, 0}},
        {"contrast 0", [](TLUTDisplay& d) { d.setContrastValue(0); }, {0, 62}, {125, 62}},
        {"contrast 0, brightness 1", [](TLUTDisplay& d) { d.setContrastValue(0); d.setBrightnessValue(100); },
         {0, 0}, {125, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLUTDisplay display;
        display.resize(128, 128);
        c.set(display);
        QImage picture(128, 128, QImage::Format_RGB32);
        picture.fill(Qt::white);
        display.render(&picture);
        // Along the line, away from the bars (x = 3 and 21 miss them).
        for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            const int x = c.from.x() + static_cast<int>(t * (c.to.x() - c.from.x()));
            const int y = c.from.y() + static_cast<int>(t * (c.to.y() - c.from.y()));
            EXPECT_TRUE(colourNear(picture, x, y, red)) << "t " << t;
        }
        // Off the line: no red.
        const int offY = (c.from.y() + c.to.y()) / 2 < 64 ? 110 : 20;
        EXPECT_FALSE(colourNear(picture, 64, offY, red));
        // The outline of the inset rectangle and the staircase of bars.
        EXPECT_TRUE(colourNear(picture, 1, 90, black));
        EXPECT_TRUE(colourNear(picture, 90, 126, black));
        EXPECT_TRUE(colourNear(picture, 114, 100, blue)); // bar 31 at x = 113 * 124 / 124 + 1
        EXPECT_FALSE(colourNear(picture, 117, 50, blue));
    }
}

} // namespace
