// A cross-section has no 3-D drawing: an OpenGL view of it shows an empty,
// cleared frame.

#include <GL/gl.h>

#include "model/crosssection/cross_section.h"

void TCrossSection::drawGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
}
