// SPDX-License-Identifier: GPL-2.0-or-later
// docs/ARCHITECTURE.md against the tree: every file it names exists, every product folder is in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/launch.h"

namespace {

namespace fs = std::filesystem;

// The product's top folders, from the list of layers.
std::set<std::string> ProductFolders() {
    std::ifstream in(fs::path(WARPFIELD_SOURCE_DIR) / "layers.txt");
    std::set<std::string> tops;
    for (std::string line; std::getline(in, line);) {
        // Only lines with a colon name a folder; blank lines and those starting with # are passed
        // over.
        if (line.empty() || line[0] == '#' || line.find(':') == std::string::npos) continue;
        const std::string folder = line.substr(0, line.find(':'));
        // Layers sharing a top folder collapse into one entry: `host/sdl: ...` gives `host`, and a
        // name without a slash is kept whole.
        tops.insert(folder.substr(0, folder.find('/')));
    }
    return tops;
}

std::string ReadDoc() {
    return scenario::ReadTextFile(std::string(WARPFIELD_SOURCE_DIR) + "/docs/ARCHITECTURE.md");
}

TEST(ArchitectureDoc, NamesOnlyFilesThatExist) {
    const std::string doc = ReadDoc();
    ASSERT_FALSE(doc.empty());
    // Paths in backquotes, as `output/trace.cpp` or `host/sdl/`.
    std::set<std::string> folders = ProductFolders();
    // An unreadable layers.txt yields an empty set, which would make the loop below skip nearly
    // every path.
    ASSERT_GT(folders.size(), 5u);
    folders.insert({"web", "windows", "desktop", "cmake", "scripts", "tests", "bench", "fuzz"});
    int named = 0;
    for (size_t open = doc.find('`'); open != std::string::npos; open = doc.find('`', open + 1)) {
        const size_t close = doc.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string quoted = doc.substr(open + 1, close - open - 1);
        // Resume after the closing backquote, or it would be taken as the opening of the next
        // pair.
        open = close;
        const std::string top = quoted.substr(0, quoted.find('/'));
        if (quoted.find('/') == std::string::npos || quoted.find(' ') != std::string::npos)
            continue;
        if (!folders.count(top)) continue;
        ++named;
        EXPECT_TRUE(fs::exists(fs::path(WARPFIELD_SOURCE_DIR) / quoted)) << quoted;
    }
    // Guards against a pass with hardly any paths checked, say after a change in how the document
    // quotes them.
    EXPECT_GT(named, 20);
}

TEST(ArchitectureDoc, HasEveryProductFolder) {
    const std::string doc = ReadDoc();
    std::set<std::string> folders = ProductFolders();
    folders.insert({"web", "desktop"});
    for (const auto& entry : fs::recursive_directory_iterator(WARPFIELD_SOURCE_DIR)) {
        const fs::path relative = fs::relative(entry.path(), WARPFIELD_SOURCE_DIR);
        const std::string top = relative.begin()->string();
        // The rfind at position 0 is a prefix test, so `build-debug` is skipped as well as
        // `build`.
        if (!entry.is_directory() || top.empty() || top[0] == '.' || top.rfind("build", 0) == 0)
            continue;
        if (!folders.count(top)) continue;
        // Folders at any depth need their own entry, closing slash included: `host/sdl/main.cpp`
        // does not count for `host/sdl/`. generic_string keeps forward slashes on Windows.
        const std::string quoted = std::string("`").append(relative.generic_string()).append("/`");
        EXPECT_NE(doc.find(quoted), std::string::npos)
            << relative << " is not in the folder table";
    }
}

}  // namespace
