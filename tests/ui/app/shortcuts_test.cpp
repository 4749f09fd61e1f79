#include "road_test_support.h"

#include <QAction>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QSet>

#include "../crosssection/slab_test_support.h"
#include "../diffraction/diffraction_test_support.h"
#include "model/diffraction/recip_lattice.h"
#include "model/image/image.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/diffraction/diffraction_window.h"
#include "ui/frame/log_window.h"
#include "ui/frame/table.h"
#include "ui/image/graph_window.h"
#include "ui/image/image_window.h"
#include "ui/imagefiles/hdf_file_inspector_window.h"
#include "ui/texteditor/code_editor.h"
#include "ui/texteditor/text_edit.h"

namespace {

// The shortcuts that more than one action of the window answers to (its own
// actions, those of its children and of its menus, each action once), as
// "key: name, name". Two enabled actions on one key trigger neither.
QStringList sharedShortcuts(QWidget* window)
{
    QSet<QAction*> actions;
    for (QAction* a : window->findChildren<QAction*>())
        actions.insert(a);
    for (QAction* a : window->actions())
        actions.insert(a);
    for (QMenu* menu : window->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            actions.insert(a);

    QMap<QString, QStringList> owners;
    for (QAction* a : actions)
        for (const QKeySequence& key : a->shortcuts())
            if (!key.isEmpty())
                owners[key.toString()] << (a->objectName().isEmpty() ? a->text() : a->objectName());
    QStringList shared;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            shared << it.key() + ": " + it.value().join(", ");
    return shared;
}

class ShortcutsTest : public RoadTest
{
};

TEST_F(ShortcutsTest, NoTwoActionsOfOneWindowShareAShortcut)
{
    // One window of every kind that carries menus or key-bound actions.
    QList<QWidget*> windows;
    windows << new TWindow;
    showLogWindow();
    windows << gLogWindow;
    openStructurePath(writeFile("water.xyz", waterXyz()));
    ASSERT_EQ(crystalWindows().size(), 1);
    windows << crystalWindows()[0];
    std::unique_ptr<TCrystal> cube = cubicCrystal();
    windows << openCrossSectionWindow(cube.get(), sectionParameters(0, 0, 1), "section");
    windows << new TDiffractionWindow(new TRecipLattice(makeCopper(), kSADPattern, true), nullptr);
    std::vector<float> pixels(64 * 64, 1.0f);
    windows << new TImageWindow(IntRect{}, "image", new TImage(64, 64, pixels.data(), 90.0f, kPixelFloat), nullptr);
    windows << new TGraphWindow;
    windows << new TTable;
    windows << new THDFFileInspectorWindow(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/hdf_inspector.h5"));
    windows << new TextEdit;
    windows << new CodeEditor;

    for (QWidget* window : windows) {
        ASSERT_TRUE(window);
        EXPECT_EQ(sharedShortcuts(window), QStringList()) << window->metaObject()->className();
    }
    for (int i = 8; i < windows.size(); ++i)
        delete windows[i]; // not in the window list
}

} // namespace
