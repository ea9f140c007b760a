// What the host looks up in the plug-in by name.
#pragma once
#include <zcfg10.h>

// A new class factory of the driver (the caller owns it), or null when the
// host object allocator has no memory.
extern "C" ZT_Plotter_Class_Factory* ZD_Create_Class_Factory();
typedef ZT_Plotter_Class_Factory* (*ZD_Create_Class_Factory_Function)();
#define ZD_CREATE_CLASS_FACTORY_NAME "ZD_Create_Class_Factory"
