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

// The correctly rounded double of a plain decimal ("-12.5", "3e-7") of at
// most 15 significant digits whose power of ten, once the point is taken
// out, lies within 10^22 either way: both the digits and the power are
// exact doubles, so one multiplication or division rounds correctly
// (Clinger's fast path). Covers nearly every number a tool prints, at a
// fraction of a full reading's cost. Returns the end of the number, or
// nullptr for anything else (hexadecimal, inf, nan, longer or far-off
// numbers), which the caller reads in full.
inline const char* readShortDecimal(const char* first, const char* last, double& value) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (negative) p++;
    unsigned long long digits = 0;
    int significant = 0;
    int scale = 0; // the power of ten that `digits` is short of the value
    bool anyDigit = false;
    bool afterPoint = false;
    for (;; p++) {
        if (p < last && *p == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (p == last || *p < '0' || *p > '9') break;
        anyDigit = true;
        if (afterPoint) scale--;
        if (digits == 0 && *p == '0') continue;
        if (++significant > 15) return nullptr;
        digits = digits * 10 + unsigned(*p - '0');
    }
    if (!anyDigit) return nullptr;
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        const bool negativeExponent = e < last && *e == '-';
        if (e < last && (*e == '-' || *e == '+')) e++;
        if (e < last && *e >= '0' && *e <= '9') {
            int exponent = 0;
            for (; e < last && *e >= '0' && *e <= '9'; e++)
                if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
            scale += negativeExponent ? -exponent : exponent;
            p = e;
        }
    }
    double v = 0;
    if (digits != 0) {
        if (scale < -22 || scale > 22) return nullptr;
        v = scale < 0 ? double(digits) / kPowersOfTen[-scale] : double(digits) * kPowersOfTen[scale];
    }
    value = negative ? -v : v;
    return p;
}

// std::from_chars for double: the correctly rounded value, whatever the
// locale. libc++ before LLVM 20 (Emscripten's) lacks it; there strtod reads
// the same text, since musl, Emscripten's C library, keeps '.' as the
// decimal point in every locale and rounds correctly. Only what
// std::from_chars would take reaches it: no blanks, no '+', no "0x" prefix.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
inline std::from_chars_result fromCharsDouble(const char* first, const char* last, double& value,
                                              std::chars_format format) {
    if (format != std::chars_format::hex) {
        if (const char* end = readShortDecimal(first, last, value)) return {end, std::errc{}};
    }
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
    if (format != std::chars_format::hex) {
        if (const char* end = readShortDecimal(first, last, value)) return {end, std::errc{}};
    }
    return std::from_chars(first, last, value, format);
}
#endif
