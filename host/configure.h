// zplot configure: the driver's Custom Properties dialog on the user's
// plotter configuration file, in a real window or played from a script.
#pragma once
#include <zcfg10.h>

#include <functional>
#include <string>

// Loads the plug-in and hands its plotter definition to `use`; answers the
// exit code (1 when the plug-in could not be loaded).
using WithDefinition =
    std::function<int(const std::string& plugin, const std::function<int(ZT_Plotter_Definition&)>& use)>;

// zplot configure PLUGIN FILE [--script ACTIONS]; the exit code.
int configure_command(int argc, char** argv, const WithDefinition& with_definition);
