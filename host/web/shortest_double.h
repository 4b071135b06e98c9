// Shortest round-trip std::to_chars(double), which the web build's libc++ 13 lacks.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace web_detail {

// The C++17 rule: the fewest significant digits that read back as the same value (each the
// correctly rounded one of its length), then fixed or scientific notation, whichever is
// shorter, fixed on a tie.
inline std::to_chars_result ShortestDouble(char* first, char* last, double value) {
    char text[48];
    int length = 0;
    if (value != value) {
        length = std::snprintf(text, sizeof text, "%s", std::signbit(value) ? "-nan" : "nan");
    } else if (value == 0 || value - value != 0) {  // zero or an infinity
        length = std::snprintf(text, sizeof text, "%g", value);
        if (value != 0) length = std::snprintf(text, sizeof text, value < 0 ? "-inf" : "inf");
    } else {
        char sci[40];
        int precision = 0;
        for (; precision < 17; ++precision) {
            std::snprintf(sci, sizeof sci, "%.*e", precision, value);
            if (std::strtod(sci, nullptr) == value) break;
        }
        // sci is [-]D[.DDD]e(+|-)XX: take the digits and the exponent apart.
        const char* at = sci;
        const bool negative = *at == '-';
        if (negative) ++at;
        char digits[24];
        int count = 0;
        for (; *at != 'e'; ++at)
            if (*at != '.') digits[count++] = *at;
        const int exponent = std::atoi(at + 1);

        char fixed[400];
        int f = 0;
        if (negative) fixed[f++] = '-';
        if (exponent >= count - 1) {
            // A whole number: its exact digits are as short and nearer than padding zeros.
            f = std::snprintf(fixed, sizeof fixed, "%.0f", value);
        } else if (exponent >= 0) {
            for (int i = 0; i < count; ++i) {
                fixed[f++] = digits[i];
                if (i == exponent) fixed[f++] = '.';
            }
        } else {
            fixed[f++] = '0';
            fixed[f++] = '.';
            for (int i = 0; i < -exponent - 1; ++i) fixed[f++] = '0';
            for (int i = 0; i < count; ++i) fixed[f++] = digits[i];
        }
        const int sciLength = static_cast<int>(std::strlen(sci));
        const char* chosen = f <= sciLength ? fixed : sci;
        length = f <= sciLength ? f : sciLength;
        if (length >= static_cast<int>(sizeof text)) {
            if (last - first < length) return {last, std::errc::value_too_large};
            std::memcpy(first, chosen, static_cast<size_t>(length));
            return {first + length, std::errc{}};
        }
        std::memcpy(text, chosen, static_cast<size_t>(length));
    }
    if (last - first < length) return {last, std::errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(length));
    return {first + length, std::errc{}};
}

}  // namespace web_detail

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
// An exact match, so it is chosen over the deleted to_chars(char*, char*, bool).
inline to_chars_result to_chars(char* first, char* last, double value) {
    return web_detail::ShortestDouble(first, last, value);
}
}  // namespace std

#endif
