#pragma once

// Shared fixture of the window tests: every test starts with no windows, a
// fresh cascade, an empty clipboard and a recorded program end.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSettings>

#include "ui/frame/app_state.h"
#include "ui/frame/log_window.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"

inline int gProgramEnds = 0;

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gProgramEnds = 0;
        frameworkHooks().quitProgram = [] { ++gProgramEnds; };
        gNextWindowPosition = QPoint(-1, -1);
        gQuitting = false;
        QSettings().remove("recentFileList");
    }

    void TearDown() override
    {
        // Windows without a Windows-menu entry first would be fine too; the
        // recorded program end keeps the event loop untouched either way.
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        flushDeletes();
        gObjectClipboard->objects->deleteAll();
        frameworkHooks() = FrameworkHooks();
        gQuitting = false;
        gNextWindowPosition = QPoint(-1, -1);
    }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The texts of the window entries of a Windows menu (after its five fixed entries).
    static QStringList windowEntries(QWidget* window)
    {
        QStringList texts;
        const QList<QAction*> actions = window->findChild<QMenu*>("menuWindows")->actions();
        for (qsizetype i = 5; i < actions.size(); ++i)
            texts << actions[i]->text();
        return texts;
    }

    static TWindow* documentWindow(const QString& title)
    {
        auto* w = new TWindow;
        w->setWindowTitle(title);
        return w;
    }
};
