// The host's say in how many workers convert a job's rows: exported by the
// plug-in for the host (zplot plot --threads), found by name.
#pragma once

// Sets the number of row workers of the next jobs: 0 follows the machine (the
// processors the process may run on), 1 converts every row on the host's
// thread. A negative count counts as 0.
extern "C" void ZR_SetRowWorkers(int count);
typedef void (*ZR_SetRowWorkers_Function)(int count);
#define ZR_SET_ROW_WORKERS_NAME "ZR_SetRowWorkers"
