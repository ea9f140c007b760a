#pragma once
#include <windows.h>

#include <string>

// The folder of the running program.
std::string ZR_ProgramDir();
