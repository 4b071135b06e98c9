// SPDX-License-Identifier: GPL-2.0-or-later
// Libraries of the program's own loaded while it runs (its plug-ins), and the program's own path:
// one implementation for POSIX systems (dlopen) and one for Windows (LoadLibrary).
#pragma once

#include <string>

namespace platform {

// A loaded library; nullptr for none.
using Library = void*;

// Loads the library at path with every symbol it needs bound now, its own symbols kept out of
// what is loaded later. nullptr with the reason in error: the system's own text (which may
// begin with the path), or, for a file that is not whole, what it lacks. On POSIX the file is
// checked before it is mapped: a regular file that holds its ELF header, its program headers
// and every segment to be loaded, so that one cut short is refused instead of faulting.
Library OpenLibrary(const std::string& path, std::string& error);
// The library's symbol by name; nullptr with the reason in error.
void* LibrarySymbol(Library library, const char* name, std::string& error);
void CloseLibrary(Library library);

// The running program's own file; "" with the reason in error.
std::string ProgramPath(std::string& error);

}  // namespace platform
