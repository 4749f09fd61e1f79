#include "app/view_hooks.h"

void installImageViews()
{
}
