// Every command a window offers can be reached: each enabled entry of every
// menu of every kind of document window is connected to something, and the
// windows that commands open come up from their menu entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "../diffraction/diffraction_test_support.h"
#include "../interface/interface_test_support.h"
#include "model/annotations/selection.h"
#include "ui/app/application_command_links.h"
#include "ui/frame/log_window.h"
#include "ui/app/quarvex_application.h"
#include "ui/frame/window_list.h"
#include "model/crosssection/cross_section.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/diffraction/diffraction_window.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/gl3d/3d_surface_window.h"
#include "model/gl3d/crystal_density.h"
#include "ui/gl3d/open_3d_windows.h"
#include "ui/gl3d/opengl_widget.h"
#include "ui/image/graph_window.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "ui/image/image_window.h"
#include "ui/interface/interface_window.h"
#include "scripted_user_interaction.h"
#include "ui/texteditor/code_editor.h"
#include "ui/texteditor/text_edit.h"
#include "window_test_support.h"

namespace {

// Whether the application object of the program has the slot an
// application-wide entry is handed to (the tests run on a plain QApplication).
bool reachesApplication(const QString& actionName)
{
    for (const ApplicationCommandLink& link : applicationCommandLinks())
        if (actionName == QLatin1String(link.action))
            return TQuarvexApplication::staticMetaObject.indexOfSlot(link.slot) >= 0;
    return actionName == QLatin1String("actionAbout_Quarvex")
           && TQuarvexApplication::staticMetaObject.indexOfSlot("showAboutScreen()") >= 0;
}

// Probing takes the connection away: each window is looked at once. The
// menus that show the action listen to it themselves; those links go first.
bool takeConnection(QAction* action)
{
    for (QObject* shownBy : action->associatedObjects())
        QObject::disconnect(action, nullptr, shownBy, nullptr);
    const bool triggered = QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    const bool toggled = QObject::disconnect(action, &QAction::toggled, nullptr, nullptr);
    return triggered || toggled;
}

// The enabled, visible entries of the menu and its submenus, after the
// window's updaters have set them up as on opening, that reach nothing.
void collectDeadEntries(QMenu* menu, QStringList& dead)
{
    emit menu->aboutToShow();
    const bool menuHandles = QObject::disconnect(menu, &QMenu::triggered, nullptr, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
            continue;
        if (QMenu* sub = action->menu()) {
            collectDeadEntries(sub, dead);
            continue;
        }
        if (!takeConnection(action) && !menuHandles && !reachesApplication(action->objectName()))
            dead << menu->title() + " > " + action->text() + " (" + action->objectName() + ")";
    }
}

TImage* rampImage(int w, int h)
{
    std::vector<float> v(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(i % 7);
    return new TImage(w, h, v.data(), 90.0f, kPixelFloat);
}

class MenuReachTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        scriptedUi().clear();
        QString why;
        hasGL = openGLAvailable(&why);
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> editors;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TextEdit*>(w) || qobject_cast<CodeEditor*>(w))
                editors << w;
        for (const QPointer<QWidget>& w : editors)
            delete w.data();
        DocumentWindowTest::TearDown();
    }

    template <typename T>
    static int topLevelsOf()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<T*>(w))
                ++n;
        return n;
    }

    TWindow* windowTitled(const QString& title)
    {
        for (int i = 0; i < gWindowList.count; ++i)
            if (auto* w = qobject_cast<TWindow*>(gWindowList.at(i)); w && w->windowTitle().endsWith(title))
                return w;
        return nullptr;
    }

    bool hasGL = false;
    CubicPair pair;
};

TEST_F(MenuReachTest, EveryEnabledEntryOfEveryWindowKindReachesACommand)
{
    auto volume = makeCrystalVolume(*pair.a);
    const struct {
        const char* kind;
        bool needsGL;
        std::function<TWindow*()> open;
    } kinds[] = {
        {"plain", false,
         [] {
             auto* w = new TWindow;
             w->connectActions();
             return w;
         }},
        {"crystal", false, [this] { return openCrystalWindow(new TCrystal(*pair.a)); }},
        {"cross-section", false,
         [this] { return new TCrossSectionWindow(new TCrossSection(pair.a.get(), CrossSectionParameters())); }},
        {"interface", false,
         [this] {
             return new TInterfaceWindow(new TInterface(pair.a.get(), pair.b.get(), defaultParameters()));
         }},
        {"diffraction", false,
         [] {
             auto* pattern = new TRecipLattice(makeCopper(), kSADPattern, true);
             pattern->setZoneAxis(Vector4(0, 0, 1));
             return new TDiffractionWindow(pattern, nullptr);
         }},
        {"image", false,
         [] {
             rampImage(32, 24)->showInWindow(nullptr, nullptr);
             return qobject_cast<TWindow*>(gWindowList.at(0));
         }},
        {"graph", false, [] { return new TGraphWindow(rampImage(16, 1), nullptr); }},
        {"log", false, [] { return new TLogWindow; }},
        {"crystal iso-surface", true, [this] { return (TWindow*)openCrystalIsoSurfaceWindow(*pair.a); }},
        {"image iso-surface", true, [&volume] { return (TWindow*)openImageIsoSurfaceWindow(*volume); }},
        {"volume", true, [&volume] { return (TWindow*)openVolumeDisplayWindow(*volume); }},
        {"level sets", true, [] { return (TWindow*)new T3DSurfaceWindow(100); }},
    };
    for (const auto& k : kinds) {
        if (k.needsGL && !hasGL)
            continue;
        TWindow* window = k.open();
        ASSERT_NE(window, nullptr) << k.kind;
        // Entries that depend on the document's state: a selection in an
        // image, an annotation in a crystal.
        if (auto* image = qobject_cast<TImageWindow*>(window))
            image->selection = new TSelection(QPoint(2, 2), image);
        QStringList dead;
        for (QAction* top : window->menuBar()->actions())
            if (QMenu* menu = top->menu())
                collectDeadEntries(menu, dead);
        EXPECT_TRUE(dead.isEmpty()) << k.kind << " window: " << dead.join("; ").toStdString();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The probe itself tells an entry that reaches nothing.
    QMenu probe("Probe");
    probe.addAction("Nothing");
    QStringList dead;
    collectDeadEntries(&probe, dead);
    EXPECT_EQ(dead, QStringList{"Probe > Nothing ()"});
}

// The windows behind the image, crystal and editor commands come up from
// their menu entries; the application-wide ones name slots the program's
// application object has.
TEST_F(MenuReachTest, CommandWindowsOpenFromTheirEntries)
{
    rampImage(32, 32)->showInWindow(nullptr, nullptr);
    auto* image = qobject_cast<TImageWindow*>(gWindowList.at(0));
    ASSERT_NE(image, nullptr);
    image->image->setTitle(QStringLiteral("ramp"));
    auto trigger = [](TWindow* w, const char* name) {
        QAction* action = w->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    };
    const struct {
        const char* action;
        const char* title;
    } transforms[] = {{"actionFFT", "Fourier Transform of ramp"},
                      {"actionIFFT", "Inverse Fourier Transform of ramp"},
                      {"actionInvert", "Inverse of ramp"},
                      {"actionPower_Spectrum", "Power Spectrum of ramp"}};
    for (const auto& t : transforms) {
        trigger(image, t.action);
        EXPECT_NE(qobject_cast<TImageWindow*>(windowTitled(t.title)), nullptr) << t.action;
    }
    // The palette entries change the image's palette; Image Information asks its dialog.
    trigger(image, "actionRainbow_Palette");
    EXPECT_EQ(image->image->paletteKind, kPaletteRainbow);
    trigger(image, "actionEdit_Image");
    ASSERT_FALSE(scriptedUi().calls.empty());
    EXPECT_EQ(scriptedUi().calls.back().kind, "dialog");
    // Delete takes the selection away.
    image->selection = new TSelection(QPoint(2, 2), image);
    trigger(image, "actionDelete");
    EXPECT_EQ(image->selection, nullptr);
    // The tool entries choose the tools that have no palette button.
    trigger(image, "actionLine_Trace");
    EXPECT_EQ(currentTool(), kLineTraceTool);
    trigger(image, "actionOval_Selection");
    EXPECT_EQ(currentTool(), kOvalSelectionTool);

    TCrystalWindow* crystal = openCrystalWindow(new TCrystal(*pair.a));
    trigger(crystal, "actionCreateBrillouinZone");
    EXPECT_NE(windowTitled("Brillouin Zone"), nullptr);
    trigger(crystal, "actionShowCrystalSurface");
    EXPECT_NE(qobject_cast<TImageWindow*>(windowTitled("Crystal Volume")), nullptr);
    const bool shaded = crystal->crystal->shadeAtoms;
    trigger(crystal, "actionShade_Atoms");
    EXPECT_NE(crystal->crystal->shadeAtoms, shaded);

    const int editors = topLevelsOf<TextEdit>(), codeEditors = topLevelsOf<CodeEditor>();
    trigger(crystal, "actionText_Editor");
    trigger(crystal, "actionCode_Editor");
    EXPECT_EQ(topLevelsOf<TextEdit>(), editors + 1);
    EXPECT_EQ(topLevelsOf<CodeEditor>(), codeEditors + 1);

    for (const ApplicationCommandLink& link : applicationCommandLinks())
        EXPECT_GE(TQuarvexApplication::staticMetaObject.indexOfSlot(link.slot), 0) << link.slot;
}

} // namespace
