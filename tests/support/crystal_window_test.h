#pragma once

// A fixture for tests that open crystal windows: the covalent radii loaded and
// a fresh tool palette (on its start-up tool); afterwards every window deleted,
// deferred deletions run and the colour picker's colour dropped.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "model/crystal/element_table.h"

class CrystalWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadCovalentRadii();
        palette = std::make_unique<TToolWindow>();
        gToolWindow = palette.get();
    }
    void TearDown() override
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        palette.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gPickerColor;
        gPickerColor = nullptr;
    }

    std::unique_ptr<TToolWindow> palette;
};
