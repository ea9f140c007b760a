#pragma once
#include <windows.h>

#include <string>

// The folder of the running program.
std::string ZR_ProgramDir();

// The user's private temporary directory ($TMPDIR or /tmp, then "zr-<uid>"),
// without a trailing separator; not made or checked here.
std::string ZR_PrivateTempDir();
