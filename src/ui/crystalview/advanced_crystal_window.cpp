/*
 * Builds a crystal window with two docks around the view, an info text pane at the bottom and a
 * site palette at the left, and routes the view's information texts. The constructor makes the
 * docks first, then stores the crystal, chooses the view through setUseOpenGL and only after that
 * fits and centres the crystal in it. Whether the bottom dock is hidden decides where showInfo
 * writes, and toggleBottomDockVisibillity flips that state together with the status bar.
 */
#include "ui/crystalview/advanced_crystal_window.h"

#include "ui/frame/small_widgets.h"
#include "ui/frame/log_window.h"
#include "model/crystal/crystal.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <algorithm>

namespace {

constexpr int kViewWidth = 750;
constexpr int kViewHeight = 620;

} // namespace

TAdvancedCrystalWindow::TAdvancedCrystalWindow(TCrystal* newCrystal, const QString& fileName)
    : TCrystalWindow(nullptr)
{
    auto* bottom = new QDockWidget(tr("Info"), this);
    bottom->setAllowedAreas(Qt::BottomDockWidgetArea);
    addDockWidget(Qt::BottomDockWidgetArea, bottom);
    bottomDock = bottom;

    auto* left = new TAtomControlDockWidget(tr("Sites"), this);
    left->setAllowedAreas(Qt::LeftDockWidgetArea);
    left->setFloating(false);
    left->setFeatures(left->features() & ~(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable));
    addDockWidget(Qt::LeftDockWidgetArea, left);
    leftDock = left;

    infoPane = new QPlainTextEdit;
    QFont font(QStringLiteral("geneva"), 12, QFont::Normal, false);
    infoPane->setFont(font);
    infoPane->setTabStopDistance(40);
    infoPane->setMinimumHeight(20);
    infoPane->setMaximumHeight(120);

    sitesPalette = new TAtomSitePaletteWindow;
    sitesPalette->setMinimumWidth(40);
    sitesPalette->setMaximumWidth(40);

    left->setWidget(sitesPalette);
    bottom->setWidget(infoPane);
    bottom->setFloating(false);
    bottom->setFeatures((bottom->features() & ~(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable)) |
                        QDockWidget::DockWidgetVerticalTitleBar);
    setDockOptions(QMainWindow::VerticalTabs);

    crystal = newCrystal;
    filePath = fileName;
    if (crystal) {
        crystal->viewRect = QRect(0, 0, kViewWidth, kViewHeight);
        crystal->viewWidth = kViewWidth;
        crystal->viewHeight = kViewHeight;
        if (!fileName.isEmpty())
            takeFileName(fileName);
        else
            takeCrystalName();
    }

    // Reads the crystal's own flag, so the crystal has to be stored before this call; without a
    // crystal the window gets mode 0.
    setUseOpenGL(crystal && crystal->useOpenGL ? 1 : 0);
    if (QWidget* central = centralWidget()) {
        central->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // WheelFocus lets the view take the keyboard focus by Tab, by a click and by the wheel.
        central->setFocusPolicy(Qt::WheelFocus);
    }
    if (crystal) {
        fitCrystalToCentralWidget();
        float x = 0.0f, y = 0.0f, z = 0.0f;
        crystal->blockSize(&x, &y, &z);
        // Half the longest side of the block plus a margin of 6: a block of 10 x 20 x 8 gives 0.5
        // * 20 + 6 = 16.
        viewRadius = 0.5f * std::max({x, y, z}) + 6.0f;
    }
    bottom->hide();
    left->hide();
    if (crystal) {
        centerCrystalView();
        loadViewSettings();
    }
    showStatusInfo(this, tr("Info:"));
}

TAdvancedCrystalWindow::~TAdvancedCrystalWindow()
{
    // setWidget made the palette a child of the left dock. Deleting it here takes it out of the
    // dock first, so the dock does not delete it a second time.
    delete sitesPalette;
    sitesPalette = nullptr;
}

void TAdvancedCrystalWindow::setUseOpenGL(int on)
{
    TCrystalWindow::setUseOpenGL(on);
}

void TAdvancedCrystalWindow::showInfo(const char* text)
{
    const QString info = QString::fromUtf8(text ? text : "");
    // isHidden reports an explicit hide, so the pane counts as open even while the whole window is
    // off the screen.
    if (bottomDock && !bottomDock->isHidden() && infoPane) {
        QString line = QStringLiteral("Info: ") + info;
        if (!line.endsWith('\n'))
            line += '\n';
        infoPane->textCursor().insertText(line);
        infoPane->ensureCursorVisible();
        infoPane->update();
        return;
    }
    QString oneLine = info;
    oneLine.replace('\n', ' ');
    oneLine.replace('\t', QStringLiteral("    "));
    showStatusInfo(this, QStringLiteral("Info: ") + oneLine);
    logString(info + '\n');
}

void TAdvancedCrystalWindow::toggleBottomDockVisibillity()
{
    if (!bottomDock)
        return;
    const bool wasVisible = !bottomDock->isHidden();
    bottomDock->setVisible(!wasVisible);
    // The status bar takes the dock's old state: a dock that was showing is now hidden, and the
    // bar appears in its place.
    statusBar()->setVisible(wasVisible);
    update();
}
