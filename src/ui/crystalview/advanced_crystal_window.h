#pragma once

// TAdvancedCrystalWindow: the crystal window the application opens for new
// crystals, for structure files and for CIF data blocks. Beside the view it
// has an "Info" pane at the bottom, which collects the view's information
// texts, and a "Sites" pane on the left for the atom-site palette. Both
// start hidden; the status bar shows while the info pane is hidden.

#include "ui/crystalview/crystal_window.h"

#include <QDockWidget>
#include <QWidget>

class QPlainTextEdit;

// The "Sites" dock.
class TAtomControlDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    using QDockWidget::QDockWidget;
};

// The content of the "Sites" dock.
class TAtomSitePaletteWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TAtomSitePaletteWindow(QWidget* parent = nullptr) : QWidget(parent) {}
};

class TAdvancedCrystalWindow : public TCrystalWindow
{
    Q_OBJECT

public:
    // Takes the crystal (owned from then on). With a file name the window is
    // titled after it; without one the creator gives the title.
    TAdvancedCrystalWindow(TCrystal* crystal, const QString& fileName);
    ~TAdvancedCrystalWindow() override;

    // In the info pane while it shows (one line, "Info: " first), else in the
    // status bar on one line and in the log window.
    void showInfo(const char* text) override;
    void setUseOpenGL(int on) override;

    QPlainTextEdit* infoPane = nullptr;              // the bottom dock's widget
    TAtomSitePaletteWindow* sitesPalette = nullptr; // the left dock's widget

public slots:
    // Shows the info pane when hidden, hides it when shown; the status bar
    // takes the other state.
    void toggleBottomDockVisibillity() override;
};
