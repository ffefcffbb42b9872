#pragma once

// The benchmarks' plain C++ loops are scalar, as an emulated program is: no vector instructions.
// KORIN_SCALAR marks such a function, KORIN_SCALAR_LOOP such a loop.
#if defined(__clang__)
#define KORIN_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#define KORIN_SCALAR
#elif defined(__GNUC__)
#define KORIN_SCALAR_LOOP
#define KORIN_SCALAR [[gnu::optimize("no-tree-vectorize")]]
#else
#define KORIN_SCALAR_LOOP
#define KORIN_SCALAR
#endif
