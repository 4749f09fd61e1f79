#include "resources_init.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE must be called from a function outside any namespace.
static void registerQuarvexResources()
{
    Q_INIT_RESOURCE(quarvex);
}

void initQuarvexResources()
{
    static const bool registered = (registerQuarvexResources(), true);
    Q_UNUSED(registered);
}
