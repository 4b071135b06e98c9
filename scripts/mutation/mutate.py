# SPDX-License-Identifier: GPL-2.0-or-later
# Mutation check: small faults put into the product sources one at a time, each built and run
# against the test suite in a worker's own copy of the tree; the report lists those it missed.
"""Usage: scripts/mutation.sh [options]   (run with /usr/bin/python3, which has clang.cindex)

Mutation sites come from libclang's AST of each target file, parsed with the build's own
compile flags, so every mutant is one small, well-typed textual change at a known byte range.
"""

import argparse
import bisect
import concurrent.futures
import json
import os
import queue
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

# The default targets: every product folder that layers.txt at the top of the tree lists (its
# own files, not those of a folder below it), of the files this build compiles; tests, bench
# and fuzz are no product folders.
LAYERS_FILE = "layers.txt"
# Left out: the install tests, whose files are not built for mutants (the icons fly the flight
# at build time). The window tests stay in: each starts its own X server, which picks a free
# display number itself (-displayfd); a kill by them alone is confirmed by running the failed
# ones again, for under the load of several workers one may miss its pace.
DEFAULT_EXCLUDE = r"^InstallTest"
# The tests that fly a window at its pace; a kill by these alone is checked by a second run.
PACED_TESTS = re.compile(r"^(Robustness)?Window|^WavWindow|^VideoWindow|^ScreenSaverTest\.")
LIBCLANG = "/usr/lib/llvm-14/lib/libclang.so.1"
# The mutants argued equivalent (no user, file or caller can tell them from the product), each
# with its reason; a survivor found there is reported apart and not counted against the suite.
EQUIVALENTS_FILE = "scripts/mutation/equivalent.txt"
HEADER_SUFFIXES = (".h", ".hh", ".hpp")


class UsageError(Exception):
    """Bad options: one line on stderr, exit code 2."""


class ToolError(Exception):
    """The check itself could not run: one line on stderr, exit code 1."""


# --- mutants ---------------------------------------------------------------------------------


@dataclass(frozen=True, order=True)
class Mutant:
    path: str  # relative to the tree's root, with /
    start: int  # byte range replaced
    end: int
    new: str
    old: str = field(compare=False)
    line: int = field(compare=False)
    col: int = field(compare=False)
    kind: str = field(compare=False)
    shown_old: str = field(compare=False)  # the change with a little context, for people
    shown_new: str = field(compare=False)

    def where(self):
        return f"{self.path}:{self.line}:{self.col}"

    def describe(self):
        return f"{self.where()}: `{self.shown_old}` -> `{self.shown_new}` ({self.kind})"


def apply_mutant(path, m):
    """Puts the mutant into the file; returns the original bytes for restore()."""
    data = path.read_bytes()
    if data[m.start:m.end] != m.old.encode():
        raise ToolError(f"{m.where()} no longer holds `{m.old}`: the source changed under the run")
    write_whole(path, data[:m.start] + m.new.encode() + data[m.end:])
    return data


def restore(path, original):
    write_whole(path, original)


def write_whole(path, data):
    path = Path(path)
    fd, tmp = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.")
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
        if path.exists():
            os.chmod(tmp, path.stat().st_mode & 0o7777)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


# --- finding the sites -----------------------------------------------------------------------

INT_RANGES = {  # canonical TypeKind name -> (low, high)
    "CHAR_S": (-128, 127), "SCHAR": (-128, 127), "CHAR_U": (0, 255), "UCHAR": (0, 255),
    "SHORT": (-2**15, 2**15 - 1), "USHORT": (0, 2**16 - 1),
    "INT": (-2**31, 2**31 - 1), "UINT": (0, 2**32 - 1),
    "LONG": (-2**63, 2**63 - 1), "ULONG": (0, 2**64 - 1),
    "LONGLONG": (-2**63, 2**63 - 1), "ULONGLONG": (0, 2**64 - 1),
    "CHAR16": (0, 2**16 - 1), "CHAR32": (0, 2**32 - 1), "WCHAR": (-2**31, 2**31 - 1),
}
FLOAT_KINDS = {"FLOAT", "DOUBLE", "LONGDOUBLE"}
ARITHMETIC_KINDS = set(INT_RANGES) | FLOAT_KINDS | {"BOOL", "ENUM"}
SCALAR_KINDS = ARITHMETIC_KINDS | {"POINTER", "NULLPTR", "MEMBERPOINTER"}

RELATIONAL = {"<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="], "!=": ["=="]}
ARITHMETIC = {"+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"]}
LOGICAL = {"&&": ["||"], "||": ["&&"]}
COMPOUND = {"+=": ["-="], "-=": ["+="]}

INT_LITERAL = re.compile(r"(?i)^(0x[0-9a-f']+|0b[01']+|0[0-7']*|[1-9][0-9']*)([ul]*)$")


def literal_value(text):
    m = INT_LITERAL.match(text)
    if not m:
        return None
    digits, suffix = m.group(1).replace("'", ""), m.group(2)
    low = digits.lower()
    if low.startswith("0x"):
        return int(low[2:], 16), "0x" if digits[1] == "x" else "0X", 16, suffix
    if low.startswith("0b"):
        return int(low[2:], 2), digits[:2], 2, suffix
    if len(digits) > 1 and digits[0] == "0":
        return int(digits, 8), "0", 8, suffix
    return int(digits), "", 10, suffix


def literal_text(value, prefix, base, suffix):
    if value < 0:
        return f"(-{literal_text(-value, prefix, base, suffix)})"
    if base == 16:
        body = format(value, "x" if prefix == "0x" or not any(c.isupper() for c in prefix) else "X")
    elif base == 2:
        body = format(value, "b")
    elif base == 8:
        body = format(value, "o")
    else:
        body = str(value)
    return prefix + body + suffix if base != 8 or value else "0" + suffix


def canonical_kind(t):
    return t.get_canonical().kind.name


def init_start_offset(tokens, name_offset):
    """Offset of the token that starts a declaration's initializer (= { or ( after the name,
    past any array bounds), or None when it has none."""
    depth = 0
    i = tokens.index_at_or_after(name_offset)
    if i is None:
        return None
    i += 1  # past the name
    while i < len(tokens.items):
        spelling, start, _, _ = tokens.items[i]
        if spelling == "[":
            depth += 1
        elif spelling == "]":
            depth -= 1
        elif depth == 0:
            if spelling in ("=", "{", "("):
                return start
            if spelling in (";", ","):
                return None
        i += 1
    return None


class Tokens:
    """The main file's tokens, by offset."""

    def __init__(self, tu, data):
        self.items = []  # (spelling, start, end, kind)
        for t in tu.get_tokens(extent=tu.cursor.extent):
            loc = t.extent
            if loc.start.file is None or loc.start.file.name != tu.spelling:
                continue
            self.items.append((t.spelling, loc.start.offset, loc.end.offset, t.kind.name))
        self.items.sort(key=lambda x: x[1])
        self.starts = [x[1] for x in self.items]
        self.data = data

    def index_at_or_after(self, offset):
        i = bisect.bisect_left(self.starts, offset)
        return i if i < len(self.items) else None

    def before(self, offset):
        """The last token ending at or before offset."""
        i = bisect.bisect_right(self.starts, offset - 1) - 1
        while i >= 0 and self.items[i][2] > offset:
            i -= 1
        return self.items[i] if i >= 0 else None

    def after(self, offset):
        i = self.index_at_or_after(offset)
        return self.items[i] if i is not None else None

    def within(self, start, end):
        i = bisect.bisect_left(self.starts, start)
        out = []
        while i < len(self.items) and self.items[i][2] <= end:
            out.append(self.items[i])
            i += 1
        return out

    def is_whole(self, start, end):
        """Whether [start, end) is a run of whole tokens with nothing but them in it."""
        toks = self.within(start, end)
        return bool(toks) and toks[0][1] == start and toks[-1][2] == end and \
            all(t[3] != "COMMENT" for t in toks)


FUNCTION_KINDS = {"FUNCTION_DECL", "CXX_METHOD", "CONSTRUCTOR", "DESTRUCTOR",
                  "CONVERSION_FUNCTION", "FUNCTION_TEMPLATE", "LAMBDA_EXPR"}
DECL_WITH_INIT = {"VAR_DECL", "FIELD_DECL", "PARM_DECL"}
SCOPE_KINDS = {"TRANSLATION_UNIT", "NAMESPACE", "LINKAGE_SPEC", "CLASS_DECL", "STRUCT_DECL",
               "UNION_DECL", "CLASS_TEMPLATE", "UNEXPOSED_DECL"}
STATEMENT_PARENTS = {"COMPOUND_STMT", "CASE_STMT", "DEFAULT_STMT", "LABEL_STMT"}
BODY_PARENTS = {"IF_STMT", "WHILE_STMT", "FOR_STMT", "CXX_FOR_RANGE_STMT", "DO_STMT",
                "UNEXPOSED_STMT"}
REF_KINDS = {"DECL_REF_EXPR", "MEMBER_REF_EXPR"}  # a member's children are its object


class SiteFinder:
    """The mutants of one file, from its own translation unit."""

    def __init__(self, ci, index, path, rel, args):
        self.ci = ci
        self.rel = rel
        self.path = str(path)
        self.header = self.path.endswith(HEADER_SUFFIXES)
        opts = ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD
        self.tu = index.parse(self.path, args=args, options=opts)
        errors = [d for d in self.tu.diagnostics if d.severity >= ci.Diagnostic.Error]
        if errors:
            raise ToolError(f"cannot parse {rel}: {errors[0].location.line}: {errors[0].spelling}")
        self.data = Path(self.path).read_bytes()
        self.tokens = Tokens(self.tu, self.data)
        self.line_starts = [0] + [i + 1 for i, b in enumerate(self.data) if b == 10]
        self.macros = sorted((c.extent.start.offset, c.extent.end.offset)
                             for c in self.tu.cursor.get_children()
                             if c.kind.name in ("MACRO_INSTANTIATION", "MACRO_DEFINITION")
                             and self.in_file(c))
        self.mutants = []
        self.pinned = set()  # constants read where a change could stop the build (case labels...)
        self.var_refs = {}  # constant -> constants its initializer reads
        self.owned = []  # (mutant, the constant whose initializer holds it)

    def in_file(self, c):
        f = c.extent.start.file
        return f is not None and f.name == self.path and c.extent.end.file is not None

    def in_macro(self, start, end):
        i = bisect.bisect_right(self.macros, (end, end)) - 1
        while i >= 0:
            ms, me = self.macros[i]
            if ms < end and start < me:
                return True
            if me <= start and ms < start - 10000:
                break
            i -= 1
        return False

    def text(self, start, end):
        return self.data[start:end].decode()

    def add(self, start, end, new, kind, owner):
        if self.in_macro(start, end) or not self.tokens.is_whole(start, end):
            return
        old = self.text(start, end)
        if old == new:
            return
        line = bisect.bisect_right(self.line_starts, start)
        col = start - self.line_starts[line - 1] + 1
        shown_old, shown_new = self.shown(start, end, old, new)
        m = Mutant(self.rel, start, end, new, old, line, col, kind, shown_old, shown_new)
        self.mutants.append(m)
        if owner is not None:
            self.owned.append((m, owner))

    def shown(self, start, end, old, new):
        """The change with a token of context on each side when it is one short token."""
        if len(self.tokens.within(start, end)) != 1:
            return short(old), short(new)
        line_end = self.data.find(b"\n", start)
        before, after = self.tokens.before(start), self.tokens.after(end)
        lo = before[1] if before and b"\n" not in self.data[before[1]:start] else start
        hi = after[2] if after and (line_end < 0 or after[2] <= line_end) else end
        pre, post = self.text(lo, start), self.text(end, hi)
        return pre + old + post, pre + new + post

    def find(self):
        self.visit(self.tu.cursor, None, False, False, None)
        for m, owner in self.owned:
            if self.is_pinned(owner):
                self.mutants.remove(m)
        return self.mutants

    def is_pinned(self, usr, seen=None):
        # A constant is pinned when a pinned constant's initializer reads it, too.
        if usr in self.pinned:
            return True
        seen = seen or set()
        for user, reads in self.var_refs.items():
            if usr in reads and user not in seen:
                seen.add(user)
                if self.is_pinned(user, seen):
                    return True
        return False

    def visit(self, c, parent, mutable, const, owner):
        kind = c.kind.name
        if parent is not None and not self.in_file(c):
            return
        if kind in ("STATIC_ASSERT", "ENUM_DECL"):
            mutable, const = False, True
        elif kind == "CXX_UNARY_EXPR":  # sizeof, alignof: not evaluated
            mutable = False
        elif kind == "COMPOUND_STMT" and not const:
            mutable = True
        if kind in REF_KINDS:
            ref = c.referenced
            if ref is not None and ref.kind.name == "VAR_DECL":
                if const:
                    self.pinned.add(ref.get_usr())
                if owner is not None:
                    self.var_refs.setdefault(owner, set()).add(ref.get_usr())
        if mutable:
            self.sites(c, parent, owner)

        children = list(c.get_children())
        if kind in DECL_WITH_INIT:
            init = init_start_offset(self.tokens, c.location.offset)
            at_scope = parent is None or parent.kind.name in SCOPE_KINDS
            # A header's constants are shared facts the tests read too; only its code changes.
            init_mutable = (mutable or at_scope) and not (self.header and at_scope) and not const
            var_owner = c.get_usr() if kind == "VAR_DECL" else owner
            for ch in children:
                if init is not None and ch.extent.start.offset >= init:
                    self.visit(ch, c, init_mutable, const, var_owner)
                else:  # array bounds, template arguments, bit-field widths
                    self.visit(ch, c, False, True, owner)
            return
        for i, ch in enumerate(children):
            ch_mutable, ch_const = mutable, const
            if kind == "CASE_STMT" and i == 0:
                ch_mutable, ch_const = False, True
            elif kind == "DECL_REF_EXPR" or not (c.kind.is_expression() or c.kind.is_statement()
                                           or c.kind.is_declaration()
                                           or kind == "TRANSLATION_UNIT"):
                # template arguments of a name, type references
                ch_mutable, ch_const = False, True
            elif kind in SCOPE_KINDS:
                ch_mutable = False
            self.visit(ch, c, ch_mutable, ch_const, owner)

    # The mutants a node offers.
    def sites(self, c, parent, owner):
        kind = c.kind.name
        ext = c.extent
        if kind == "INTEGER_LITERAL":
            self.integer_sites(c, parent, owner)
        elif kind == "CXX_BOOL_LITERAL_EXPR":
            old = self.text(ext.start.offset, ext.end.offset)
            flip = {"true": "false", "false": "true"}.get(old)
            if flip:
                self.add(ext.start.offset, ext.end.offset, flip, "boolean", owner)
        elif kind in ("BINARY_OPERATOR", "COMPOUND_ASSIGNMENT_OPERATOR"):
            self.operator_sites(c, owner)
        elif kind == "CALL_EXPR":
            self.argument_sites(c, owner)
        if c.kind.is_expression() and parent is not None:
            self.statement_site(c, parent, owner)

    def integer_sites(self, c, parent, owner):
        start, end = c.extent.start.offset, c.extent.end.offset
        parsed = literal_value(self.text(start, end))
        if parsed is None:
            return
        value, prefix, base, suffix = parsed
        own = INT_RANGES.get(canonical_kind(c.type))
        if own is None:
            return
        # The type the value ends up in: an implicit conversion's, or the initialized element's.
        sign, dest = 1, None
        p = parent
        if p is not None and p.kind.name == "UNARY_OPERATOR":
            op = self.tokens.before(start)
            if op and op[0] == "-" and op[1] == p.extent.start.offset:
                sign = -1
        if p is not None and p.kind.name == "UNEXPOSED_EXPR":
            dest = p.type
        elif p is not None and p.kind.name == "INIT_LIST_EXPR":
            dest = self.element_type(p, c)
            if dest is None:
                return
        for delta in (1, -1):
            new_value = value + delta
            if not own[0] <= new_value <= own[1]:
                continue
            if dest is not None:
                dk = canonical_kind(dest)
                if dk in INT_RANGES:
                    lo, hi = INT_RANGES[dk]
                    if not lo <= sign * new_value <= hi:
                        continue
                elif dk not in FLOAT_KINDS:
                    continue  # to bool, a pointer, an enum: not a number any more
            self.add(start, end, literal_text(new_value, prefix, base, suffix), "constant", owner)

    @staticmethod
    def element_type(init_list, child):
        t = init_list.type.get_canonical()
        if t.kind.name in ("CONSTANTARRAY", "INCOMPLETEARRAY"):
            return t.element_type
        if t.kind.name == "RECORD":
            fields = list(t.get_fields())
            items = [ch for ch in init_list.get_children()]
            for f, ch in zip(fields, items):
                if ch == child:
                    return f.type
        return None

    def operator_token(self, c):
        children = list(c.get_children())
        if len(children) != 2:
            return None, children
        between = self.tokens.within(children[0].extent.end.offset, children[1].extent.start.offset)
        between = [t for t in between if t[1] >= children[0].extent.end.offset]
        if len(between) != 1:
            return None, children
        return between[0], children

    def operator_sites(self, c, owner):
        tok, (lhs_rhs) = self.operator_token(c)
        if tok is None:
            return
        op, start, end, _ = tok
        kinds = [canonical_kind(ch.type) for ch in lhs_rhs]
        if c.kind.name == "COMPOUND_ASSIGNMENT_OPERATOR":
            table, label = COMPOUND, "compound assignment"
            ok = kinds[0] in ARITHMETIC_KINDS | {"POINTER"}
        elif op in RELATIONAL:
            table, label = RELATIONAL, "relational"
            ok = all(k in SCALAR_KINDS for k in kinds)
        elif op in ARITHMETIC:
            table, label = ARITHMETIC, "arithmetic"
            ok = all(k in ARITHMETIC_KINDS for k in kinds)
        elif op in LOGICAL:
            table, label, ok = LOGICAL, "logical", True
        else:
            return
        if ok and op in table:
            for new in table[op]:
                self.add(start, end, new, label, owner)

    def argument_sites(self, c, owner):
        if c.spelling.startswith("operator"):
            return
        args = list(c.get_arguments())
        callee = c.referenced
        if len(args) < 2 or callee is None:
            return
        params = [p.type for p in callee.get_arguments()]
        for k, (a, b) in enumerate(zip(args, args[1:])):
            if not (self.in_file(a) and self.in_file(b)) or k + 1 >= len(params):
                continue
            # Both parameters of one type (a reference takes what a value would not).
            if params[k].get_canonical().spelling != params[k + 1].get_canonical().spelling:
                continue
            a0, a1 = a.extent.start.offset, a.extent.end.offset
            b0, b1 = b.extent.start.offset, b.extent.end.offset
            if not (a0 < a1 <= b0 < b1):
                continue
            if self.text(a0, a1) == self.text(b0, b1) or not self.compatible(a, b):
                continue
            new = self.text(b0, b1) + self.text(a1, b0) + self.text(a0, a1)
            self.add(a0, b1, new, "arguments swapped", owner)

    @staticmethod
    def compatible(a, b):
        # The same type before and after the conversion to the parameter: each argument then
        # converts to the other's parameter exactly as the other did.
        def inner(x):
            while x.kind.name == "UNEXPOSED_EXPR":
                ch = list(x.get_children())
                if len(ch) != 1:
                    break
                x = ch[0]
            return x.type.get_canonical()

        def plain(t):
            return t.get_canonical().spelling.replace("const ", "").replace("volatile ", "")

        return plain(a.type) == plain(b.type) and plain(inner(a)) == plain(inner(b))

    def statement_site(self, c, parent, owner):
        pk = parent.kind.name
        if pk not in STATEMENT_PARENTS and pk not in BODY_PARENTS:
            return
        start, end = c.extent.start.offset, c.extent.end.offset
        before, after = self.tokens.before(start), self.tokens.after(end)
        if after is None or after[0] != ";" or before is None:
            return
        if pk in BODY_PARENTS:
            if before[0] not in (")", "else", "do", "]"):
                return
        elif before[0] not in ("{", "}", ";", ":", ")", "]", "else"):
            return
        if c.kind.name in ("INTEGER_LITERAL", "CXX_BOOL_LITERAL_EXPR", "DECL_REF_EXPR"):
            return
        if c.kind.name in ("CSTYLE_CAST_EXPR", "CXX_STATIC_CAST_EXPR") and c.type.kind.name == "VOID":
            return
        self.add(start, end, "(void)0", "statement deleted", owner)


def short(text, width=60):
    text = " ".join(text.split())
    return text if len(text) <= width else text[:width - 3] + "..."


def load_clang():
    try:
        import clang.cindex as ci
    except ImportError:
        raise ToolError("no clang.cindex: run with /usr/bin/python3 and install python3-clang-14")
    lib = os.environ.get("WARPFIELD_LIBCLANG", LIBCLANG)
    if os.path.exists(lib) and not ci.Config.loaded:
        ci.Config.set_library_file(lib)
    return ci


def parse_flags(entry, root):
    """The flags of a compile_commands.json entry that matter to the parse."""
    argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    keep, i = [], 1
    while i < len(argv):
        a = argv[i]
        if a in ("-I", "-D", "-U", "-isystem", "-include", "-iquote") and i + 1 < len(argv):
            keep += [a, argv[i + 1]]
            i += 2
            continue
        if a.startswith(("-I", "-D", "-U", "-std=", "-isystem", "-iquote")):
            keep.append(a)
        i += 1
    return keep


def file_mutants(path, rel, args):
    ci = load_clang()
    return SiteFinder(ci, ci.Index.create(), path, rel, args).find()


def find_mutants(root, files, compile_db, parallel=1):
    by_file = {}
    for entry in compile_db:
        p = Path(entry["directory"], entry["file"]).resolve()
        by_file[p] = parse_flags(entry, root)
    fallback = next(iter(by_file.values()), ["-std=c++20", f"-I{root}"])
    jobs = []
    for rel in files:
        path = (root / rel).resolve()
        flags = by_file.get(path)
        if flags is None:  # a header, or a file the build does not know: a neighbour's flags
            flags = next((f for p, f in by_file.items() if p.parent == path.parent), fallback)
        jobs.append((path, rel, ["-x", "c++"] + flags + ["-Wno-pragma-once-outside-header"]))
    parallel = max(1, min(parallel, len(jobs)))
    if parallel == 1:
        found = [file_mutants(*j) for j in jobs]
    else:  # one process a file: the parse is most of the time
        with concurrent.futures.ProcessPoolExecutor(parallel) as pool:
            found = list(pool.map(file_mutants, *zip(*jobs)))
    return sorted({m for ms in found for m in ms})


# --- the tree --------------------------------------------------------------------------------


def source_files(root):
    """The tree's files as git sees them (tracked and new, not ignored), else a walk that
    skips build folders."""
    try:
        out = subprocess.run(["git", "-C", str(root), "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], capture_output=True, check=True).stdout
        files = sorted({f for f in out.decode().split("\0") if f and (root / f).is_file()})
        if files:
            return files
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not (d.startswith(("build", ".git", "out"))
                                                   or d == "node_modules")]
        for f in filenames:
            files.append(os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/"))
    return sorted(files)


def glob_regex(pattern):
    out, i = "", 0
    while i < len(pattern):
        if pattern.startswith("**/", i):
            out, i = out + "(?:.*/)?", i + 3
        elif pattern.startswith("**", i):
            out, i = out + ".*", i + 2
        elif pattern[i] == "*":
            out, i = out + "[^/]*", i + 1
        elif pattern[i] == "?":
            out, i = out + "[^/]", i + 1
        else:
            out, i = out + re.escape(pattern[i]), i + 1
    return re.compile(out + r"\Z")


def layer_folders(root):
    """The product's folders as layers.txt lists them, top to bottom."""
    path = Path(root, LAYERS_FILE)
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as e:
        raise ToolError(f"cannot read {path}: {e.strerror}")
    folders = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        # "folder: folders below it"; the rules for headers from outside ("<header> ... only
        # in FOLDER") name no folder of their own.
        if line and not line.startswith("<"):
            folders.append(line.partition(":")[0].strip())
    if not folders:
        raise ToolError(f"{path} lists no folder")
    return folders


def default_targets(root):
    return [f"{d}/*{ext}" for d in layer_folders(root) for ext in (".cpp", ".h")]


def built_only(files, compile_db, root):
    """The files of the default targets this build can judge: the .cpp files it compiles and
    the headers of folders it compiles something in. The rest (the page, the Windows seam,
    the desktop's build steps, the fallbacks of a build without a library) only other builds
    compile; a mutant there would survive for want of a build, not of a test. Returns the
    kept files and the left-out ones."""
    compiled = {Path(e["directory"], e["file"]).resolve() for e in compile_db}
    folders = {p.parent for p in compiled}
    kept, left = [], []
    for rel in files:
        p = (root / rel).resolve()
        ok = p in compiled if not rel.endswith(HEADER_SUFFIXES) else p.parent in folders
        (kept if ok else left).append(rel)
    return kept, left


def select_targets(files, patterns, each_must_match):
    chosen = []
    for p in patterns:
        rx = glob_regex(p)
        matched = [f for f in files if rx.match(f) and f.endswith((".cpp", ".cc") + HEADER_SUFFIXES)]
        if each_must_match and not matched:
            raise UsageError(f"--targets: no source file matches '{p}'")
        chosen += matched
    return sorted(set(chosen))


def sync_tree(root, files, dest):
    """Makes dest hold exactly the tree's files; files already equal keep their times, so the
    worker's build stays incremental."""
    wanted = set(files)
    for rel in files:
        src, dst = root / rel, dest / rel
        data = src.read_bytes()
        if dst.is_file() and dst.read_bytes() == data:
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        write_whole(dst, data)
        shutil.copymode(src, dst)
    for dirpath, dirnames, filenames in os.walk(dest, topdown=False):
        for f in filenames:
            rel = os.path.relpath(os.path.join(dirpath, f), dest).replace(os.sep, "/")
            if rel not in wanted:
                os.unlink(os.path.join(dirpath, f))
        if dirpath != str(dest) and not os.listdir(dirpath):
            os.rmdir(dirpath)


def cmake_configure(src, build, extra=()):
    args = ["cmake", "-S", str(src), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DWARPFIELD_BENCH=OFF",
            "-DWARPFIELD_WERROR=OFF", "-DWARPFIELD_DESKTOP=OFF", *extra]
    if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
        args += ["-G", "Ninja"]
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        raise ToolError(f"cmake configure of {src} failed: {last_error(r.stdout + r.stderr)}")


def last_error(output):
    lines = [l for l in output.splitlines() if "error" in l.lower()]
    return short((lines[0] if lines else (output.strip().splitlines() or ["?"])[-1]), 160)


def compile_database(root, workdir):
    if not (root / "CMakeLists.txt").exists():
        return []
    flags = workdir / "flags"
    cmake_configure(root, flags)
    return json.loads((flags / "compile_commands.json").read_text())


# --- running ---------------------------------------------------------------------------------


def run_group(args, timeout, cwd=None):
    """Runs a command in its own process group; on timeout the whole group is ended.
    Returns (exit code or None on timeout, output, seconds)."""
    t0 = time.monotonic()
    p = subprocess.Popen(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace", start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
        return p.returncode, out, time.monotonic() - t0
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, _ = p.communicate()
        return None, out, time.monotonic() - t0
    except BaseException:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        raise


# ctest's summary lines of tests that did not pass: "  12 - Name (Failed)"; a parametrised
# test's name is followed by a comment with its parameter ("  # GetParam() = x").
FAILED_TEST = re.compile(r"^\s*\d+ - (\S+)(?:\s+#.*)? \(([^()]+)\)\s*$")
TOTAL = re.compile(r"tests passed, (\d+) tests failed out of (\d+)")


@dataclass
class Outcome:
    mutant: Mutant
    status: str  # killed, timed out, survived, not compiled
    detail: str = ""
    build_s: float = 0.0
    test_s: float = 0.0
    argued: object = None  # its entry among the equivalents, if it has one


class Worker:
    def __init__(self, n, workdir, threads, exclude):
        self.n = n
        self.src = workdir / f"w{n}" / "src"
        self.build = workdir / f"w{n}" / "build"
        self.threads = threads
        self.exclude = exclude
        self.tests = None
        self.baseline_s = None

    def prepare(self, root, files):
        self.src.mkdir(parents=True, exist_ok=True)
        sync_tree(root, files, self.src)
        # Tests are listed when ctest runs, so a mutant that breaks the test program's start
        # is a failed test, not a failed build.
        cmake_configure(self.src, self.build,
                        ["-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST"])
        code, out, _ = run_group(["cmake", "--build", str(self.build), f"-j{self.threads}"], 3600)
        if code != 0:
            raise ToolError(f"worker {self.n}: the unchanged tree does not build: {last_error(out)}")
        code, out, secs = self.ctest(3600)
        total = TOTAL.search(out)
        failed = [g.group(1) for g in map(FAILED_TEST.match, out.splitlines())
                  if g and g.group(2) not in ("Disabled", "Not Run", "Skipped")]
        if code != 0 and total and failed and all(PACED_TESTS.match(n) for n in failed):
            # The workers prepare at once, and a window test may miss its pace under that
            # load: the tree is sound when those pass on their own.
            names = "|".join(re.escape(n) for n in failed)
            code, _, _ = run_group(["ctest", "--test-dir", str(self.build), "-R",
                                    f"^({names})$"], 600)
        if code != 0 or not total:
            raise ToolError(f"worker {self.n}: the unchanged tree fails its tests: "
                            f"{', '.join(failed) or last_error(out)}")
        self.tests = int(total.group(2))
        self.baseline_s = secs

    def ctest(self, timeout):
        args = ["ctest", "--test-dir", str(self.build), f"-j{self.threads}", "--timeout",
                str(int(timeout)), "--stop-on-failure", "--no-tests=error"]
        if self.exclude:
            args += ["-E", self.exclude]
        return run_group(args, timeout + 30)

    def run(self, m, timeout):
        path = self.src / m.path
        original = apply_mutant(path, m)
        try:
            # Only the program and its tests: other build steps (the icons) fly the flight
            # themselves, and a mutant that hangs the flight would hang the build.
            code, out, build_s = run_group(
                ["cmake", "--build", str(self.build), f"-j{self.threads}", "--target",
                 "warpfield", "warpfield_tests"], 900)
            if code != 0:
                return Outcome(m, "not compiled", last_error(out.replace(f"{self.src}/", "")),
                               build_s)
            code, out, test_s = self.ctest(timeout)
            # ctest lists disabled and skipped tests beside the failed ones: those are no kill.
            failed = [(g.group(1), g.group(2)) for g in map(FAILED_TEST.match, out.splitlines())
                      if g and g.group(2) not in ("Disabled", "Not Run", "Skipped")]
            total = TOTAL.search(out)
            if code is None or any("Timeout" in why for _, why in failed):
                who = next((n for n, why in failed if "Timeout" in why), "the suite")
                return Outcome(m, "timed out", who, build_s, test_s)
            if failed and all(PACED_TESTS.match(n) for n, _ in failed):
                # Only tests that keep time under a window failed: under the load of the other
                # workers one can miss its pace. Run once more, a kill stands when it fails again.
                names = "|".join(re.escape(n) for n, _ in failed)
                again, _, again_s = run_group(
                    ["ctest", "--test-dir", str(self.build), "--timeout", str(int(timeout)),
                     "-R", f"^({names})$"], timeout + 30)
                test_s += again_s
                if again == 0:
                    return Outcome(m, "survived", "", build_s, test_s)
            if code != 0 or failed:
                detail = ", ".join(f"{n} ({why})" for n, why in failed[:3]) or last_error(out)
                return Outcome(m, "killed", detail, build_s, test_s)
            if not total or int(total.group(2)) != self.tests:
                return Outcome(m, "killed", "the test list changed", build_s, test_s)
            return Outcome(m, "survived", "", build_s, test_s)
        finally:
            restore(path, original)


def run_mutants(root, files, mutants, opts, progress):
    workdir = opts.workdir
    workers = [Worker(n, workdir, opts.threads, opts.exclude) for n in range(opts.jobs)]
    progress.phase(f"preparing {len(workers)} worker tree(s) in {workdir}")
    t0 = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        for f in [pool.submit(w.prepare, root, files) for w in workers]:
            f.result()
    prepare_s = time.monotonic() - t0
    baseline = max(w.baseline_s for w in workers)
    timeout = opts.timeout or max(60.0, 10 * baseline)
    progress.phase(f"suite: {workers[0].tests} tests, {baseline:.1f} s unchanged; "
                   f"time limit {timeout:.0f} s a mutant")
    todo = queue.Queue()
    for m in mutants:
        todo.put(m)
    outcomes, lock = [], threading.Lock()
    stop = threading.Event()

    def work(w):
        while not stop.is_set():
            try:
                m = todo.get_nowait()
            except queue.Empty:
                return
            o = w.run(m, timeout)
            with lock:
                outcomes.append(o)
                progress.done(o, len(outcomes), len(mutants), outcomes)

    t0 = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        futures = [pool.submit(work, w) for w in workers]
        try:
            for f in futures:
                f.result()
        except BaseException:
            stop.set()
            raise
    progress.end()
    return Run(outcomes, prepare_s, time.monotonic() - t0, timeout, workers[0].tests)


@dataclass
class Run:
    outcomes: list
    prepare_s: float  # copying, configuring and building the workers' trees
    wall_s: float  # the mutants
    timeout: float
    tests: int


class Progress:
    def __init__(self):
        self.tty = sys.stderr.isatty()

    def phase(self, text):
        print(f"mutation: {text}", file=sys.stderr, flush=True)

    def done(self, o, n, total, outcomes):
        if not self.tty:
            # A log gets one whole line a mutant, so that a long run can be followed.
            print(f"mutation: [{n}/{total}] {o.mutant.describe()}: {o.status}"
                  + (f" ({o.detail})" if o.detail and o.status != "survived" else ""),
                  file=sys.stderr, flush=True)
            return
        counts = tally(outcomes)
        sys.stderr.write(f"\r\033[K[{n}/{total}] killed {counts['killed']} (timed out "
                         f"{counts['timed out']}), survived {counts['survived']}, not compiled "
                         f"{counts['not compiled']}  {o.mutant.where()} {o.status}")
        sys.stderr.flush()

    def end(self):
        if self.tty:
            sys.stderr.write("\n")


def tally(outcomes):
    counts = {"killed": 0, "timed out": 0, "survived": 0, "not compiled": 0, "equivalent": 0}
    for o in outcomes:
        counts[o.status] += 1
    counts["killed"] += counts["timed out"]  # a mutant that hangs the suite is caught
    return counts


def kill_ratio(counts):
    judged = counts["killed"] + counts["survived"]
    return 100.0 * counts["killed"] / judged if judged else 0.0


def tree_label(root):
    try:
        head = subprocess.run(["git", "-C", str(root), "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", str(root), "status", "--porcelain",
                                "--untracked-files=no"],
                               capture_output=True, text=True, check=True).stdout.strip()
        return f"{head}{' with uncommitted changes' if dirty else ''}"
    except (OSError, subprocess.CalledProcessError):
        return "not a git checkout"


def report_text(root, opts, all_count, run):
    counts = tally(run.outcomes)
    outcomes = sorted(run.outcomes, key=lambda o: o.mutant)
    ran = [o for o in outcomes if o.status != "not compiled"]
    per = sum(o.build_s + o.test_s for o in outcomes) / max(1, len(outcomes))
    build = sum(o.build_s for o in outcomes) / max(1, len(outcomes))
    test = sum(o.test_s for o in ran) / max(1, len(ran))
    lines = [
        "# Mutation check", "",
        f"- tree: {opts.tree}",
        f"- command: {opts.command}",
        f"- targets: {' '.join(opts.targets)} ({len(opts.files)} files, {all_count} mutants)",
    ] + ([f"- left out, compiled only by other builds: {' '.join(opts.left_out)}"]
         if opts.left_out else []) + [
        (f"- sample: the {len(outcomes)} survivors of {opts.survivors_of} still in the sources"
         if opts.survivors_of else f"- sample: {len(outcomes)} of {all_count}, seed {opts.seed}"),
        f"- suite: {run.tests} ctest tests"
        + (f", excluding /{opts.exclude}/" if opts.exclude else "")
        + f"; the suite's time limit {run.timeout:.0f} s a mutant",
        f"- time: {run.wall_s:.0f} s for the mutants with {opts.jobs} worker(s) of "
        f"{opts.threads} thread(s), after {run.prepare_s:.0f} s preparing the workers; "
        f"{per:.1f} s a mutant in a worker (build {build:.1f} s, tests {test:.1f} s)",
        "",
        "## Result", "",
        f"- killed: {counts['killed']} (timed out: {counts['timed out']}; a mutant that hangs "
        "the suite counts as killed)",
        f"- survived: {counts['survived']}",
        f"- equivalent: {counts['equivalent']} (survivors argued equivalent in "
        f"{EQUIVALENTS_FILE}, not counted)",
        f"- not compiled: {counts['not compiled']} (not counted)",
        f"- kill ratio: {counts['killed']} / {counts['killed'] + counts['survived']} = "
        f"{kill_ratio(counts):.1f} % of the mutants that change what can be seen",
    ]
    if counts["equivalent"]:
        raw = counts["killed"] + counts["survived"] + counts["equivalent"]
        lines.append(f"- before the equivalents are set aside: {counts['killed']} / {raw} = "
                     f"{100.0 * counts['killed'] / raw:.1f} %")
    wrong = [o for o in outcomes if o.status in ("killed", "timed out") and o.argued]
    for o in wrong:
        lines.append(f"- argued equivalent, yet killed (mend {EQUIVALENTS_FILE}:{o.argued.at}): "
                     f"{o.mutant.describe()}")
    sections = [("Survivors", "survived"), ("Equivalent", "equivalent"),
                ("Not compiled", "not compiled"), ("Timed out", "timed out"),
                ("Killed", "killed")]
    for title, status in sections:
        chosen = [o for o in outcomes if o.status == status]
        if not chosen:
            continue
        lines += ["", f"## {title}", ""]
        for o in chosen:
            detail = f" — {o.detail}" if o.detail and status != "survived" else ""
            lines.append(f"- {o.mutant.describe()}{detail}")
    return "\n".join(lines) + "\n"


# --- the mutants argued equivalent ------------------------------------------------------------


@dataclass
class Equivalent:
    text: str  # the mutant as describe() gives it, without its line and column
    source: str  # the source line it sits on, stripped
    why: str
    at: int  # line of the entry in its file
    after: str = ""  # the line before it, stripped, where the source line comes more than once


def unplaced(m):
    """describe() without the line and column, which move as the file around it changes."""
    return f"{m.path}: `{m.shown_old}` -> `{m.shown_new}` ({m.kind})"


def read_equivalents(path):
    """Entries of three lines, a blank line or a # comment between them:
         PATH: `OLD` -> `NEW` (KIND)       the mutant as the report shows it, no line or column
           in: SOURCE LINE                 the line it is on, stripped
           after: LINE BEFORE              (only where the file has that line more than once)
           why: REASON                     why no user, file or caller can tell it apart"""
    if not path.is_file():
        return []
    entries, current = [], None
    lines = path.read_text(encoding="utf-8").splitlines()
    for n, line in enumerate(lines, 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        if not line[0].isspace():
            if current:
                entries.append(current)
            if not re.fullmatch(r"\S+: `.*` -> `.*` \([a-z ]+\)", line):
                raise ToolError(f"{path.name}:{n}: not a mutant's description: {short(line)}")
            current = Equivalent(line, "", "", n)
        elif current and stripped.startswith("in:") and not current.source:
            current.source = stripped[3:].strip()
        elif current and stripped.startswith("after:") and not current.after:
            current.after = stripped[6:].strip()
        elif current and stripped.startswith("why:") and not current.why:
            current.why = stripped[4:].strip()
        else:
            raise ToolError(f"{path.name}:{n}: expected 'in:', 'after:' or 'why:' under a mutant")
    if current:
        entries.append(current)
    for e in entries:
        if not e.source or not e.why:
            raise ToolError(f"{path.name}:{e.at}: an entry needs both 'in:' and 'why:'")
    return entries


def source_line(root, m, cache, before=0):
    if m.path not in cache:
        cache[m.path] = (root / m.path).read_text(encoding="utf-8", errors="replace").splitlines()
    lines = cache[m.path]
    n = m.line - before
    return lines[n - 1].strip() if 0 < n <= len(lines) else ""


def match_equivalents(root, mutants, entries):
    """{mutant: entry} for the mutants an entry names: its text and its source line, and the
    line before where it gives one. An entry that fits mutants on two lines is said: it needs
    its 'after:' line, for the same line elsewhere may be no equivalent at all."""
    by_key = {}
    for e in entries:
        by_key.setdefault((e.text, e.source), []).append(e)
    cache, found, lines_of = {}, {}, {}
    for m in mutants:
        for e in by_key.get((unplaced(m), source_line(root, m, cache)), []):
            if not e.after or e.after == source_line(root, m, cache, before=1):
                found[m] = e
                lines_of.setdefault(id(e), (e, set()))[1].add(m.line)
                break
    for e, lines in lines_of.values():
        if len(lines) > 1:
            print(f"mutation: {EQUIVALENTS_FILE}:{e.at}: fits the mutants of lines "
                  f"{', '.join(map(str, sorted(lines)))} of {e.text.split(':', 1)[0]}: "
                  "give the line before with 'after:'", file=sys.stderr)
    return found


# --- options ---------------------------------------------------------------------------------


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def positive_int(text):
    try:
        v = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: '{text}'")
    if v < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: '{text}'")
    return v


def positive_float(text):
    try:
        v = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: '{text}'")
    if not v > 0:
        raise argparse.ArgumentTypeError(f"must be above 0: '{text}'")
    return v


def percent(text):
    try:
        v = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: '{text}'")
    if not 0 <= v <= 100:
        raise argparse.ArgumentTypeError(f"not a percentage from 0 to 100: '{text}'")
    return v


def options(argv):
    root = Path(__file__).resolve().parents[2]
    p = Parser(prog="mutation.sh", description="Puts small faults into the product sources one "
               "at a time and reports those the test suite does not catch.")
    p.add_argument("--sample", type=positive_int, metavar="N", help="run N mutants drawn at random")
    p.add_argument("--seed", type=int, default=1, metavar="S", help="seed of the draw (default 1)")
    p.add_argument("--jobs", type=positive_int, default=2, metavar="J", help="parallel workers (default 2)")
    p.add_argument("--threads", type=positive_int, default=2, metavar="T",
                   help="build and test threads of each worker (default 2)")
    p.add_argument("--timeout", type=positive_float, metavar="SECONDS",
                   help="time limit of the suite per mutant, seconds (default 10 times the "
                   "unchanged suite's, at least 60)")
    p.add_argument("--targets", action="append", metavar="GLOBS",
                   help="files to mutate, globs relative to the root, space- or comma-separated "
                   "(default: the .cpp and .h files of every folder layers.txt lists, those "
                   "this build compiles)")
    p.add_argument("--exclude", default=DEFAULT_EXCLUDE, metavar="REGEX",
                   help=f"ctest -E regex of tests to leave out (default {DEFAULT_EXCLUDE}; '' for none)")
    p.add_argument("--report", type=Path, metavar="FILE", help="write the report to FILE (else to stdout)")
    p.add_argument("--survivors-of", type=Path, metavar="REPORT",
                   help="run again only the survivors an earlier report lists (after new tests)")
    p.add_argument("--list", action="store_true", help="list the mutants only")
    p.add_argument("--min-kill", type=percent, metavar="PERCENT",
                   help="exit 1 when the kill ratio is below PERCENT")
    p.add_argument("--root", type=Path, default=root, metavar="DIR", help="the tree (default: this checkout)")
    p.add_argument("--workdir", type=Path, metavar="DIR",
                   help="where the workers' trees and builds live (default ROOT/build-mutation)")
    p.add_argument("--compile-commands", type=Path, metavar="FILE",
                   help="compile_commands.json to parse with (default: configure one)")
    opts = p.parse_args(argv)
    opts.root = opts.root.resolve()
    if not opts.root.is_dir():
        raise UsageError(f"--root: no such folder: {opts.root}")
    opts.workdir = (opts.workdir or opts.root / "build-mutation").resolve()
    if opts.survivors_of and not opts.survivors_of.is_file():
        raise UsageError(f"--survivors-of: no such file: {opts.survivors_of}")
    if opts.survivors_of and opts.sample:
        raise UsageError("--survivors-of and --sample: give one of them")
    if opts.compile_commands and not opts.compile_commands.is_file():
        raise UsageError(f"--compile-commands: no such file: {opts.compile_commands}")
    opts.given_targets = bool(opts.targets)
    opts.targets = [t for arg in (opts.targets or [" ".join(default_targets(opts.root))])
                    for t in re.split(r"[\s,]+", arg) if t]
    if not opts.targets:
        raise UsageError("--targets: no glob given")
    try:
        re.compile(opts.exclude)
    except re.error as e:
        raise UsageError(f"--exclude: not a regular expression: {e}")
    opts.command = " ".join(["scripts/mutation.sh"] + [shlex.quote(a) for a in argv])
    return opts


def survivors_of(report, mutants):
    """The mutants a report lists as survivors, found again by their description; one that
    the sources no longer hold (they changed where it was) is named on stderr and left out."""
    listed, section = [], None
    for line in report.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            section = line[3:].strip()
        elif section == "Survivors" and line.startswith("- "):
            listed.append(line[2:])
    by_text = {m.describe(): m for m in mutants}
    for text in listed:
        if text not in by_text:
            print(f"mutation: no longer in the sources: {text}", file=sys.stderr)
    return sorted(by_text[t] for t in listed if t in by_text)


def main(argv):
    opts = options(argv)
    opts.tree = tree_label(opts.root)  # as the workers copy it, before the run
    files = source_files(opts.root)
    opts.files = select_targets(files, opts.targets, opts.given_targets)
    if not opts.files:
        raise UsageError(f"--targets: no source file matches {' '.join(opts.targets)}")
    if opts.compile_commands:
        db = json.loads(opts.compile_commands.read_text())
    else:
        db = compile_database(opts.root, opts.workdir)
    opts.left_out = []
    if not opts.given_targets and db:
        opts.files, opts.left_out = built_only(opts.files, db, opts.root)
    mutants = find_mutants(opts.root, opts.files, db, opts.jobs * opts.threads)
    equivalents = read_equivalents(opts.root / EQUIVALENTS_FILE)
    argued = match_equivalents(opts.root, mutants, equivalents)
    matched = {id(e) for e in argued.values()}
    for e in equivalents:
        if id(e) not in matched and e.text.split(":", 1)[0] in opts.files:
            print(f"mutation: {EQUIVALENTS_FILE}:{e.at}: no such mutant in the sources: "
                  f"{short(e.text)}", file=sys.stderr)
    chosen = mutants
    if opts.survivors_of:
        chosen = survivors_of(opts.survivors_of, mutants)
    elif opts.sample and opts.sample < len(mutants):
        chosen = sorted(random.Random(opts.seed).sample(mutants, opts.sample))
    if opts.list:
        for m in chosen:
            print(m.describe())
        if opts.left_out:
            print(f"mutation: left out, compiled only by other builds: {' '.join(opts.left_out)}",
                  file=sys.stderr)
        print(f"mutation: {len(chosen)} of {len(mutants)} mutants in {len(opts.files)} files",
              file=sys.stderr)
        return 0
    if not chosen:
        raise ToolError("no mutants in the targets")
    run = run_mutants(opts.root, files, chosen, opts, Progress())
    for o in run.outcomes:
        o.argued = argued.get(o.mutant)
        if o.argued and o.status == "survived":
            o.status, o.detail = "equivalent", o.argued.why
    text = report_text(opts.root, opts, len(mutants), run)
    if opts.report:
        write_whole(opts.report, text.encode())
    else:
        sys.stdout.write(text)
    counts = tally(run.outcomes)
    summary = (f"mutation: killed {counts['killed']}, survived {counts['survived']}, not compiled "
               f"{counts['not compiled']}: kill ratio {kill_ratio(counts):.1f} %")
    print(summary + (f" (report: {opts.report})" if opts.report else ""), file=sys.stderr)
    if opts.min_kill is not None and kill_ratio(counts) < opts.min_kill:
        print(f"warpfield: mutation: kill ratio {kill_ratio(counts):.1f} % is below "
              f"--min-kill {opts.min_kill:g} %", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except UsageError as e:
        print(f"warpfield: mutation: {e}", file=sys.stderr)
        sys.exit(2)
    except ToolError as e:
        print(f"warpfield: mutation: {e}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        print("warpfield: mutation: interrupted", file=sys.stderr)
        sys.exit(130)
