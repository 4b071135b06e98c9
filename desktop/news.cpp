// SPDX-License-Identifier: GPL-2.0-or-later
// A build step of the desktop files: the release notes (NEWS.md) as the Debian changelog and as
// the AppStream metainfo's releases, so that every release is written down once.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Parses release notes into a list of releases and renders that list twice, once as changelog
// entries and once as XML. Both renderers walk the list in the order of the notes and sort
// nothing. ParseNews must come first: it returns at least one release, each with an item and a
// date of the right shape, and the renderers test neither again. A problem found on the way ends
// the run through Fail with status 2. The changelog is already in place before the template is
// read, so a template without the marker stops only the second output.
struct Release {
    std::string version, date;     // "1.1.0", "2027-01-02"
    std::vector<std::string> items;  // each a paragraph of Markdown, on one line
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "warpfield_news: %s\n", why.c_str());
    std::exit(2);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    std::stringstream text;
    // An empty file inserts nothing and sets only text's fail bit, so the result is an empty
    // string, which ParseNews then reports as having no release.
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    std::ofstream out(temporary, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a full disk shows in the stream's state before the rename.
    // Until the rename, path keeps its earlier content.
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) Fail("cannot write " + path);
}

bool IsDigits(const std::string& s, size_t from, size_t count) {
    if (from + count > s.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "## VERSION (YYYY-MM-DD)" headings, each followed by "- " items (continued on indented lines).
std::vector<Release> ParseNews(const std::string& text, const std::string& path) {
    std::vector<Release> releases;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (line.rfind("## ", 0) == 0) {
            const size_t open = line.find(" (");
            const std::string date = open == std::string::npos ? "" : line.substr(open + 2);
            // The length is tested first because the fixed positions after it need it: ten
            // characters of date and the closing parenthesis make 11.
            if (open == std::string::npos || date.size() != 11 || date.back() != ')' ||
                !IsDigits(date, 0, 4) || date[4] != '-' || !IsDigits(date, 5, 2) ||
                date[7] != '-' || !IsDigits(date, 8, 2))
                Fail(where + "a release's heading is '## VERSION (YYYY-MM-DD)'");
            // For "## 1.1.0 (2027-01-02)" open is 8, so five characters from position 3 give
            // "1.1.0".
            releases.push_back({line.substr(3, open - 3), date.substr(0, 10), {}});
        } else if (line.rfind("- ", 0) == 0) {
            if (releases.empty()) Fail(where + "an item before the first release's heading");
            releases.back().items.push_back(line.substr(2));
        } else if (line.rfind("  ", 0) == 0 && !releases.empty() && !releases.back().items.empty()) {
            std::string& item = releases.back().items.back();
            // The line break and the indent become one blank, which keeps the item on a single
            // line.
            item += ' ';
            item.append(line, line.find_first_not_of(' '));
        } else if (!line.empty() && !releases.empty()) {
            // Only text after the first heading gets here; a title or introduction above it is
            // passed over, as blank lines are everywhere.
            Fail(where + "a release's notes are '- ' items");
        }
    }
    if (releases.empty()) Fail(path + ": no release");
    for (const Release& r : releases)
        if (r.items.empty()) Fail(path + ": release " + r.version + " has no items");
    return releases;
}

// Words filled into lines of at most width characters, the first after first, the rest after
// rest.
std::string Wrap(const std::string& text, const std::string& first, const std::string& rest,
                 size_t width) {
    std::string out, line = first;
    std::istringstream words(text);
    bool empty = true;
    for (std::string word; words >> word;) {
        // The 1 is the blank before the word. At width 78 a line of 70 still takes a word of 7,
        // while one of 8 starts a new line. A word too long for any line is placed anyway, since
        // an empty line never breaks.
        if (!empty && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = rest;
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    return out + line + "\n";
}

// "Sat, 02 Jan 2027 12:00:00 +0000" for "2027-01-02" (the proleptic Gregorian calendar).
std::string Rfc2822(const std::string& date) {
    const int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(5, 2)),
              day = std::stoi(date.substr(8, 2));
    // The month must be in range before it indexes the two tables of twelve.
    if (month < 1 || month > 12 || day < 1 || day > 31) Fail("no such day: " + date);
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = month < 3 ? year - 1 : year;
    // January and February count with the year before, so that a leap day comes last in its year.
    // For 2027-01-02, y is 2026 and the sum 2026 + 506 - 20 + 5 + 0 + 2 = 2519 leaves 6, "Sat".
    const int weekday = (y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d 12:00:00 +0000", kDays[weekday], day,
                  kMonths[month - 1], year);
    return text;
}

std::string Changelog(const std::vector<Release>& releases, const std::string& maintainer) {
    std::string out;
    for (const Release& r : releases) {
        if (!out.empty()) out += "\n";
        out += "warpfield (" + r.version + ") unstable; urgency=medium\n\n";
        for (const std::string& item : r.items) out += Wrap(item, "  * ", "    ", 78);
        // The changelog format wants one blank before the dashes and exactly two between
        // maintainer and date.
        out += "\n -- " + maintainer + "  " + Rfc2822(r.date) + "\n";
    }
    return out;
}

// Markdown's `code` as <code>, the rest escaped for XML.
std::string MetainfoText(const std::string& markdown) {
    std::string out;
    bool code = false;
    for (const char c : markdown) {
        if (c == '`') {
            out += code ? "</code>" : "<code>";
            code = !code;
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    // A backtick without a partner would otherwise leave the element open and the XML malformed.
    if (code) out += "</code>";
    return out;
}

std::string MetainfoReleases(const std::vector<Release>& releases) {
    // The first line has no indent and the last no newline, because this text takes the marker's
    // place and the template's own characters around it stay.
    std::string out = "<releases>\n";
    for (const Release& r : releases) {
        out += "    <release version=\"" + r.version + "\" date=\"" + r.date + "\">\n";
        out += "      <description>\n        <ul>\n";
        for (const std::string& item : r.items)
            out += "          <li>" + MetainfoText(item) + "</li>\n";
        out += "        </ul>\n      </description>\n    </release>\n";
    }
    return out + "  </releases>";
}

}  // namespace

// warpfield_news NEWS MAINTAINER CHANGELOG METAINFO_TEMPLATE METAINFO: the changelog written
// whole, and the template's marker line made the metainfo's releases.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: warpfield_news NEWS MAINTAINER CHANGELOG METAINFO_TEMPLATE METAINFO\n");
        return 2;
    }
    const std::vector<Release> releases = ParseNews(ReadFile(argv[1]), argv[1]);
    WriteFile(argv[3], Changelog(releases, argv[2]));
    std::string metainfo = ReadFile(argv[4]);
    const std::string marker = "<!-- the releases, from the release notes -->";
    const size_t at = metainfo.find(marker);
    if (at == std::string::npos) Fail(std::string("no ") + marker + " in " + argv[4]);
    metainfo.replace(at, marker.size(), MetainfoReleases(releases));
    WriteFile(argv[5], metainfo);
    return 0;
}
