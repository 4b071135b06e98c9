// SPDX-License-Identifier: GPL-2.0-or-later
// Text from the command line or a file as the port's error lines show it: on one line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Control characters (a line end among them) written as \xHH; everything else as it stands.
inline std::string Printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        shown += escaped;
    }
    return shown;
}
