#pragma once

// What the computations ask of the running program as a whole: whether a
// mouse button is held, and a turn of the event loop during a long job.
// Without an application object (tools and tests) no button is held and the
// event loop has nothing to do.

// True when a mouse button is held at the moment of the call.
bool anyMouseButtonDown();
// Lets the event loop handle what is pending; long computations call it to
// keep progress bars and windows alive.
void processPendingEvents();
