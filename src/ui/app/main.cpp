#include "ui/frame/app_state.h"
#include "ui/frame/appearance.h"
#include "ui/frame/log_window.h"
#include "ui/app/quarvex_application.h"
#include "ui/frame/tool_window.h"
#include "resources_init.h"

#include <QAction>
#include <QStringList>
#include <QTimer>
#include <cstdio>

namespace {

// For automated start-up checks: with QUARVEX_QUIT_AFTER_MS set, the program
// lists its visible top-level windows on standard output after that many
// milliseconds and then chooses File > Exit in the log window.
void scheduleStartupCheck(TQuarvexApplication& app)
{
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("QUARVEX_QUIT_AFTER_MS", &ok);
    if (!ok || delay < 0)
        return;
    QTimer::singleShot(delay, &app, [&app] {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets)
            if (widget->isVisible())
                std::printf("visible: %s \"%s\"\n", widget->metaObject()->className(),
                            qPrintable(widget->windowTitle()));
        std::fflush(stdout);
        QAction* exitAction = gLogWindow ? gLogWindow->findChild<QAction*>("actionExit") : nullptr;
        if (exitAction)
            exitAction->trigger();
        else
            app.quitApplication();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    initQuarvexResources();
    // High-DPI scaling is always on in Qt 6; there is no attribute to set.

    TQuarvexApplication app(argc, argv);

    if (systemSupportsDarkMode() && systemUsesDarkTheme())
        applyDarkPalette();

    auto* palette = new TToolWindow(nullptr);
    gToolWindow = palette;
    palette->show();

    showLogWindow();

    // The toolkit has taken its own options out of the arguments; the path is
    // decoded with the file-name encoding of the platform. The file opens from
    // the event loop, as every command runs: an open that fails on the way
    // (memory that cannot be given) ends there with a message, not the program.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        QTimer::singleShot(0, &app, [&app, path = arguments.at(1)] { emit app.fileopen(path); });

    scheduleStartupCheck(app);
    const int result = app.exec();

    // Windows closed by the quit delete themselves once control is back in an
    // event loop; let that happen while the application object still lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete gToolWindow;
    gToolWindow = nullptr;
    return result;
}
