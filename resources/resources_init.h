#pragma once

// Registers the compiled-in resources (":/Datafiles", ":/Images").
// Safe to call more than once.
void initQuarvexResources();
