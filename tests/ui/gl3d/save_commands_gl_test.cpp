// The save commands of the OpenGL windows, found and run as the other
// windows' are (save_walk_support.h): each proposes the folder every picture
// save proposes (never the root folder), keeps a tail that is no known
// suffix, refuses a suffix it does not write before it asks, writes a name
// with quotes and a subfolder where it was typed, tells a name too long for
// the file system, writes every suffix of its filter in its own format,
// keeps the old file when the write fails and writes through a symbolic link,
// and refuses a name that is no regular file before it asks.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "../app/save_walk_support.h"
#include "../interface/interface_test_support.h"
#include "document_window_test.h"
#include "model/gl3d/crystal_density.h"
#include "model/image/image_3d.h"
#include "ui/frame/window_list.h"
#include "ui/gl3d/3d_surface_window.h"
#include "ui/gl3d/open_3d_windows.h"
#include "ui/gl3d/opengl_widget.h"
#include "ui/crystalview/crystal_window.h"

namespace {

using namespace savewalk;

class SaveCommandsGL : public DocumentWindowTest
{
protected:
    void closeAll()
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The windows that draw with OpenGL alone, the volume's two shown from `volume`.
    std::vector<SavingWindow> openGLWindowKinds(TImage3D& volume)
    {
        return {
            {"crystal iso-surface", [this] { return (QMainWindow*)openCrystalIsoSurfaceWindow(*pair.a); }},
            {"image iso-surface", [&volume] { return (QMainWindow*)openImageIsoSurfaceWindow(volume); }},
            {"volume", [&volume] { return (QMainWindow*)openVolumeDisplayWindow(volume); }},
            // Commands > Display 3-D Shapes.
            {"iso-level surfaces", [] { return (QMainWindow*)new T3DSurfaceWindow(100); }},
        };
    }
    CubicPair pair;
    QTemporaryDir folder;
};

TEST_F(SaveCommandsGL, EverySaveOfTheOpenGLWindowsWritesTheNameTypedOrRefusesBeforeItAsks)
{
    QString why;
    if (!openGLAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    const QString start = folder.filePath("start");
    ASSERT_TRUE(QDir().mkpath(start));
    QSettings().setValue("structurefile/opendirectory", start);
    QSettings().setValue("images/opendirectory", start);
    auto volume = makeCrystalVolume(*pair.a);
    const std::vector<SavingWindow> kinds = openGLWindowKinds(*volume);
    SaveWalk walk(folder.filePath("runs"), [this] { closeAll(); });
    const std::vector<SaveCommand> commands = walk.findAndList(kinds);
    for (const SavingWindow& kind : kinds)
        EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const SaveCommand& c) { return c.kind == &kind; }))
            << kind.name;
    for (const SaveCommand& c : commands) {
        EXPECT_EQ(QFileInfo(c.proposed).absolutePath(), start) << c.kind->name << ": " << c.text.toStdString();
        walk.check(c);
        // A full disk, a read-only folder and names that are links.
        walk.checkFailures(c);
        // A pipe, a socket, a link to a device, a folder, a dangling link.
        walk.checkNonRegularTargets(c);
    }
    QSettings().remove("structurefile/opendirectory");
    QSettings().remove("images/opendirectory");
}

// Print prints what Save Window As Image saves, on every OpenGL window and on
// a crystal window drawing with OpenGL: the view's picture alone, pixel for
// pixel.
TEST_F(SaveCommandsGL, EveryPrintOfTheOpenGLWindowsPrintsThePictureTheWindowSaves)
{
    QString why;
    if (!openGLAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    auto volume = makeCrystalVolume(*pair.a);
    std::vector<SavingWindow> kinds = openGLWindowKinds(*volume);
    kinds.push_back({"crystal, drawn with OpenGL", [] {
                         auto* window = new TCrystalWindow(cubicCrystal(4.0, "Z").release(), QString());
                         window->show();
                         window->setUseOpenGL(1);
                         return (QMainWindow*)window;
                     }});
    const QStringList printed = checkPrintCommands(kinds, folder.path(), [this] { closeAll(); });
    std::printf("Print checked on:\n  %s\n", qPrintable(printed.join("\n  ")));
    EXPECT_EQ(printed.size(), qsizetype(kinds.size()));
}

// Copy on every OpenGL window puts on the clipboard the picture it saves.
TEST_F(SaveCommandsGL, EveryCopyOfTheOpenGLWindowsCopiesThePictureTheWindowSaves)
{
    QString why;
    if (!openGLAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    auto volume = makeCrystalVolume(*pair.a);
    const std::vector<SavingWindow> kinds = openGLWindowKinds(*volume);
    const QStringList copied = checkCopyCommands(kinds, folder.path(), [this] { closeAll(); });
    std::printf("Copy checked on:\n  %s\n", qPrintable(copied.join("\n  ")));
    EXPECT_EQ(copied.size(), qsizetype(kinds.size()));
}

// Every text of the OpenGL windows' panels shows whole: no label, check box,
// radio or push button is narrower than its text needs, at the size a new
// window opens with and across the whole screen.
TEST_F(SaveCommandsGL, EveryLabelOfTheOpenGLWindowsShowsWhole)
{
    QString why;
    if (!openGLAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    auto volume = makeCrystalVolume(*pair.a);
    int checked = 0;
    for (const SavingWindow& kind : openGLWindowKinds(*volume)) {
        SCOPED_TRACE(kind.name);
        for (const bool wholeScreen : {false, true}) {
            SCOPED_TRACE(wholeScreen ? "across the screen" : "as opened");
            QMainWindow* window = kind.open();
            ASSERT_NE(window, nullptr);
            if (wholeScreen)
                window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
            window->show();
            // A loaded machine may deliver the window's resize after the first
            // pass of events: judge the widths the window settles on.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            QTest::qWait(50);
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(window) || w->window() != window)
                    continue;
                QString text;
                if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
                    text = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(w))
                    text = button->text();
                if (text.isEmpty())
                    continue;
                ++checked;
                EXPECT_GE(w->width(), w->sizeHint().width())
                    << '"' << text.toStdString() << "\" shown " << w->width() << " of " << w->sizeHint().width()
                    << " pixels wide";
            }
            closeAll();
        }
    }
    EXPECT_GT(checked, 20);
}

} // namespace
