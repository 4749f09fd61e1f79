#include <gtest/gtest.h>

#include "ui/frame/window_list.h"
#include "ui/frame/window_placement.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QVBoxLayout>
#include <memory>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// An 800 x 600 screen with a palette of 64 x 324 pixels at its left edge
// and a frame of one pixel with a 24-pixel title bar.
PlacementScreen smallScreen(QList<QPoint> taken = {})
{
    PlacementScreen screen;
    screen.available = QRect(0, 0, 800, 600);
    screen.palette = QRect(0, 20, 64, 324);
    screen.frame = QMargins(1, 24, 1, 1);
    screen.taken = std::move(taken);
    return screen;
}

// The frame of a window with the client rectangle.
QRect frameOf(const PlacementScreen& screen, const QRect& client)
{
    return client.marginsAdded(screen.frame);
}

TEST(WindowPlacement, WindowsOpenInsideTheScreenBesideThePalette)
{
    const struct {
        const char* what;
        QPoint cascade;
        QSize wanted;
        QList<QPoint> taken;
        QRect client;
    } cases[] = {
        {"fits where the cascade is", {100, 100}, {300, 200}, {}, {100, 100, 300, 200}},
        {"under the palette: beside it", {53, 133}, {300, 200}, {}, {69, 133, 300, 200}},
        {"across the bottom: again at the cascade's top", {100, 400}, {300, 300}, {}, {100, 90, 300, 300}},
        {"across the bottom, the top taken: a step on from there", {100, 400}, {300, 300}, {{99, 66}},
         {120, 110, 300, 300}},
        {"across the bottom, too tall for the top: up as far as needed", {100, 400}, {300, 540}, {},
         {100, 59, 300, 540}},
        {"just fits above the bottom: where the cascade is", {100, 299}, {300, 300}, {}, {100, 299, 300, 300}},
        {"across the right: moved left", {600, 100}, {400, 200}, {}, {399, 100, 400, 200}},
        {"larger than the screen: as large as the room", {100, 173}, {1024, 1024}, {}, {69, 24, 730, 575}},
        {"a window at the spot: a step on", {100, 100}, {300, 200}, {{99, 76}}, {120, 120, 300, 200}},
        {"two windows there: two steps on", {100, 100}, {300, 200}, {{99, 76}, {119, 96}}, {140, 140, 300, 200}},
        {"a window a few pixels off counts too", {100, 100}, {300, 200}, {{104, 80}}, {120, 120, 300, 200}},
        {"moved left onto a taken spot: a step down", {600, 100}, {300, 300}, {{498, 76}},
         {499, 120, 300, 300}},
        {"filling the room, taken: a step on and smaller", {100, 173}, {1024, 1024}, {{68, 0}},
         {89, 44, 710, 555}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PlacementScreen screen = smallScreen(c.taken);
        const QRect client = placeWindow(screen, c.cascade, c.wanted);
        EXPECT_EQ(client, c.client);
        EXPECT_TRUE(screen.available.contains(frameOf(screen, client)));
    }

    // A window that came out larger than its place is moved back inside.
    const PlacementScreen screen = smallScreen();
    for (const auto& [given, kept] : std::vector<std::pair<QRect, QRect>>{
             {{100, 299, 300, 300}, {100, 299, 300, 300}}, // inside: unchanged
             {{100, 299, 300, 320}, {100, 279, 300, 320}}, // 20 pixels too tall: up
             {{600, 100, 300, 200}, {499, 100, 300, 200}}, // past the right: left
             {{100, 100, 900, 700}, {69, 24, 900, 700}}}) // larger than the room: its top left
        EXPECT_EQ(keepInside(screen, given), kept) << given.y() << " " << given.width();

    // Without a palette the whole screen is free; a palette at the right
    // edge takes its room from there.
    PlacementScreen bare = smallScreen();
    bare.palette = QRect();
    EXPECT_EQ(placeWindow(bare, {0, 0}, {300, 200}), QRect(1, 24, 300, 200));
    PlacementScreen right = smallScreen();
    right.palette = QRect(736, 20, 64, 324);
    EXPECT_EQ(placeWindow(right, {600, 100}, {300, 200}), QRect(431, 100, 300, 200));
}

// Windows opened one after the other through the cascade (forty small ones,
// eight that fill the screen):
// each inside the screen, clear of the palette, none on another's spot.
TEST(WindowPlacement, CascadeKeepsEveryWindowOnScreenAndApart)
{
    const struct {
        QSize wanted;
        int count;
    } runs[] = {{{300, 200}, 40}, {{750, 620}, 8}, {{1024, 1067}, 8}};
    for (const auto& [wanted, count] : runs) {
        SCOPED_TRACE(wanted.width());
        PlacementScreen screen = smallScreen();
        QPoint cascade(53, 133);
        for (int i = 0; i < count; ++i) {
            const QRect client = placeWindow(screen, cascade, wanted);
            const QRect frame = frameOf(screen, client);
            EXPECT_TRUE(screen.available.contains(frame)) << i;
            EXPECT_FALSE(frame.intersects(screen.palette)) << i;
            for (const QPoint& other : screen.taken)
                EXPECT_FALSE(std::abs(other.x() - frame.left()) < 10 && std::abs(other.y() - frame.top()) < 10)
                    << i;
            screen.taken << frame.topLeft();
            cascade = nextCascadePoint(client.topLeft());
        }
    }
    EXPECT_EQ(nextCascadePoint({940, 680}), QPoint(960, 700));
    EXPECT_EQ(nextCascadePoint({950, 690}), QPoint(150, 90));
}

// Windows shown for the first time open inside the screen's free area, moved
// no further than they must: one that grows past its place as it shows (to
// its content's minimum size), one placed near the screen's corner, a
// dialog, one wider than the area (made narrower; taller than the area only
// as its content needs, from the area's top); a window inside stays where it
// was put, and a window shown again stays where it is.
TEST(WindowPlacement, NewWindowsShowInsideTheScreen)
{
    const QRect available(0, 0, 1600, 1200);
    setAvailableScreenGeometryOverride(available);
    const struct {
        const char* name;
        bool dialog;
        QRect placed;  // its corner and its size, as given
        QSize minimum; // its content's minimum size
    } cases[] = {
        {"grows as it shows", false, {850, 700, 750, 620}, {300, 900}},
        {"placed near the corner", false, {1300, 1100, 500, 300}, {100, 100}},
        {"a dialog", true, {1200, 1000, 600, 400}, {100, 100}},
        {"larger than the screen", false, {0, 0, 1800, 1300}, {200, 1250}},
        {"inside", false, {100, 100, 700, 500}, {100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window;
        if (c.dialog)
            window = std::make_unique<QDialog>();
        else
            window = std::make_unique<QMainWindow>();
        auto* content = new QWidget;
        content->setMinimumSize(c.minimum);
        if (auto* main = qobject_cast<QMainWindow*>(window.get()))
            main->setCentralWidget(content);
        else
            (new QVBoxLayout(window.get()))->addWidget(content);
        window->resize(c.placed.size());
        window->move(c.placed.topLeft());
        window->show();
        QCoreApplication::processEvents();
        // The placement reckons no frame on this platform: the window's
        // corner (its frame's) and its size stand for the frame.
        const QRect frame(window->pos(), window->size());
        EXPECT_GE(window->height(), c.minimum.height());
        EXPECT_LE(frame.width(), available.width());
        EXPECT_EQ(frame.left(), std::min(c.placed.left(), available.right() + 1 - frame.width()));
        EXPECT_EQ(frame.top(), std::max(available.top(), std::min(c.placed.top(), available.bottom() + 1 - frame.height())));
        if (frame.height() <= available.height())
            EXPECT_TRUE(available.contains(frame));
        window->hide();
        window->move(1500, 1100);
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->pos(), QPoint(1500, 1100));
    }
    setAvailableScreenGeometryOverride(QRect());
}

} // namespace
