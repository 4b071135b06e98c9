// SPDX-License-Identifier: GPL-2.0-or-later
/* The settings file's line reader for the Windows build, where Debian's libinih is not at hand:
   the part of its interface (release 55, with its run-time switches) that the settings use,
   reading as it reads. */
#ifndef WARPFIELD_INI_H
#define WARPFIELD_INI_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called for each name = value line; returns nonzero to go on. */
typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);
/* Reads one line into str (at most num - 1 characters), as fgets does; NULL at the end. */
typedef char* (*ini_reader)(char* str, int num, void* stream);

/* 0 when every line was taken, else the number of the first line in error. */
int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user);

extern bool ini_allow_multiline;         /* default true */
extern bool ini_allow_bom;               /* default true */
extern char* ini_start_comment_prefixes; /* default ";#" */
extern bool ini_allow_inline_comments;   /* default true */
extern char* ini_inline_comment_prefixes; /* default ";" */
extern bool ini_stop_on_first_error;     /* default false */
extern bool ini_allow_no_value;          /* default false */

#ifdef __cplusplus
}
#endif

#endif
