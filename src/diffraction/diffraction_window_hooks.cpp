#include "app/view_hooks.h"

void installDiffractionViews()
{
}
