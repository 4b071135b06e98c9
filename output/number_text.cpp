// SPDX-License-Identifier: GPL-2.0-or-later
// The shortest round-trip text of a double: std::to_chars, or printf and strtod where it is missing.
#include "output/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The p-digit decimal one unit above (up) or below the digits, with the exponent of the first
// digit following: 9.99 + 0.01 is 1.00 a power higher, 1.00 - 0.01 is 9.99 a power lower.
void StepDigits(std::string& digits, int& exponent, bool up) {
    size_t i = digits.size();
    if (up) {
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        } else {
            ++digits[i - 1];
        }
    } else {
        while (i > 0 && digits[i - 1] == '0') digits[--i] = '9';
        --digits[i - 1];
        if (digits[0] == '0') {
            digits.erase(digits.begin());
            digits.push_back('9');
            --exponent;
        }
    }
}

double Read(const std::string& digits, int exponent) {
    char text[48];
    std::snprintf(text, sizeof text, "%c.%se%d", digits[0], digits.c_str() + 1, exponent);
    return std::strtod(text, nullptr);
}

size_t Put(char* out, const std::string& text) {
    std::memcpy(out, text.data(), text.size());
    return text.size();
}

}  // namespace

size_t RoundTripText(double value, char* out) {
    if (std::isnan(value)) return Put(out, std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value)) return Put(out, value < 0 ? "-inf" : "inf");
    if (value == 0) return Put(out, std::signbit(value) ? "-0" : "0");
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);

    // The shortest digits: at each length the decimals that read back as the value are a run
    // around it, so if there are any, the one printf rounds to or its neighbour on the far
    // side of the value is among them; the rounded one is the nearer.
    std::string digits;
    int exponent = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        char sci[40];
        std::snprintf(sci, sizeof sci, "%.*e", precision - 1, magnitude);
        const char* e = std::strchr(sci, 'e');
        digits.clear();
        for (const char* c = sci; c < e; ++c)
            if (*c != '.') digits += *c;
        exponent = std::atoi(e + 1);
        const double rounded = Read(digits, exponent);
        if (rounded == magnitude) break;
        StepDigits(digits, exponent, rounded < magnitude);
        if (Read(digits, exponent) == magnitude) break;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());

    // Scientific: D[.DDD]e(+|-)XX; fixed: the digits about the point, or a whole number's
    // exact digits, which are as short as the digits padded with zeros and nearer.
    std::string scientific(1, digits[0]);
    if (n > 1) {
        scientific += '.';
        scientific.append(digits, 1, std::string::npos);
    }
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    scientific += exponentText;
    std::string fixed;
    if (exponent >= n - 1) {
        char whole[kNumberTextMax];
        std::snprintf(whole, sizeof whole, "%.0f", magnitude);
        fixed = whole;
    } else if (exponent >= 0) {
        const size_t point = static_cast<size_t>(exponent) + 1;
        fixed.assign(digits, 0, point);
        fixed += '.';
        fixed.append(digits, point, std::string::npos);
    } else {
        fixed.assign("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
    }
    const std::string& chosen = fixed.size() <= scientific.size() ? fixed : scientific;
    if (negative) *out++ = '-';
    return Put(out, chosen) + (negative ? 1 : 0);
}

size_t ShortestText(double value, char* out) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return static_cast<size_t>(std::to_chars(out, out + kNumberTextMax, value).ptr - out);
#else
    return RoundTripText(value, out);
#endif
}
