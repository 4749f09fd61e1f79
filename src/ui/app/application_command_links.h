#pragma once

// The menu actions that every document window hands on to the application
// object, each with the signature of the application slot it reaches.

#include <vector>

struct ApplicationCommandLink {
    const char* action;
    const char* slot;
};

const std::vector<ApplicationCommandLink>& applicationCommandLinks();
