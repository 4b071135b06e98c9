// SPDX-License-Identifier: GPL-2.0-or-later
// The next free file name for the window's captures: warpfield-NNNN.EXT in a folder.
#pragma once

#include <string>
#include <string_view>

// The first name warpfield-NNNN.extension (from 0001) that dir does not hold and that is no
// output of the run, or "" when all 9999 are taken or dir cannot be looked into.
std::string NextFreeName(const std::string& dir, std::string_view extension);
