// SPDX-License-Identifier: GPL-2.0-or-later
// Builds the manual page from its template and from what the program prints: the sections of
// "warpfield --help" and the settings of "warpfield --print-config", so that they cannot drift.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "flight/star_count.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "man_page: %s\n", why.c_str());
    std::exit(1);
}

std::string Run(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) Fail("cannot run " + command);
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) Fail(command + " failed");
    return out;
}

// Text as roff takes it: backslashes and minus signs escaped, no control character first.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The fields of an entry line: runs of text apart by two blanks or more.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = line.find_first_not_of(' ');
    while (i != std::string::npos && i < line.size()) {
        size_t end = line.find("  ", i);
        if (end == std::string::npos) end = line.size();
        fields.push_back(line.substr(i, end - i));
        i = line.find_first_not_of(' ', end);
    }
    return fields;
}

struct Section {
    std::string intro;  // what the heading says in brackets
    struct Entry {
        std::string term, text;
    };
    std::vector<Entry> entries;
    std::vector<std::string> notes;  // plain lines under the entries
};

// The help's sections: a heading at the start of a line ends with ':' (it may run over two
// lines); its entries are indented, a term and its text two blanks or more apart, two to a line
// at most, and a text carries on (or, after a long term, starts) in a more indented line
// without a term.
std::map<std::string, Section> ParseHelp(const std::string& help) {
    std::map<std::string, Section> sections;
    Section* current = nullptr;
    std::string pending;  // lines at the start of the line, not yet known as heading or note
    auto flush = [&] {
        if (pending.empty()) return;
        if (pending.back() == ':') {
            const std::string heading = pending.substr(0, pending.size() - 1);
            const size_t open = heading.find(" (");
            current = &sections[Trim(heading.substr(0, open))];
            if (open != std::string::npos && heading.back() == ')')
                current->intro = heading.substr(open + 2, heading.size() - open - 3);
        } else if (current) {
            current->notes.push_back(pending);
        }
        pending.clear();
    };
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line)) {
        if (Trim(line).empty()) {
            flush();
            continue;
        }
        if (line[0] != ' ') {
            pending += (pending.empty() ? "" : " ") + line;
            continue;
        }
        flush();
        if (!current) continue;
        const std::vector<std::string> fields = Fields(line);
        const size_t indent = line.find_first_not_of(' ');
        if (fields.size() == 1 && indent > 2 && !current->entries.empty()) {
            std::string& text = current->entries.back().text;
            text += (text.empty() ? "" : " ") + fields[0];
            continue;
        }
        // A term too long for its column: its text starts on the next line.
        if (fields.size() == 1) {
            current->entries.push_back({fields[0], ""});
            continue;
        }
        if (fields.size() % 2 != 0) Fail("an entry of the help without its text: " + line);
        for (size_t k = 0; k < fields.size(); k += 2)
            current->entries.push_back({fields[k], fields[k + 1]});
    }
    flush();
    return sections;
}

std::string Render(const Section& section) {
    std::string out;
    if (!section.intro.empty()) {
        std::string intro = section.intro;
        intro[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(intro[0])));
        out += Roff(intro) + ".\n";
    }
    for (const Section::Entry& e : section.entries)
        out += ".TP\n.B " + Roff(e.term) + "\n" + Roff(e.text) + "\n";
    for (const std::string& note : section.notes) out += ".PP\n" + Roff(note) + "\n";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

const Section& Find(const std::map<std::string, Section>& sections, const std::string& name) {
    const auto it = sections.find(name);
    if (it == sections.end() || it->second.entries.empty())
        Fail("warpfield --help has no section \"" + name + "\"");
    return it->second;
}

// "key = value   # default" lines, as .TP entries.
std::string Settings(const std::string& printed) {
    std::string out;
    std::istringstream in(printed);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find(" = "), hash = line.find(" #");
        if (equals == std::string::npos) Fail("not a setting: " + line);
        const std::string key = line.substr(0, equals);
        const std::string value = Trim(line.substr(equals + 3, hash - equals - 3));
        out += ".TP\n.B " + Roff(key) + "\ndefault " + Roff(value) + "\n";
    }
    if (out.empty()) Fail("warpfield --print-config printed no settings");
    out.pop_back();
    return out;
}

void Replace(std::string& text, const std::string& key, const std::string& value) {
    const size_t at = text.find(key);
    if (at == std::string::npos) Fail("the template has no " + key);
    text.replace(at, key.size(), value);
}

// Every place of key, at least one.
void ReplaceAll(std::string& text, const std::string& key, int value) {
    Replace(text, key, std::to_string(value));
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), std::to_string(value));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) Fail("usage: man_page WARPFIELD TEMPLATE OUTPUT DATE");
    const std::string program = std::string("'") + argv[1] + "'";
    std::ifstream in(argv[2]);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    if (page.empty()) Fail(std::string("cannot read ") + argv[2]);

    std::string version = Run(program + " --version");  // "warpfield 1.0.0", then the licence
    version = version.substr(0, version.find('\n'));
    version = Trim(version.substr(version.find(' ') + 1));
    while (!version.empty() && version.back() == '\n') version.pop_back();
    Replace(page, "@WARPFIELD_VERSION@", version);
    Replace(page, "@WARPFIELD_RELEASE_DATE@", argv[4]);

    const auto help = ParseHelp(Run(program + " --help"));
    Replace(page, "@HELP_OPTIONS@", Render(Find(help, "Options")));
    Replace(page, "@HELP_KEYS@", Render(Find(help, "Keys")));
    Replace(page, "@HELP_GAMEPAD@", Render(Find(help, "Gamepad")));
    Replace(page, "@HELP_SCRIPT@", Render(Find(help, "Script lines")));
    Replace(page, "@HELP_EXIT@", Render(Find(help, "Exit codes")));
    ReplaceAll(page, "@DEFAULT_STAR_COUNT@", kDefaultStarCount);
    ReplaceAll(page, "@MAX_STAR_COUNT@", kMaxStarCount);
    ReplaceAll(page, "@MIN_STAR_COUNT@", kMinStarCount);
    // The defaults, whatever settings the machine building it keeps.
    Replace(page, "@SETTINGS@",
            Settings(Run("env XDG_CONFIG_HOME=/nonexistent/warpfield-build " + program +
                         " --print-config")));

    const std::string temporary = std::string(argv[3]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << page;
        if (!out.flush()) Fail(std::string("cannot write ") + argv[3]);
    }
    if (std::rename(temporary.c_str(), argv[3]) != 0) Fail(std::string("cannot write ") + argv[3]);
    return 0;
}
