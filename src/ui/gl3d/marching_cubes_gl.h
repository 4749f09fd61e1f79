#pragma once

// The OpenGL sink of the polygonisers: vertices go straight into the open
// display list (between glBegin(GL_TRIANGLES) and glEnd) as immediate-mode
// calls, with no indirection per vertex. Also the lighting the surface views
// share.

#include <GL/gl.h>

#include "model/gl3d/marching_cubes.h"

struct GLSurfaceSink {
    void color(float r, float g, float b, float a) const { glColor4f(r, g, b, a); }
    void vertex(const float p[3], const float n[3]) const
    {
        glNormal3f(n[0], n[1], n[2]);
        glVertex3f(p[0], p[1], p[2]);
    }
};

// Light 1 with the given position and colours, material shininess 120 on
// both faces, smooth shading, alpha blending by source alpha (enabled by the
// view's blending mode), and lighting, light 1, colour material,
// normalisation and the depth test on.
inline void enableSurfaceLighting(const float position[4], const float ambient[4], const float diffuse[4],
                                  const float specular[4])
{
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 120.0f);
    glShadeModel(GL_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
}

// Three unlit axis lines of width 1 in the colour, from -h to +h along x, y
// and z; lighting is switched back on afterwards.
inline void drawUnlitAxes(float r, float g, float b, float hx, float hy, float hz)
{
    glDisable(GL_LIGHTING);
    glColor3f(r, g, b);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    glVertex3f(-hx, 0.0f, 0.0f);
    glVertex3f(hx, 0.0f, 0.0f);
    glVertex3f(0.0f, -hy, 0.0f);
    glVertex3f(0.0f, hy, 0.0f);
    glVertex3f(0.0f, 0.0f, -hz);
    glVertex3f(0.0f, 0.0f, hz);
    glEnd();
    glEnable(GL_LIGHTING);
}
