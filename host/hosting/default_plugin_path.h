#pragma once

#include <string>

// Where the programs find the deliverables they load when none is named: beside themselves.

// The deliverable built beside the running program.
std::string DefaultPluginPath();
// The AAX deliverable for macOS of the same build.
std::string DefaultMacPluginPath();
