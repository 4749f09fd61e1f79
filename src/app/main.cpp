#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <clocale>

#include "app/qt_user_interaction.h"
#include "resources_init.h"

// Placeholder entry point until the application object exists: one empty
// window that quits cleanly when closed.
int main(int argc, char* argv[])
{
    initQuarvexResources();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName("norvale");
    QCoreApplication::setApplicationName("Quarvex");
    installQtUserInteraction();

    QMainWindow window;
    window.setWindowTitle("Quarvex");
    window.setCentralWidget(new QLabel("Quarvex"));
    window.resize(750, 620);
    window.show();
    return app.exec();
}
