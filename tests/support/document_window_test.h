#pragma once

// A fixture for tests that open document windows: a tool palette with the
// pointer tool, and afterwards every window deleted, deferred deletions run
// and the object clipboard emptied.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "ui/frame/app_state.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"

class DocumentWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        palette = std::make_unique<TToolWindow>();
        gToolWindow = palette.get();
        setCurrentTool(kPointerTool);
    }
    void TearDown() override
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearObjectClipboard();
        palette.reset();
        gToolWindow = nullptr;
    }

    std::unique_ptr<TToolWindow> palette;
};
