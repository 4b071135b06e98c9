// SPDX-License-Identifier: GPL-2.0-or-later
// The install: every file in its place under a temporary DESTDIR, each valid as the desktop's
// own tools judge it (where they are installed), and the manual page saying what --help says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/png_reader.h"
#include "tests/run_program.h"

#if defined(WARPFIELD_BUILD_DIR) && defined(WARPFIELD_CMAKE) && defined(WARPFIELD_APP_ID)

namespace {

namespace fs = std::filesystem;
using scenario::ReadTextFile;
using scenario::RunProgram;
using scenario::ScratchDir;

// Installs the build once with cmake into a scratch DESTDIR and then checks the tree it left:
// which files are there, that the program runs and loads its plug-ins, and that icons, desktop
// files, manual page and version numbers agree with one another. The fixture's static members hold
// the directory, the outcome and the log, which SetUpTestSuite fills before the first test and
// SetUp checks before each one. Tests reach installed files through Path() and run outside tools
// through Tool(); where a validator may be missing, Have() decides whether its checks run.
const std::string kId = WARPFIELD_APP_ID;

struct Output {
    int status = -1;
    std::string text;  // standard output and error together
};

// A tool run to its end, with more settings in its environment and its input when given.
Output Tool(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {},
            const scenario::Stream& in = scenario::Stream::Null()) {
    // Standard error is sent into standard output, so a test that expects an empty text also
    // proves that nothing was written to either stream.
    const scenario::ProgramResult r = scenario::RunProcess({.program = program,
                                                            .args = args,
                                                            .env = env,
                                                            .in = in,
                                                            .err = scenario::Stream::Stdout()});
    return {r.exitCode, r.out};
}

bool Have(const std::string& tool) {
    return !scenario::FindProgram(tool).empty();
}

// One install shared by the tests: cmake --install into a scratch DESTDIR, prefix /usr.
class InstallTest : public ::testing::Test {
protected:
    // Runs once for the suite. A failed install is only recorded here, with its output, and SetUp
    // turns it into a failure of each test. DESTDIR goes in front of the prefix, so the files land
    // in DESTDIR/usr and the machine's own /usr is left alone.
    static void SetUpTestSuite() {
        destdir_ = new ScratchDir;
        const Output r =
            Tool(WARPFIELD_CMAKE, {"--install", WARPFIELD_BUILD_DIR, "--prefix", "/usr"},
                 {{"DESTDIR", destdir_->Path()}});
        installed_ = r.status == 0;
        log_ = new std::string(r.text);
    }
    static void TearDownTestSuite() {
        delete destdir_;
        delete log_;
    }
    // A fatal failure here keeps the test's body from running, so a broken install shows its log
    // and not a trail of missing files.
    void SetUp() override { ASSERT_TRUE(installed_) << *log_; }
    // The "/usr/" here must match the --prefix given in SetUpTestSuite. The path is good only
    // while destdir_ lives, between the suite's set-up and tear-down.
    static std::string Path(const std::string& relative) {
        return destdir_->Path() + "/usr/" + relative;
    }

    // Static because googletest makes a new fixture object for each test, while the install is to
    // be made once.
    static ScratchDir* destdir_;
    static bool installed_;
    static std::string* log_;
};
ScratchDir* InstallTest::destdir_ = nullptr;
bool InstallTest::installed_ = false;
std::string* InstallTest::log_ = nullptr;

// Used both for the list of expected files and for the pixel checks: a size that is installed but
// not named here fails PlacesEveryFile as an extra file.
const int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// The two sets must be equal, so a file too many fails as surely as a missing one, and whatever
// the install gains has to be added to this list.
TEST_F(InstallTest, PlacesEveryFile) {
    std::vector<std::string> expected = {
        "bin/warpfield",
        "share/man/man6/warpfield.6.gz",
        "share/applications/" + kId + ".desktop",
        "share/metainfo/" + kId + ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/" + kId + ".svg",
        "share/doc/warpfield/copyright",
        "share/doc/warpfield/changelog.gz",
        "share/xscreensaver/config/warpfield.xml",
        WARPFIELD_INSTALLED_PLUGINS "/warpfield-video.so",
    };
#ifdef WARPFIELD_HAVE_SDL
    expected.push_back(WARPFIELD_INSTALLED_PLUGINS "/warpfield-window.so");
#endif
    for (const int n : kIconSizes)
        expected.push_back("share/icons/hicolor/" + std::to_string(n) + "x" + std::to_string(n) +
                           "/apps/" + kId + ".png");
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(destdir_->Path() + "/usr"))
        if (entry.is_regular_file())
            found.insert(fs::relative(entry.path(), destdir_->Path() + "/usr").string());
    EXPECT_EQ(found, std::set<std::string>(expected.begin(), expected.end()));
    // The comparison above sees names alone; a program installed without its execute bit would
    // pass it.
    EXPECT_NE(fs::status(Path("bin/warpfield")).permissions() & fs::perms::owner_exec,
              fs::perms::none);
    // The installed program runs.
    EXPECT_EQ(Tool(Path("bin/warpfield"), {"--version"}).text, RunProgram({"--version"}).out);
}

// The installed program finds its plug-ins from where it is installed: a video, and a window
// (SDL's offscreen driver, with no sound device), from a folder that holds neither.
TEST_F(InstallTest, InstalledProgramLoadsItsPlugins) {
    // The runs below have this empty folder as their working directory, so the plug-ins cannot be
    // found by a relative path, and "v.gif" and "t" are written here.
    ScratchDir dir;
    const auto run = [&](const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
        const scenario::ProgramResult r = scenario::RunProcess({.program = Path("bin/warpfield"),
                                                                .args = args,
                                                                .env = env,
                                                                .directory = dir.Path(),
                                                                .err = scenario::Stream::Stdout()});
        return Output{r.exitCode, r.out};
    };
    const Output video = run({"--headless", "--frames", "10", "--video", "v.gif"}, {});
    EXPECT_EQ(video.status, 0) << video.text;
    EXPECT_GT(fs::file_size(dir.Path("v.gif")), 0u);
#ifdef WARPFIELD_HAVE_SDL
    std::map<std::string, std::string> offscreen = scenario::OffscreenWindow();
    // In a build with AddressSanitizer, a leak report at exit would change the exit status and the
    // text, both checked below. Other builds ignore the variable.
    offscreen["ASAN_OPTIONS"] = "detect_leaks=0";
    const Output window = run({"--fps", "0", "--frames", "10", "--trace", "t"}, offscreen);
    EXPECT_EQ(window.status, 0) << window.text;
    EXPECT_EQ(window.text, "");
    // The same ten frames without a window must leave the same trace, byte for byte. "h" is given
    // by its full path because this run is not started in the scratch folder.
    ASSERT_EQ(RunProgram({"--headless", "--frames", "10", "--trace", dir.Path("h")}).exitCode, 0);
    EXPECT_EQ(ReadTextFile(dir.Path("t")), ReadTextFile(dir.Path("h")));
#endif
}

// Each PNG is the size its folder names, with see-through corners and stars in the middle;
// the SVG is one picture of the same stars.
TEST_F(InstallTest, IconsAreTheirSizesAndShowStars) {
    for (const int n : kIconSizes) {
        const std::string size = std::to_string(n) + "x" + std::to_string(n);
        const std::string path = Path("share/icons/hicolor/" + size + "/apps/" + kId + ".png");
        const scenario::Picture icon = scenario::ReadPng(path, true);
        ASSERT_EQ(icon.error, "") << path;
        ASSERT_EQ(icon.width, n) << size;
        ASSERT_EQ(icon.height, n) << size;
        const std::vector<uint8_t>& rgba = icon.rgb;
        // Byte 3 is the alpha of the top left pixel. Anything under half opaque will do, so a
        // softened edge passes.
        EXPECT_LT(rgba[3], 128) << size << ": the rounded corner is not clear";
        int lit = 0;
        // The middle half each way: for n = 16, x and y run from 4 to 11, which is 64 pixels.
        for (int y = n / 4; y < 3 * n / 4; ++y)
            for (int x = n / 4; x < 3 * n / 4; ++x) {
                // Four bytes a pixel, row by row: for n = 16 the pixel at 4,4 starts at byte (4 *
                // 16 + 4) * 4 = 272.
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * n + x) * 4];
                EXPECT_EQ(p[3], 255) << size << " at " << x << "," << y;
                // The comparison adds 1 or 0: a pixel is lit when its three colours together pass
                // 150 of 765.
                lit += p[0] + p[1] + p[2] > 150;
            }
        // More than one in forty of the n * n / 4 middle pixels, in whole numbers: at n = 16 the
        // bound is 64 / 40 = 1, so two must be lit; at n = 256 it is 409.
        EXPECT_GT(lit, n * n / 4 / 40) << size << ": no stars to see";
    }
    const std::string svg = ReadTextFile(Path("share/icons/hicolor/scalable/apps/" + kId + ".svg"));
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\""), std::string::npos);
    EXPECT_GT(std::count(svg.begin(), svg.end(), '\n'), 200);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    if (Have("xmllint")) {
        const Output lint =
            Tool("xmllint", {"--noout", Path("share/icons/hicolor/scalable/apps/" + kId + ".svg")});
        EXPECT_EQ(lint.status, 0) << lint.text;
    }
}

TEST_F(InstallTest, DesktopEntryAndMetainfoPassTheirValidators) {
    if (Have("desktop-file-validate")) {
        const Output r =
            Tool("desktop-file-validate", {Path("share/applications/" + kId + ".desktop")});
        EXPECT_EQ(r.status, 0) << r.text;
        EXPECT_EQ(r.text, "");  // not even a hint
    }
    const std::string entry = ReadTextFile(Path("share/applications/" + kId + ".desktop"));
    for (const std::string& line :
         std::vector<std::string>{"Exec=warpfield\n", "Icon=" + kId + "\n", "Terminal=false\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    // The skip leaves the test at once, so the desktop entry's checks have to stand before it.
    if (!Have("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
    const Output file = Tool(
        "appstreamcli", {"validate", "--no-net", Path("share/metainfo/" + kId + ".metainfo.xml")});
    EXPECT_EQ(file.status, 0) << file.text;
    EXPECT_NE(file.text.find("Validation was successful."), std::string::npos) << file.text;
    // Warnings are looked for in the text as well, so that a pass with warnings does not count.
    EXPECT_EQ(file.text.find("W:"), std::string::npos) << file.text;
    // The tree as a whole: the metainfo's desktop entry and icon are there.
    const Output tree = Tool("appstreamcli", {"validate-tree", "--no-net", destdir_->Path()});
    EXPECT_EQ(tree.status, 0) << tree.text;
}

// The installed page renders without a single warning, and its options and keys are those of
// --help, every one of them.
TEST_F(InstallTest, ManualPageRendersCleanAndHoldsEveryOptionAndKey) {
    if (!Have("man")) GTEST_SKIP() << "man is not installed";
    const std::string page = Path("share/man/man6/warpfield.6.gz");
    // The warnings alone: the page itself goes nowhere.
    const scenario::ProgramResult warnings = scenario::RunProcess(
        {.program = "man",
         .args = {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page},
         .env = {{"LC_ALL", "C.UTF-8"}, {"MANROFFSEQ", ""}, {"MANWIDTH", "80"}},
         .out = scenario::Stream::Null()});
    EXPECT_EQ(warnings.exitCode, 0) << warnings.err;
    EXPECT_EQ(warnings.err, "");
    // The width is 200, whatever the variable's name says: on wide lines a label of several words
    // is less likely to be broken in two, where find would miss it.
    const Output page80 = Tool("man", {"-l", page}, {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", "200"}});
    ASSERT_EQ(page80.status, 0) << page80.text;
    // col -b drops the backspace overstriking that can mark bold and underlined text, so headings
    // and names can be searched for as plain text.
    const Output shown = Tool("col", {"-b"}, {}, scenario::Stream::Bytes(page80.text));
    ASSERT_EQ(shown.status, 0) << shown.text;
    const std::string& text = shown.text;
    // Cuts from one heading up to the next, each matched as a whole line without indent. The
    // result is empty when either is missing, which the assertions below catch. The next heading
    // must come later in the page, or b - a would wrap around.
    auto section = [&](const std::string& name, const std::string& next) {
        const size_t a = text.find("\n" + name + "\n"), b = text.find("\n" + next + "\n");
        return a == std::string::npos || b == std::string::npos ? std::string()
                                                                : text.substr(a, b - a);
    };
    const std::string options = section("OPTIONS", "KEYS"), keys = section("KEYS", "SCRIPT FILES");
    ASSERT_FALSE(options.empty()) << text;
    ASSERT_FALSE(keys.empty()) << text;

    const std::string help = RunProgram({"--help"}).out;
    // Every "--name" that starts a word of the help.
    int seen = 0;
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        if (at > 0 && help[at - 1] != ' ' && help[at - 1] != '\n') continue;
        size_t end = at + 2;
        // A name is lower-case letters with dashes inside it. The first character after "--" must
        // be a letter, so a row of dashes gives no name, and "=" or a blank ends one.
        while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) ||
                                     (help[end] == '-' && end > at + 2)))
            ++end;
        if (end == at + 2) continue;  // a lone "--"
        const std::string name = help.substr(at, end - at);
        EXPECT_NE(options.find(name), std::string::npos) << name;
        ++seen;
    }
    // Guards the loop itself: if the help's layout changed and no names were found, the checks
    // above would pass without testing anything.
    EXPECT_GT(seen, 12);
    const size_t k = help.find("\nKeys:\n");
    ASSERT_NE(k, std::string::npos);
    // The 7 is the length of "\nKeys:\n"; the list runs to the first blank line.
    std::istringstream lines(help.substr(k + 7, help.find("\n\n", k + 7) - k - 7));
    std::string line;
    while (std::getline(lines, line)) {
        // The key stands after a two-blank indent and ends at the next double blank. A key alone
        // on its line is taken whole. A meaning's continuation line, blank at its start, gives an
        // empty term, which is found anywhere.
        const std::string term = line.substr(2, line.find("  ", 2) - 2);
        EXPECT_NE(keys.find(term), std::string::npos) << term;
    }
}

// The versions in a text's file names: each N.N.N after "warpfield-" or "warpfield_" and before
// "-", "_" or ".".
std::vector<std::string> VersionsNamed(const std::string& text) {
    std::vector<std::string> versions;
    // Moves the position past a run of digits and tells whether there was at least one. The
    // position is the caller's own, so each call in the chain below goes on where the last one
    // stopped.
    const auto digits = [&](size_t& at) {
        const size_t from = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        return at > from;
    };
    for (size_t at = text.find("warpfield"); at != std::string::npos;
         at = text.find("warpfield", at + 1)) {
        size_t i = at + 9;
        if (i >= text.size() || (text[i] != '-' && text[i] != '_')) continue;
        const size_t from = ++i;
        // The order matters: each bounds check comes before the character it protects is read. A
        // version at the very end of the text is passed over, as no character follows it.
        if (!digits(i) || i >= text.size() || text[i++] != '.' || !digits(i) ||
            i >= text.size() || text[i++] != '.' || !digits(i) || i >= text.size())
            continue;
        // "warpfield_1.0.0_amd64.deb" gives "1.0.0"; the same number followed by a blank is not a
        // file name and is left out.
        if (text[i] == '-' || text[i] == '_' || text[i] == '.')
            versions.push_back(text.substr(from, i - from));
    }
    return versions;
}

// The version and the release agree everywhere: the program, the changelog, the metainfo.
TEST_F(InstallTest, ReleaseIsTheSameEverywhere) {
    std::string version = RunProgram({"--version"}).out;  // "warpfield 1.0.0\n", the licence
    ASSERT_EQ(version.rfind("warpfield ", 0), 0u) << version;
    // "warpfield " is 10 characters: in "warpfield 1.0.0\n" the line feed is at 15, which leaves
    // the 5 characters "1.0.0".
    version = version.substr(10, version.find('\n') - 10);
    const std::string changelog =
        Tool("gzip", {"-dc", Path("share/doc/warpfield/changelog.gz")}).text;
    EXPECT_EQ(changelog.rfind("warpfield (" + version + ") ", 0), 0u) << changelog;
    const std::string metainfo = ReadTextFile(Path("share/metainfo/" + kId + ".metainfo.xml"));
    // <release version="V" date="D">
    const std::string tag = "<release version=\"";
    // Only the first release element is read, so the newest release has to stand first in the
    // metainfo.
    const size_t at = metainfo.find(tag);
    ASSERT_NE(at, std::string::npos) << metainfo;
    const size_t v = at + tag.size(), vEnd = metainfo.find('"', v);
    const size_t d = metainfo.find("date=\"", vEnd) + 6, dEnd = metainfo.find('"', d);
    // Index 1 is the version and 2 the date; index 0 is unused.
    const std::string release[3] = {"", metainfo.substr(v, vEnd - v), metainfo.substr(d, dEnd - d)};
    EXPECT_EQ(release[1], version);
    // The changelog's date (RFC 2822) is the metainfo's day.
    // The first trailer line, " -- NAME <MAIL>  DATE".
    std::string date;
    std::istringstream entries(changelog);
    for (std::string line; date.empty() && std::getline(entries, line);)
        if (const size_t mail = line.rfind(">  "); line.rfind(" -- ", 0) == 0 && mail != line.npos)
            date = line.substr(mail + 3);
    // The day is taken in UTC, so a changelog time of 00:30 +0200 counts as the day before.
    const Output day = Tool("date", {"-u", "-d", date, "+%Y-%m-%d"});
    EXPECT_EQ(day.text, release[2] + "\n");
    const std::string man = Tool("gzip", {"-dc", Path("share/man/man6/warpfield.6.gz")}).text;
    EXPECT_NE(man.find(".TH WARPFIELD 6 \"" + release[2] + "\" \"warpfield " + version),
              std::string::npos);
    // The release notes' newest entry is this release; every download the documents name by
    // its file (warpfield_V_amd64.deb, warpfield-V-win64.zip, warpfield-V.tar.gz) is this one.
    const std::string news = ReadTextFile(std::string(WARPFIELD_SOURCE_DIR) + "/NEWS.md");
    // The first second-level heading is taken as the newest entry. The search includes the line
    // feed before it, hence newest + 1 for the heading itself.
    const size_t newest = news.find("\n## ");
    ASSERT_NE(newest, std::string::npos);
    EXPECT_EQ(news.substr(newest + 1, news.find('\n', newest + 1) - newest - 1),
              "## " + version + " (" + release[2] + ")");
    for (const char* document : {"README.md", "docs/PERFORMANCE.md", "docs/DEVELOPMENT.md"}) {
        const std::string text =
            ReadTextFile(std::string(WARPFIELD_SOURCE_DIR) + "/" + document);
        // A document that names no versioned file passes; one that still names an older download
        // fails.
        for (const std::string& named : VersionsNamed(text))
            EXPECT_EQ(named, version) << document;
    }
}

}  // namespace

#endif
