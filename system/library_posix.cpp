// SPDX-License-Identifier: GPL-2.0-or-later
// The program's plug-ins loaded on POSIX systems: the file checked whole, then dlopen; the
// program's own path from the kernel's link to it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "system/library.h"

namespace platform {

namespace {

std::string DlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// Reads size bytes at offset; false when the file ends first.
bool ReadAt(int fd, uint64_t offset, unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The file's numbers in its own byte order.
struct Reader {
    const unsigned char* data;
    bool bigEndian;
    uint64_t Get(size_t at, size_t size) const {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            const size_t byte = bigEndian ? at + i : at + size - 1 - i;
            value = value << 8 | data[byte];
        }
        return value;
    }
};

// The end of what the loader maps and reads of an ELF file: its header, its program headers and
// each loaded segment's bytes in the file. "" when the file holds all of it, else what is wrong.
// Only the headers are read; the segments' ends are set against the file's size.
std::string WhatTheFileLacks(int fd, uint64_t fileSize) {
    const auto cutShort = [&](uint64_t needed) {
        return "it is cut short: " + std::to_string(fileSize) + " bytes, where its headers and " +
               "segments need " + std::to_string(needed);
    };
    unsigned char header[64] = {};
    constexpr unsigned char kMagic[4] = {0x7f, 'E', 'L', 'F'};
    const size_t start = fileSize < 16 ? static_cast<size_t>(fileSize) : 16;
    if (!ReadAt(fd, 0, header, start) || std::memcmp(header, kMagic, start < 4 ? start : 4) != 0)
        return "it is not an ELF file";
    if (start < 16) return cutShort(16);
    const bool wide = header[4] == 2;  // ELFCLASS64
    if ((header[4] != 1 && !wide) || (header[5] != 1 && header[5] != 2))
        return "its ELF header is damaged (class " + std::to_string(header[4]) + ", byte order " +
               std::to_string(header[5]) + ")";
    const Reader in{header, header[5] == 2};
    const uint64_t headerSize = wide ? 64 : 52;
    if (fileSize < headerSize || !ReadAt(fd, 0, header, headerSize)) return cutShort(headerSize);
    const uint64_t tableAt = wide ? in.Get(32, 8) : in.Get(28, 4);
    const uint64_t entrySize = in.Get(wide ? 54 : 42, 2);
    uint64_t entries = in.Get(wide ? 56 : 44, 2);
    const uint64_t minimumEntry = wide ? 56 : 32;
    if (entries == 0xffff) {
        // Too many for the header: the count is in the first section header's sh_info.
        const uint64_t sectionsAt = wide ? in.Get(40, 8) : in.Get(32, 4);
        const uint64_t infoAt = wide ? 44 : 28;
        unsigned char info[4];
        if (sectionsAt > fileSize) return cutShort(sectionsAt);
        if (fileSize - sectionsAt < infoAt + 4 || !ReadAt(fd, sectionsAt + infoAt, info, 4))
            return cutShort(sectionsAt + infoAt + 4);
        entries = Reader{info, in.bigEndian}.Get(0, 4);
    }
    if (entries == 0 || entrySize < minimumEntry)
        return "its ELF header is damaged (no program headers to load)";
    if (tableAt > fileSize) return cutShort(tableAt);
    // At most 2^32 entries of at most 2^16 bytes each past a start within the file: no overflow.
    const uint64_t tableEnd = tableAt + entries * entrySize;
    if (tableEnd > fileSize) return cutShort(tableEnd);
    uint64_t needed = headerSize > tableEnd ? headerSize : tableEnd;
    unsigned char entry[56];
    for (uint64_t i = 0; i < entries; ++i) {
        if (!ReadAt(fd, tableAt + i * entrySize, entry, minimumEntry)) return cutShort(tableEnd);
        const Reader field{entry, in.bigEndian};
        if (field.Get(0, 4) != 1) continue;  // PT_LOAD alone is mapped from the file
        const uint64_t offset = wide ? field.Get(8, 8) : field.Get(4, 4);
        const uint64_t size = wide ? field.Get(32, 8) : field.Get(16, 4);
        if (offset > UINT64_MAX - size) return "its ELF header is damaged (a segment past 2^64)";
        if (offset + size > needed) needed = offset + size;
    }
    return needed > fileSize ? cutShort(needed) : "";
}

}  // namespace

Library OpenLibrary(const std::string& path, std::string& error) {
    // A file that cannot be opened is left to dlopen, whose words for it are the system's own.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        std::string lacks;
        if (fstat(fd, &st) != 0)
            lacks = std::strerror(errno);
        else if (!S_ISREG(st.st_mode))
            lacks = "it is not a regular file";
        else
            lacks = WhatTheFileLacks(fd, static_cast<uint64_t>(st.st_size));
        close(fd);
        if (!lacks.empty()) {
            error = lacks;
            return nullptr;
        }
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) error = DlError();
    return library;
}

void* LibrarySymbol(Library library, const char* name, std::string& error) {
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) error = DlError();
    return symbol;
}

void CloseLibrary(Library library) {
    dlclose(library);
}

std::string ProgramPath(std::string& error) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        error = std::string("/proc/self/exe: ") + std::strerror(errno);
        return "";
    }
    return std::string(path, static_cast<size_t>(length));
}

}  // namespace platform
