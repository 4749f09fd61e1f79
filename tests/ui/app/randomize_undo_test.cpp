// Randomize Atoms in every window that offers it: Undo puts the atoms back,
// the picture as it was, and the Edit menu says what Undo will do.

#include "road_test_support.h"

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <functional>
#include <memory>

#include "../crosssection/slab_test_support.h"
#include "model/interface/interface.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/interface/interface_window.h"

namespace {

class RandomizeUndoTest : public RoadTest
{
protected:
    std::unique_ptr<TCrystal> cube = cubicCrystal(4.0, "X");
    std::unique_ptr<TCrystal> other = cubicCrystal(4.0, "Y");
};

// Randomize Atoms as the user gives it: the slab windows ask for the values
// first, and OK takes the ones shown.
void randomize(TWindow* window)
{
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    window->doCommandRandomizeAtoms();
    scriptedUi().clear();
}

} // namespace

TEST_F(RandomizeUndoTest, UndoPutsTheAtomsBackInEveryWindow)
{
    const struct {
        const char* kind;
        std::function<TWindow*()> open;
    } cases[] = {
        {"crystal",
         [] {
             TCrystalWindow* window = openCrystalWindow(cubicCrystal(4.0, "Z").release());
             window->setUseOpenGL(0);
             return window;
         }},
        {"cross-section", [this] { return openCrossSectionWindow(cube.get(), sectionParameters(0, 0, 1), "section"); }},
        {"interface",
         [this] {
             InterfaceParameters parameters;
             return new TInterfaceWindow(new TInterface(cube.get(), other.get(), parameters));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TWindow* window = c.open();
        ASSERT_NE(window, nullptr);
        window->show();
        QCoreApplication::processEvents();
        QAction* undo = window->findChild<QAction*>("actionUndo");
        QMenu* edit = window->findChild<QMenu*>("menuEdit");
        ASSERT_TRUE(undo && edit);
        const auto undoEntry = [&] {
            emit edit->aboutToShow();
            return undo->isEnabled() ? undo->text() : QString();
        };
        const QImage before = window->windowPicture();
        EXPECT_EQ(undoEntry(), "");

        randomize(window);
        const QImage randomized = window->windowPicture();
        EXPECT_NE(randomized, before);
        EXPECT_EQ(undoEntry(), "Undo Randomize Atoms");
        undo->trigger();
        EXPECT_EQ(window->windowPicture(), before);
        EXPECT_EQ(undoEntry(), "");

        // Twice: Undo goes back one randomization, to the atoms between them.
        randomize(window);
        const QImage between = window->windowPicture();
        randomize(window);
        EXPECT_NE(window->windowPicture(), between);
        EXPECT_EQ(undoEntry(), "Undo Randomize Atoms");
        undo->trigger();
        EXPECT_EQ(window->windowPicture(), between);
        EXPECT_EQ(undoEntry(), "");

        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        flushDeletes();
    }
}
