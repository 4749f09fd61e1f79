#pragma once

// Shared by the tests of the open commands, the command codes and the crystal
// windows: no windows, no dialogs and an empty recent-file list before each
// test, structure files written into a private folder, and the program end
// recorded instead of performed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "ui/frame/app_state.h"
#include "ui/app/open_commands.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "model/crystal/cif_crystal_reader.h"
#include "ui/crystal/cif_structure_chooser.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "ui/crystalview/crystal_window.h"
#include "scripted_user_interaction.h"

class RoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loadCovalentRadii(); }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        frameworkHooks().quitProgram = [] {};
        gNextWindowPosition = QPoint(-1, -1);
        gQuitting = false;
        QSettings settings;
        settings.remove("recentFileList");
        settings.remove("structurefile/opendirectory");
        installOpenCommands();
        savedCifServices = cifFileServices();
    }

    void TearDown() override
    {
        // A deleted dialog takes the top-level pop-ups it owns with it:
        // collect guarded pointers first, then delete what is still there.
        QList<QPointer<QWidget>> choosers;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TChooseFromMultipleCIFStructuresDialog*>(widget))
                choosers << widget;
        for (const QPointer<QWidget>& widget : choosers)
            delete widget.data();
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        flushDeletes();
        frameworkHooks() = FrameworkHooks();
        cifFileServices() = savedCifServices;
        gQuitting = false;
    }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    // Three atoms of water.
    static QByteArray waterXyz() { return "3\nwater\nO 0.0 0.0 0.0\nH 0.96 0.0 0.0\nH -0.24 0.93 0.0\n"; }

    static QList<TCrystalWindow*> crystalWindows() { return gCrystalWindowList; }

    static TChooseFromMultipleCIFStructuresDialog* chooser()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TChooseFromMultipleCIFStructuresDialog*>(widget))
                return dialog;
        return nullptr;
    }

    QTemporaryDir folder;
    // The CIF structure reader installs itself when the program loads.
    CifFileServices savedCifServices;
};

// A RoadTest whose windows' commands have a fresh tool palette (on its
// start-up tool) to ask.
class RoadPaletteTest : public RoadTest
{
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        palette = std::make_unique<TToolWindow>();
        gToolWindow = palette.get();
    }
    void TearDown() override
    {
        RoadTest::TearDown();
        gToolWindow = nullptr;
        palette.reset();
    }

    std::unique_ptr<TToolWindow> palette;
};
