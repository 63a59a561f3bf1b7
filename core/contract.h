#pragma once
// Contracts: what a function REQUIRES of its caller, checked in debug and
// sanitizer builds (NDEBUG unset) and compiled away in release builds.
// A broken contract is a bug in our code, never a property of a damaged
// file: code that reads a file checks what it reads and throws Failure.

#include <cstdio>
#include <cstdlib>

#ifndef NDEBUG
#define MERVANE_REQUIRE(condition, what)                                                        \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "%s:%d: contract broken: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
      std::abort();                                                                             \
    }                                                                                           \
  } while (false)
#else
// Names used only in the condition stay used, and nothing is evaluated.
#define MERVANE_REQUIRE(condition, what)  \
  do {                                    \
    (void)sizeof((condition) ? 1 : 0);    \
  } while (false)
#endif
