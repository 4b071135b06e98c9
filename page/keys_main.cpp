// SPDX-License-Identifier: GPL-2.0-or-later
// A build step of the page: writes index.html with its key list and the flight's numbers.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "flight/star_count.h"
#include "host/clock.h"
#include "sound/speaker_synth.h"
#include "program/key_help.h"

// page_keys TEMPLATE OUTPUT: the template's marker line becomes the list's lines, @VERSION@ the
// program's version, and each @NAME@ below the number the program holds, so that the page and its script take them from here.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: page_keys TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    const std::pair<std::string, std::string> lists[] = {
        {"<!-- the key list, made from the program's key help -->", KeyHelpHtml()},
        {"<!-- the gamepad list, made from the program's gamepad table -->", PadHelpHtml()},
    };
    for (const auto& [marker, html] : lists) {
        const size_t at = page.find(marker);
        if (!in || at == std::string::npos) {
            std::fprintf(stderr, "page_keys: no marker \"%s\" in %s\n", marker.c_str(), argv[1]);
            return 2;
        }
        const size_t lineStart = page.rfind('\n', at) + 1;
        const std::string indent = page.substr(lineStart, at - lineStart);
        std::string list;
        std::istringstream lines(html);
        for (std::string line; std::getline(lines, line);)
            list += (list.empty() ? "" : "\n" + indent) + line;
        page.replace(at, marker.size(), list);
    }
    const std::pair<std::string, int> numbers[] = {
        {"@TICK_RATE@", kTickRate},
        {"@SPEAKER_RATE@", static_cast<int>(kSpeakerRate)},
        {"@DEFAULT_STAR_COUNT@", kDefaultStarCount},
        {"@MAX_STAR_COUNT@", kMaxStarCount},
        {"@MIN_STAR_COUNT@", kMinStarCount},
    };
    for (const auto& [name, value] : numbers)
        for (size_t p; (p = page.find(name)) != std::string::npos;)
            page.replace(p, name.size(), std::to_string(value));
    for (size_t p; (p = page.find("@VERSION@")) != std::string::npos;)
        page.replace(p, 9, WARPFIELD_VERSION);
    const std::string temporary = std::string(argv[2]) + ".part";
    std::ofstream out(temporary, std::ios::binary);
    out << page;
    out.close();
    if (!out || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "page_keys: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
