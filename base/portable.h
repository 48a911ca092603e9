// What the C++ standard leaves to each compiler and system, said once for
// every layer: pi, and printf-style format checking. Header only; the one
// place that may look at which compiler builds the project.
#pragma once

#include <cstdio> // with MinGW: __MINGW_PRINTF_FORMAT

// M_PI is not standard C++: MinGW's <cmath> hides it unless
// _USE_MATH_DEFINES comes first. This is the same double.
constexpr double kPi = 3.14159265358979323846;

// Marks a printf-style function so that the compiler checks its calls:
// `fmt` is the 1-based position of the format string, `args` that of the
// first variadic argument (counting `this` in a member function).
// MinGW's plain "printf" checks against Microsoft's runtime; its own macro
// names the family that its C++ programs' printf really is (the C99 one).
#if defined(__MINGW32__)
#define PLINTH_PRINTF_FORMAT(fmt, args) __attribute__((__format__(__MINGW_PRINTF_FORMAT, fmt, args)))
#elif defined(__GNUC__)
#define PLINTH_PRINTF_FORMAT(fmt, args) __attribute__((__format__(__printf__, fmt, args)))
#else
#define PLINTH_PRINTF_FORMAT(fmt, args)
#endif
