// SPDX-License-Identifier: GPL-2.0-or-later
// The plug-in file check before loading: ELF headers written byte by byte, each refused with
// its reason and, for one cut short, the size its headers and segments need, worked out by hand.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "system/library.h"
#include "tests/run_program.h"

namespace {

using scenario::ScratchDir;
using scenario::WriteTextFile;

// An ELF file's bytes, its numbers put in the byte order it declares.
struct Image {
    std::vector<unsigned char> bytes;
    bool bigEndian = false;

    void Put(size_t at, uint64_t value, size_t size) {
        if (bytes.size() < at + size) bytes.resize(at + size);
        for (size_t i = 0; i < size; ++i)
            bytes[bigEndian ? at + size - 1 - i : at + i] =
                static_cast<unsigned char>(value >> (8 * i));
    }
};

// An ELF header: class 1 (32-bit) or 2 (64-bit), byte order 1 (little) or 2 (big), the program
// header table at phoff with count entries of entrySize bytes, the section headers at shoff.
Image Header(int elfClass, int order, uint64_t phoff, unsigned entrySize, unsigned count,
             uint64_t shoff = 0) {
    Image image;
    image.bigEndian = order == 2;
    image.bytes = {0x7f, 'E', 'L', 'F', static_cast<unsigned char>(elfClass),
                   static_cast<unsigned char>(order), 1};
    const bool wide = elfClass == 2;
    image.Put(16, 3, 2);  // a shared object
    image.Put(wide ? 32 : 28, phoff, wide ? 8 : 4);
    image.Put(wide ? 40 : 32, shoff, wide ? 8 : 4);
    image.Put(wide ? 54 : 42, entrySize, 2);
    image.Put(wide ? 56 : 44, count, 2);
    image.bytes.resize(wide ? 64 : 52);
    return image;
}

// A program header at at: its type (1 is a segment loaded from the file), where the segment
// starts in the file and how many of its bytes are there; the address matches the offset.
void Segment(Image& image, size_t at, bool wide, uint32_t type, uint64_t offset, uint64_t size) {
    image.Put(at, type, 4);
    if (wide) {
        image.Put(at + 8, offset, 8);
        image.Put(at + 16, offset, 8);
        image.Put(at + 32, size, 8);
        image.Put(at + 48, 0, 8);
    } else {
        image.Put(at + 4, offset, 4);
        image.Put(at + 8, offset, 4);
        image.Put(at + 16, size, 4);
        image.Put(at + 28, 0, 4);
    }
}

std::string Lacks(const Image& image) {
    ScratchDir dir;
    const std::string path = dir.Path("plugin.so");
    WriteTextFile(path, std::string(image.bytes.begin(), image.bytes.end()));
    std::string error;
    platform::Library library = platform::OpenLibrary(path, error);
    if (library) platform::CloseLibrary(library);
    return error;
}

std::string CutShort(size_t have, uint64_t need) {
    return "it is cut short: " + std::to_string(have) + " bytes, where its headers and segments need " +
           std::to_string(need);
}

}  // namespace

// Each byte order and width: the file must reach the end of its furthest loaded segment (other
// kinds of program header count for nothing), of its program header table and of its ELF
// header, whichever is furthest.
TEST(LibraryFileTest, ACopyCutShortNamesTheSizeItsSegmentsNeed) {
    struct Case {
        const char* name;
        int elfClass, order;
    };
    for (const Case c : {Case{"32-bit little-endian", 1, 1}, Case{"32-bit big-endian", 1, 2},
                         Case{"64-bit little-endian", 2, 1}, Case{"64-bit big-endian", 2, 2}}) {
        const bool wide = c.elfClass == 2;
        const unsigned entry = wide ? 56 : 32;
        const size_t table = wide ? 64 : 52;
        // The section headers' place is set too: a wrong field read as the table's is seen.
        Image image = Header(c.elfClass, c.order, table, entry, 3, 0x1234);
        Segment(image, table, wide, 1, 0x64, 0x190);                // ends at 500
        Segment(image, table + entry, wide, 6, 0x2000, 0x100000);   // not loaded: no matter
        Segment(image, table + 2 * entry, wide, 1, 0x1f4, 0x1f5);   // ends at 1001
        const size_t have = image.bytes.size();
        EXPECT_EQ(have, table + 3 * entry) << c.name;
        EXPECT_EQ(Lacks(image), CutShort(have, 1001)) << c.name;

        // A table that starts past the file's end; one that starts right at its end.
        Image past = Header(c.elfClass, c.order, 5000, entry, 1);
        EXPECT_EQ(Lacks(past), CutShort(table, 5000)) << c.name;
        Image atEnd = Header(c.elfClass, c.order, table, entry, 2);
        EXPECT_EQ(Lacks(atEnd), CutShort(table, table + 2 * entry)) << c.name;
    }
}

// More program headers than the header's count can hold (0xffff): the count is the first
// section header's sh_info (at 44 in a 64-bit section header, at 28 in a 32-bit one), in the
// file's byte order, for each width and order.
TEST(LibraryFileTest, ManyProgramHeadersAreCountedInTheFirstSectionHeader) {
    struct Case {
        const char* name;
        int elfClass, order;
    };
    for (const Case c : {Case{"64-bit little-endian", 2, 1}, Case{"64-bit big-endian", 2, 2},
                         Case{"32-bit little-endian", 1, 1}, Case{"32-bit big-endian", 1, 2}}) {
        const bool wide = c.elfClass == 2;
        const unsigned entry = wide ? 56 : 32;
        const size_t table = wide ? 64 : 52, info = wide ? 44 : 28;
        Image image = Header(c.elfClass, c.order, table, entry, 0xffff, 200);
        Segment(image, table, wide, 1, 0, 150);
        Segment(image, table + entry, wide, 1, 0x100, 0x200);  // ends at 768
        Segment(image, table + 2 * entry, wide, 1, 0, 0x5000);  // past the count: no matter
        image.Put(200 + info, 2, 4);  // sh_info: two program headers
        image.bytes.resize(200 + info + 4);  // the file ends with the count
        EXPECT_EQ(Lacks(image), CutShort(200 + info + 4, 768)) << c.name;

        image.bytes.resize(200 + info + 3);  // the count lies partly past the end
        EXPECT_EQ(Lacks(image), CutShort(200 + info + 3, 200 + info + 4)) << c.name;

        Image far = Header(c.elfClass, c.order, table, entry, 0xffff, 5000);
        EXPECT_EQ(Lacks(far), CutShort(table, 5000)) << c.name;  // no section header at all
    }
}

// Files that are no ELF file or whose header cannot be read, each with its own reason.
TEST(LibraryFileTest, DamagedHeadersAreNamedAsSuch) {
    struct Case {
        std::vector<unsigned char> start;
        size_t size;  // the start, then zeros
        std::string lacks;
    };
    const Case cases[] = {
        {{}, 0, CutShort(0, 16)},  // a copy broken off before its first byte
        {{0x7f, 'E', 'X'}, 3, "it is not an ELF file"},
        {{0x7f, 'E', 'L', 'G', 2, 1}, 64, "it is not an ELF file"},
        {{0x7f, 'E', 'L'}, 3, CutShort(3, 16)},
        {{0x7f, 'E', 'L', 'F', 2, 1}, 15, CutShort(15, 16)},
        {{0x7f, 'E', 'L', 'F', 2, 1}, 63, CutShort(63, 64)},
        {{0x7f, 'E', 'L', 'F', 1, 2}, 51, CutShort(51, 52)},
        {{0x7f, 'E', 'L', 'F', 0, 1}, 64, "its ELF header is damaged (class 0, byte order 1)"},
        {{0x7f, 'E', 'L', 'F', 3, 1}, 64, "its ELF header is damaged (class 3, byte order 1)"},
        {{0x7f, 'E', 'L', 'F', 1, 3}, 64, "its ELF header is damaged (class 1, byte order 3)"},
        {{0x7f, 'E', 'L', 'F', 2, 0}, 64, "its ELF header is damaged (class 2, byte order 0)"},
    };
    for (const Case& c : cases) {
        Image image;
        image.bytes = c.start;
        image.bytes.resize(c.size);
        EXPECT_EQ(Lacks(image), c.lacks) << c.size << ": " << c.lacks;
    }
    // Whole, but with no program header to load, or entries too small to be program headers.
    EXPECT_EQ(Lacks(Header(2, 1, 64, 56, 0)),
              "its ELF header is damaged (no program headers to load)");
    EXPECT_EQ(Lacks(Header(1, 1, 52, 31, 1)),
              "its ELF header is damaged (no program headers to load)");
    EXPECT_EQ(Lacks(Header(1, 2, 52, 32, 0)),
              "its ELF header is damaged (no program headers to load)");

    // A segment whose end lies past 2^64, and one that ends at 2^64 - 1 exactly.
    Image past = Header(2, 1, 64, 56, 1);
    Segment(past, 64, true, 1, UINT64_MAX - 0xff, 0x100);
    EXPECT_EQ(Lacks(past), "its ELF header is damaged (a segment past 2^64)");
    Image last = Header(2, 1, 64, 56, 1);
    Segment(last, 64, true, 1, UINT64_MAX - 0x100, 0x100);
    EXPECT_EQ(Lacks(last), "it is cut short: 120 bytes, where its headers and segments need " +
                               std::to_string(UINT64_MAX));
}

// A file that holds all its headers and segments is left to the loader, whose own reason is
// given; a copy of a single byte is as cut short as any; a folder is no plug-in.
TEST(LibraryFileTest, AWholeFileGoesToTheLoaderAndAFolderIsRefused) {
    Image whole = Header(2, 1, 64, 56, 1);
    Segment(whole, 64, true, 1, 0, 120);  // all 120 bytes: the headers and the table
    ASSERT_EQ(whole.bytes.size(), 120u);
    const std::string loader = Lacks(whole);
    EXPECT_NE(loader, "");
    EXPECT_EQ(loader.find("it is "), std::string::npos) << loader;

    Image one;
    one.bytes = {0x7f};
    EXPECT_EQ(Lacks(one), CutShort(1, 16));

    ScratchDir dir;
    std::string error;
    EXPECT_EQ(platform::OpenLibrary(dir.Path(), error), nullptr);
    EXPECT_EQ(error, "it is not a regular file");
    error.clear();
    EXPECT_EQ(platform::OpenLibrary(dir.Path("none.so"), error), nullptr);
    EXPECT_NE(error.find(dir.Path("none.so")), std::string::npos) << error;

    // The program's own path is the file the kernel started.
    std::string why;
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(platform::ProgramPath(why), exe);
    EXPECT_EQ(why, "");
}

#endif  // _WIN32
