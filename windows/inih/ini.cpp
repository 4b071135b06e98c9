// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file's line reader for the Windows build: lines of name = value (or name: value),
// comments, sections and continuation lines, as libinih 55 reads them.
#include "ini.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int kMaxLine = 200;  // the longest line is 3 less: '\r', '\n' and the ending zero
constexpr size_t kMaxSection = 50;
constexpr size_t kMaxName = 50;

char startComments[] = ";#";
char inlineComments[] = ";";

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char* StripRight(char* s) {
    char* p = s + std::strlen(s);
    while (p > s && IsSpace(*--p)) *p = '\0';
    return s;
}

char* SkipLeft(char* s) {
    while (*s && IsSpace(*s)) ++s;
    return s;
}

// The first of chars (none: the end), or an inline comment's start after white space.
char* FindCharsOrComment(char* s, const char* chars) {
    bool wasSpace = false;
    while (
        *s && (!chars || !std::strchr(chars, *s)) &&
        !(ini_allow_inline_comments && wasSpace && std::strchr(ini_inline_comment_prefixes, *s))) {
        wasSpace = IsSpace(*s);
        ++s;
    }
    return s;
}

// As much of from as fits in size, always ended.
void CopyCut(char* to, const char* from, size_t size) {
    size_t n = 0;
    while (n + 1 < size && from[n]) {
        to[n] = from[n];
        ++n;
    }
    to[n] = '\0';
}

}  // namespace

extern "C" {

bool ini_allow_multiline = true;
bool ini_allow_bom = true;
char* ini_start_comment_prefixes = startComments;
bool ini_allow_inline_comments = true;
char* ini_inline_comment_prefixes = inlineComments;
bool ini_stop_on_first_error = false;
bool ini_allow_no_value = false;

int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user) {
    char line[kMaxLine];
    char section[kMaxSection] = "";
    char previousName[kMaxName] = "";
    int lineNumber = 0;
    int error = 0;
    while (reader(line, kMaxLine, stream) != nullptr) {
        ++lineNumber;
        char* start = line;
        if (ini_allow_bom && lineNumber == 1 && static_cast<unsigned char>(start[0]) == 0xEF &&
            static_cast<unsigned char>(start[1]) == 0xBB &&
            static_cast<unsigned char>(start[2]) == 0xBF)
            start += 3;
        start = SkipLeft(StripRight(start));
        // An empty line finds the string's end among the prefixes: it is skipped as a comment.
        if (std::strchr(ini_start_comment_prefixes, *start)) {
        } else if (ini_allow_multiline && *previousName && *start && start > line) {
            // An indented line carries the value on, for the name before it.
            if (ini_allow_inline_comments) {
                char* end = FindCharsOrComment(start, nullptr);
                if (*end) *end = '\0';
                StripRight(start);
            }
            if (!handler(user, section, previousName, start) && !error) error = lineNumber;
        } else if (*start == '[') {
            char* end = FindCharsOrComment(start + 1, "]");
            if (*end == ']') {
                *end = '\0';
                CopyCut(section, start + 1, sizeof section);
                *previousName = '\0';
            } else if (!error) {
                error = lineNumber;
            }
        } else if (*start) {
            char* end = FindCharsOrComment(start, "=:");
            if (*end == '=' || *end == ':') {
                *end = '\0';
                char* name = StripRight(start);
                char* value = end + 1;
                if (ini_allow_inline_comments) {
                    end = FindCharsOrComment(value, nullptr);
                    if (*end) *end = '\0';
                }
                value = SkipLeft(value);
                StripRight(value);
                CopyCut(previousName, name, sizeof previousName);
                if (!handler(user, section, name, value) && !error) error = lineNumber;
            } else if (!error) {
                if (ini_allow_no_value) {
                    *end = '\0';
                    char* name = StripRight(start);
                    if (!handler(user, section, name, nullptr) && !error) error = lineNumber;
                } else {
                    error = lineNumber;
                }
            }
        }
        if (ini_stop_on_first_error && error) break;
    }
    return error;
}

}  // extern "C"
