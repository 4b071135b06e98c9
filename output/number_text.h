// SPDX-License-Identifier: GPL-2.0-or-later
// Real numbers as the trace writes them: the shortest text that reads back as the same double.
#pragma once

#include <cstddef>

// Writes value as std::to_chars(first, last, value) does (the fewest digits that read back
// exactly, fixed or scientific notation, whichever is shorter, fixed on a tie) into out, which
// holds at least kNumberTextMax characters. Returns the length; no terminating zero.
constexpr size_t kNumberTextMax = 400;
size_t ShortestText(double value, char* out);

// The same text found through the C library alone (printf's correctly rounded digits, checked
// by strtod), for a standard library without floating-point to_chars. ShortestText uses it
// where std::to_chars is missing; tests hold the two against each other.
size_t RoundTripText(double value, char* out);
