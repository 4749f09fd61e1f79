#include "resources_init.h"

#include <QtCore/QtGlobal>
#include <QtCore/QDir>

static void initResourcesOnce()
{
    Q_INIT_RESOURCE(quarvex);
}

void initQuarvexResources()
{
    static bool done = false;
    if (!done) {
        initResourcesOnce();
        done = true;
    }
}
