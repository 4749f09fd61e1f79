// Shared main of every test executable: a Qt application on the offscreen
// platform (xcb under xvfb-run for the OpenGL tests), settings and
// application-data folders redirected into a temporary folder, C numeric
// locale, and the scripted user-interaction double installed and cleared
// before each test. Built twice: the window tests' main (a QApplication)
// also installs the application's UI layer (log window, document views); the
// ground's and the model's tests get a QGuiApplication. Built a third time
// for the tests of the application object itself, whose main makes the
// program's own application object.
#include <gtest/gtest.h>

#ifdef QUARVEX_UI_TESTS
#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>

#include "resources_init.h"
#include "scripted_user_interaction.h"

#ifdef QUARVEX_UI_TESTS
#include "ui/app/view_hooks.h"
#endif
#ifdef QUARVEX_APPLICATION_TESTS
#include "ui/app/quarvex_application.h"
#endif

namespace {

ScriptedUserInteraction gScripted;

class ResetScriptedUi : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { gScripted.clear(); }
};

} // namespace

ScriptedUserInteraction& scriptedUi()
{
    return gScripted;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's offscreen platform takes OpenGL from an X display whenever one is
    // present (xvfb-run around ctest, a desktop session). It then refuses the
    // windows' OpenGL views ("QOpenGLWidget is not supported on this
    // platform") and yet flushes their windows through OpenGL, which crashes
    // inside Qt (QPlatformBackingStore::rhiFlush). The offscreen tests keep to
    // the software drawing they are written for wherever they run; the
    // OpenGL tests run under xcb.
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen") && !qEnvironmentVariableIsSet("QT_QPA_OFFSCREEN_NO_GLX"))
        qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");

    // Keep every test away from the user's own settings and data.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char* sub : {"config", "data", "cache", "runtime", "home"})
        QDir(home.path()).mkpath(sub);
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toLocal8Bit());
    qputenv("HOME", (home.path() + "/home").toLocal8Bit());
    // Qt's test mode would send every test process to one shared folder
    // (~/.qttest); private XDG folders keep parallel test processes apart.

    initQuarvexResources();
#if defined(QUARVEX_APPLICATION_TESTS)
    // It installs the UI layer itself.
    TQuarvexApplication app(argc, argv);
#elif defined(QUARVEX_UI_TESTS)
    QApplication app(argc, argv);
#else
    // The ground and the model have no widgets: their tests need none.
    QGuiApplication app(argc, argv);
#endif
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName("norvale");
    QCoreApplication::setApplicationName("Quarvex");

    setUserInteraction(&gScripted);
#if defined(QUARVEX_UI_TESTS) && !defined(QUARVEX_APPLICATION_TESTS)
    // The windows' tests see the log window and the document windows as the
    // application installs them.
    installUiLayer();
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetScriptedUi);
    const int rc = RUN_ALL_TESTS();
    setUserInteraction(nullptr);
    return rc;
}
