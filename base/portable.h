// What the C++ standard leaves to each compiler, system and C++ library,
// said once for every layer: pi, printf-style format checking, reading a
// double without the locale. Header only; the one place that may look at
// which compiler or library builds the project.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio> // with MinGW: __MINGW_PRINTF_FORMAT
#include <cstdlib>
#include <string>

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

// std::from_chars for double: the correctly rounded value, whatever the
// locale. libc++ before LLVM 20 (Emscripten's) lacks it; there strtod reads
// the same text, since musl, Emscripten's C library, keeps '.' as the
// decimal point in every locale and rounds correctly. Only what
// std::from_chars would take reaches it: no blanks, no '+', no "0x" prefix.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
inline std::from_chars_result fromCharsDouble(const char* first, const char* last, double& value,
                                              std::chars_format format) {
    const bool negative = first < last && *first == '-';
    const char* p = first + negative;
    if (p == last || *p == '+' || *p == '-' || *p == ' ' || (*p >= '\t' && *p <= '\r'))
        return {first, std::errc::invalid_argument};
    std::string text(negative ? "-" : "");
    const size_t added = format == std::chars_format::hex ? 2 : 0; // characters not in [first, last)
    if (added) text += "0x";
    else if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) last = p + 1; // the "0" alone
    text.append(p, last);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const size_t used = size_t(end - text.c_str());
    if (used <= size_t(negative) + added) return {first, std::errc::invalid_argument};
    const char* ptr = first + (used - added);
    if (errno == ERANGE && (v == 0 || v == HUGE_VAL || v == -HUGE_VAL)) return {ptr, std::errc::result_out_of_range};
    value = v;
    return {ptr, std::errc{}};
}
#else
inline std::from_chars_result fromCharsDouble(const char* first, const char* last, double& value,
                                              std::chars_format format) {
    return std::from_chars(first, last, value, format);
}
#endif
