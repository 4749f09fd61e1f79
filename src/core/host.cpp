#include "core/host.h"

#include <QCoreApplication>
#include <QGuiApplication>

bool anyMouseButtonDown()
{
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
