#pragma once

// Every OpenGL context of the program shares its display lists and textures
// through one global context (Qt::AA_ShareOpenGLContexts). The context is
// made the first time something needs OpenGL, not at start-up: making it
// loads the OpenGL driver, a good part of the start's time, and a session
// that never opens a 3-D view never needs it.

// Makes the global share context and sets Qt::AA_ShareOpenGLContexts, once;
// call it before the first OpenGL context (a 3-D view, a plot, the web
// engine) is made.
void ensureSharedGlContext();
