// The "Info:" line at the foot of the windows that have one stays there
// while the pointer runs over menu entries and after the menus close: the
// status tips of the entries are shown for a moment and the line comes back.

#include "road_test_support.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "../diffraction/diffraction_test_support.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "ui/diffraction/diffraction_window.h"

namespace {

class StatusInfoTest : public RoadTest
{
};

// What the status bar shows: its passing message, or else the labels it shows.
QString shownStatus(QMainWindow* window)
{
    QStatusBar* bar = window->statusBar();
    if (!bar->currentMessage().isEmpty())
        return bar->currentMessage();
    QStringList texts;
    for (QLabel* label : bar->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    return texts.join(' ');
}

// Dark pixels of text in a picture of the status bar.
int inkPixels(QStatusBar* bar)
{
    const QImage picture = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink += qGray(picture.pixel(x, y)) < 100;
    return ink;
}

} // namespace

TEST_F(StatusInfoTest, TheInfoLineOutlastsTheMenus)
{
    openCrystalWindow(makeCopper());
    new TCrystalWindow(makeSilicon(), QString());
    auto* pattern = new TRecipLattice(makeSilicon(), kSADPattern, true);
    pattern->setZoneAxis(Vector4(1, 1, 0));
    new TDiffractionWindow(pattern, nullptr);

    int checked = 0;
    for (int i = 0; i < gWindowList.count; ++i) {
        auto* window = dynamic_cast<TWindow*>(gWindowList.at(i));
        ASSERT_NE(window, nullptr);
        window->show();
        QCoreApplication::processEvents();
        if (!window->statusBar()->isVisible())
            continue;
        SCOPED_TRACE(window->metaObject()->className());
        const QString before = shownStatus(window);
        ASSERT_TRUE(before.startsWith("Info:")) << before.toStdString();
        const int ink = inkPixels(window->statusBar());
        EXPECT_GT(ink, 0);
        // As the pointer runs down each menu: every entry's status tip, then
        // the empty one of leaving the menu.
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
            for (QAction* action : menu->actions())
                action->showStatusText(window);
            QStatusTipEvent leaving{QString()};
            QCoreApplication::sendEvent(window, &leaving);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(shownStatus(window), before);
        EXPECT_EQ(inkPixels(window->statusBar()), ink);

        // A later line replaces it, and it outlasts the menus as well.
        window->showInfo("d = 2.5");
        const QString later = shownStatus(window);
        EXPECT_EQ(later, "Info: d = 2.5");
        QStatusTipEvent tip{QStringLiteral("a tip")};
        QCoreApplication::sendEvent(window, &tip);
        EXPECT_EQ(shownStatus(window), "a tip");
        QStatusTipEvent leaving{QString()};
        QCoreApplication::sendEvent(window, &leaving);
        EXPECT_EQ(shownStatus(window), later);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}
