// What the processor zplot runs on can do beyond the x86-64 base.
#pragma once

// Whether the AVX2 instructions can be used (false off x86-64).
bool has_avx2();
