// An interface has no 3-D drawing: an OpenGL view of it shows an empty,
// cleared frame.

#include <GL/gl.h>

#include "model/interface/interface.h"

void TInterface::drawGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
