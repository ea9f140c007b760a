// Where zplot finds the driver: the language editions it knows, the folder of
// their plug-ins and the printer-driver folder with the media databases, in an
// installed tree (bin/zplot beside lib/rasterplot and share/rasterplot/drivers)
// or in the build tree (bin/zplot beside the plug-ins, drivers/ beside bin/).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct HostEdition {
    char letter;           // after "tvpd" in the plug-in's name
    const char* language;  // what the edition's texts are written in
    UINT code_page;        // the system's ANSI code page it runs under
};

// The seven editions, in the order they are listed.
const std::vector<HostEdition>& host_editions();

// The file name of an edition's plug-in ("tvpde10_10.zdi").
std::string edition_file_name(char letter);

// The folder of the installed plug-ins: <program folder>/<plug-in folder of
// an install> when it exists, else the program's own folder.
std::string plugin_folder();

// In an installed tree, names its printer-driver folder to the platform,
// unless $ZR_PRINTER_DRIVER_DIR names one; the build tree keeps the
// platform's default (drivers/ beside the program's folder).
void use_installed_driver_folder();
// The printer-driver folder the platform uses now.
std::string driver_folder();
// True when that folder is one zplot may read; else false with the folder
// named and why ("the printer-driver folder /x does not exist ...").
bool check_driver_folder(std::string& error);

// A plug-in named on the command line: an edition's letter, or a path.
std::string plugin_path_of(const std::string& argument);

// The ANSI code page a plug-in's edition runs under (from its file name).
UINT code_page_of(const std::string& plugin_path);
