// What the processor the driver and zplot run on can do beyond the x86-64
// base, and how many processors the process may use.
#pragma once

#include <atomic>

// Cleared, the plain code runs even where AVX2 is there, so that the tests
// check both on one machine.
inline std::atomic<bool> processor_avx2_allowed{true};

// Whether the AVX2 instructions can be used (false off x86-64).
inline bool processor_has_avx2() {
#if defined(__x86_64__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2 && processor_avx2_allowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// The processors this process may run on: those of its affinity mask, or
// the machine's where the mask cannot be read; at least one.
int machine_processors();
