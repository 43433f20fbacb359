#!/usr/bin/python3
"""The judge of a trace of the program's file accesses, as written by

    strace -f -qq -yy -e trace=%file,write,writev,pwrite64,pwritev,pwritev2 -o LOG PROGRAM

It names every access that is not the system libraries' or the display's and sound output's
own business: a path the program looked for itself (a font, a driver, a settings file),
anything written or changed on disk but the sound recording it was asked for, and any write to
a file rather than to the X socket, a pipe or a terminal. Failed attempts count as much as
successful ones: looking for ./TRIP.CHR is the fault, whether it is there or not.

What may be done is the table ALLOWED below, each row with its reason. `audit(lines, places)`
gives the accesses it does not allow; run as a script, it judges a kept trace:

    file_audit.py --program FILE --cwd DIR --home DIR --cache DIR --audio FILE LOG
      --program  the program traced (it may run itself and resolve its own path)
      --cwd      the empty folder it was started in
      --home     its HOME, an empty folder
      --cache    its XDG_CACHE_HOME, an empty folder
      --audio    the file SDL's disk output was told to write (SDL_DISKAUDIOFILE)
    Exit status 0 when every access is allowed, 1 otherwise, 2 for bad usage.
"""

import argparse
import re
import sys
from dataclasses import dataclass

# Reading covers every way of looking a path up: open without writing, stat, access, statfs,
# getxattr, listing. Writing covers creating, writing, renaming, removing and every change of a
# file's metadata. Resolving is readlink.
READ, WRITE, RESOLVE = "read", "write", "resolve"


@dataclass(frozen=True)
class Rule:
    may: tuple  # READ, WRITE, RESOLVE
    paths: tuple  # see compile_pattern
    why: str


# The paths of a row: a glob, where * is any run of characters ("/" too) and the rest is the
# path itself; or, starting with ^, a regular expression of the whole path. In both, <home>,
# <cache>, <shader_cache>, <audio>, <program> and <program_folders> (each folder on the way to
# the program, "/" not included) stand for the session's own paths (Places).
ALLOWED = (
    Rule(
        (READ,),
        (
            "/etc/ld.so.cache",
            "/etc/ld.so.preload",
            "/lib",
            "/usr/lib",
            "/lib64",
            "/lib/x86_64-linux-gnu",
        )
        + (
            "/usr/lib/x86_64-linux-gnu",
            "/lib/*.so",
            "/lib/*.so.*",
            "/usr/lib/*.so",
            "/usr/lib/*.so.*",
        )
        + ("/lib64/*.so", "/lib64/*.so.*"),
        "The dynamic loader: its cache and preload list, the library folders and every shared object "
        "in them (their hwcaps/tls/platform search paths, modules that libraries load later: Mesa's "
        "DRI driver, iconv's gconv modules, PulseAudio's common library).",
    ),
    Rule(
        (READ,),
        (
            r"^(/usr)?/lib(64)?(/[^/]+)*/(glibc-hwcaps/x86-64-v[0-9]+|glibc-hwcaps|tls|x86_64|haswell|avx512_1|lib)$",
        ),
        "The loader's search paths under the library folders: .../tls, .../x86_64, the hwcaps "
        'subfolders, and "lib" from a run path of $ORIGIN/../lib.',
    ),
    Rule(
        (READ,),
        (
            "/usr/lib/x86_64-linux-gnu/gconv/gconv-modules",
            "/usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache",
        )
        + (
            "/usr/lib/x86_64-linux-gnu/gconv/gconv-modules.d",
            "/usr/lib/x86_64-linux-gnu/gconv/gconv-modules.d/*",
        )
        + ("/usr/lib/locale/*", "/usr/share/locale/locale.alias", "/etc/locale.alias"),
        "iconv's module list (Xlib converts its locale's text with it); the C library's locales.",
    ),
    Rule(
        (READ,),
        ("/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible"),
        "How many processors there are (the C library, LLVM, SDL).",
    ),
    Rule(
        (READ,),
        ("/proc/self/*", "/proc/thread-self/*"),
        "The process's own entries in /proc, no files on a disk: the sanitizer runtime of a sanitizer "
        "build reads its memory map, command line and environment there.",
    ),
    Rule(
        (READ,),
        ("<home>/.Xauthority", "<home>/.Xdefaults", "<home>/.Xdefaults-*", "<home>/.XCompose")
        + ("/usr/share/X11/locale/*", "/usr/share/X11/XKeysymDB", "/var/cache/libx11/compose")
        + ("/var/cache/libx11/compose/*",),
        "Xlib: the X authority file, the user's resources and compose files, the locale database, the "
        "keysym names and the system's compose cache.",
    ),
    Rule(
        (READ,),
        ("<home>/.compose-cache",),
        "Xlib's per-user compose cache, looked for when the program does not run as root (as root only "
        "the system's is): the folder (its file is the next row).",
    ),
    Rule(
        (READ, WRITE),
        (r"^<home>/\.compose-cache/[lb][0-9]+_[0-9a-f]{3}_[0-9a-f]{8}_[0-9a-f]{8}$",),
        "A file of Xlib's per-user compose cache, named for the byte order, the cache's version, the "
        "size of its tree nodes and two hashes of the compose file's name (l4_030_313cb605_00280cc0). "
        "Xlib opens it to read it and, when it is not there, creates it (O_EXCL) and writes it; it "
        "never makes the folder, which a user makes to have a cache, so in the test's empty home only "
        "the folder is looked up.",
    ),
    Rule(
        (READ,),
        ("<home>/.icons/*", "/usr/share/icons/*", "/usr/share/pixmaps/*"),
        "libXcursor looking for the pointer's cursor theme.",
    ),
    Rule(
        (READ,),
        ("/etc/drirc", "<home>/.drirc", "/usr/share/drirc.d", "/usr/share/drirc.d/*"),
        "Mesa, should SDL fall back to its OpenGL renderer: its driver options.",
    ),
    Rule(
        (READ, WRITE),
        ("<cache>", "<shader_cache>", "<shader_cache>/*"),
        "Mesa's shader cache: it keeps compiled shaders for every OpenGL program of the user; here it "
        "is pointed into the test's own folder.",
    ),
    Rule(
        (READ,),
        ("/proc/sys/fs/binfmt_misc/WSLInterop", "/run/WSL"),
        "SDL asking whether it runs under Windows' Linux subsystem (it looks, finds nothing).",
    ),
    Rule(
        (READ,),
        ("/etc/nsswitch.conf", "/etc/passwd"),
        "The user database, where a library asks for the user's home folder.",
    ),
    Rule(
        (READ, WRITE),
        ("<audio>",),
        "The sound recording asked for.",
    ),
    Rule(
        (RESOLVE,),
        ("/proc", "/proc/self", "/proc/self/exe", "/proc/thread-self", r"^/proc/[0-9]+(/exe)?$")
        + ("<program>", "<program_folders>"),
        "The process's own entries in /proc and the folders on the way to the program: realpath of "
        "/proc/self/exe, done by SDL and Mesa.",
    ),
)

# The calls that change what is on the disk, whatever their flags.
CHANGING = frozenset(
    "creat mkdir mkdirat rmdir unlink unlinkat rename renameat renameat2 link linkat symlink symlinkat "
    "chmod fchmodat chown lchown fchownat truncate utime utimes futimesat utimensat mknod mknodat "
    "setxattr lsetxattr removexattr lremovexattr".split()
)
WRITES = frozenset("write writev pwrite64 pwritev pwritev2".split())
# What a write may go to beside the files of WRITE: what strace -yy shows for a descriptor that
# is no file on a disk, and the null device and the terminals.
STREAMS = re.compile(r"[0-9]+<(pipe|socket|UNIX-STREAM|UNIX-DGRAM|UNIX-SEQPACKET|anon_inode):")
DEVICES = re.compile(r"/dev/null|/dev/tty|/dev/pts/.*")
WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|O_TMPFILE")

STRING = r'"((?:[^"\\]|\\.)*)"'
CALL = re.compile(r"([a-z0-9_]+)\((.*)")
FD_FILE = re.compile(r"[0-9]+<(/[^<>]*)(<char [0-9]+:[0-9]+>)?>")
AT_NAMED = re.compile(r"(AT_FDCWD|-?[0-9]+)<([^<>]*)>, (.*)")
AT_BARE = re.compile(r"(AT_FDCWD|-?[0-9]+), (.*)")
FIRST_STRING = re.compile(STRING + r"(.*)")
SECOND_STRING = re.compile(r", (?:(?:AT_FDCWD|-?[0-9]+)(?:<([^<>]*)>)?, )?" + STRING)
ESCAPE = re.compile(rb"\\(x[0-9a-fA-F]{2}|[0-7]{1,3}|.)")
ESCAPED = {b"n": 10, b"t": 9, b"r": 13, b"v": 11, b"f": 12, b"a": 7, b"b": 8}


def normalize(path, base="/"):
    """The absolute form of `path` (relative to folder `base`), with ".", ".." and doubled
    slashes taken out as written, without looking at the disk."""
    if not path.startswith("/"):
        path = base + "/" + path
    out = []
    for part in path.split("/"):
        if part == "..":
            if out:
                out.pop()
        elif part not in ("", "."):
            out.append(part)
    return "/" + "/".join(out)


def unescape(text):
    """A string as strace writes it (C escapes), as the bytes it stands for, decoded as the file
    system would (surrogateescape)."""

    def one(m):
        code = m.group(1)
        if code[:1] == b"x" and len(code) == 3:
            return bytes([int(code[1:], 16)])
        if code[0] in b"01234567":
            return bytes([int(code, 8) & 0xFF])
        return bytes([ESCAPED.get(code, code[0])])

    return ESCAPE.sub(one, text.encode("utf-8", "surrogateescape")).decode(
        "utf-8", "surrogateescape"
    )


class Places:
    """The session's own paths, which the table's rows name."""

    def __init__(self, program, cwd, home, cache, audio):
        self.program, self.cwd, self.home = normalize(program), normalize(cwd), normalize(home)
        self.cache, self.audio = normalize(cache), normalize(audio)
        self.shader_cache = self.cache + "/mesa_shader_cache"
        folders, folder = [], self.program
        while folder.count("/") > 1:
            folder = folder.rsplit("/", 1)[0]
            folders.append(folder)
        self.program_folders = folders
        self._compiled = [
            (rule, [compile_pattern(p, self) for p in rule.paths]) for rule in ALLOWED
        ]

    def values(self, name):
        value = getattr(self, name)
        return value if isinstance(value, list) else [value]

    def allows(self, may, path):
        return any(
            may in rule.may and any(p.fullmatch(path) for p in patterns)
            for rule, patterns in self._compiled
        )


PLACEHOLDER = re.compile(r"<(home|cache|shader_cache|audio|program|program_folders)>")


def compile_pattern(pattern, places):
    """A row's path as a regular expression of the whole path, its placeholders filled in."""

    def place(m):
        alternatives = places.values(m.group(1))
        return "(?:" + "|".join(map(re.escape, alternatives)) + ")" if alternatives else "(?!)"

    if pattern.startswith("^"):
        return re.compile(PLACEHOLDER.sub(place, pattern[1:].removesuffix("$")))
    out = []
    for token in re.split(r"(\*|<[a-z_]+>)", pattern):
        if token == "*":
            out.append(".*")
        elif PLACEHOLDER.fullmatch(token):
            out.append(place(PLACEHOLDER.fullmatch(token)))
        else:
            out.append(re.escape(token))
    return re.compile("".join(out))


def audit(lines, places):
    """The accesses of the trace `lines` that are not allowed: a list of (what, line)."""
    problems = []
    for line in lines:
        line = line.rstrip("\n").lstrip()
        # strace -f puts the thread's id in front.
        line = re.sub(r"^[0-9]+\s+", "", line)
        if not line or line.startswith(("<... ", "--- ", "+++ ")):
            continue
        m = CALL.fullmatch(line)
        if not m:
            continue
        call, args = m.groups()
        what = judge(call, args, places)
        if what is not None:
            problems.append((what, line))
    return problems


def judge(call, args, places):
    """What is wrong with one call (None if nothing): `args` is what follows its "(" in the trace."""
    # Writes: to what the descriptor is, as strace -yy names it.
    if call in WRITES:
        if STREAMS.match(args):
            return None
        m = FD_FILE.match(args)
        if not m:
            return f"{call} to something unknown"
        target = normalize(unescape(m.group(1)))
        if DEVICES.fullmatch(target) or places.allows(WRITE, target):
            return None
        return f"{call} to a file"

    # The folder a relative path starts from: the descriptor of an *at call, else the cwd.
    base, rest = places.cwd, args
    m = AT_NAMED.fullmatch(args)
    if m:
        base, rest = normalize(unescape(m.group(2))), m.group(3)
    else:
        m = AT_BARE.fullmatch(args)
        if m:
            rest = m.group(2)
    # The path: the first string argument. An empty one with AT_EMPTY_PATH (or none at all)
    # works on a descriptor already opened, and so already judged.
    m = FIRST_STRING.match(rest)
    if not m or not m.group(1):
        return None
    path, after = normalize(unescape(m.group(1)), base), m.group(2)

    if call in ("execve", "execveat"):
        return None if path == places.program else "runs another program"
    if call in ("readlink", "readlinkat"):
        return (
            None if places.allows(RESOLVE, path) or places.allows(READ, path) else "resolves a link"
        )
    if call in ("open", "openat", "openat2"):
        if WRITE_FLAGS.search(after):
            return None if places.allows(WRITE, path) else "opens for writing"
        return None if places.allows(READ, path) else "opens"
    if call in CHANGING:
        if not places.allows(WRITE, path):
            return "changes the disk"
        # rename and link name a second path, which must be allowed too.
        m = SECOND_STRING.match(after)
        if m:
            second_base = normalize(unescape(m.group(1))) if m.group(1) is not None else places.cwd
            if not places.allows(WRITE, normalize(unescape(m.group(2)), second_base)):
                return "changes the disk"
        return None
    # stat, access, statfs, getxattr and the rest: looking a path up.
    return None if places.allows(READ, path) else "looks up"


def main():
    parser = argparse.ArgumentParser(description="Judges a trace of the program's file accesses.")
    for name in ("program", "cwd", "home", "cache", "audio"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("log")
    args = parser.parse_args()
    try:
        with open(args.log, errors="surrogateescape") as f:
            lines = f.readlines()
    except OSError as e:
        print(f"file_audit.py: cannot read {args.log}: {e.strerror}", file=sys.stderr)
        sys.exit(2)
    problems = audit(lines, Places(args.program, args.cwd, args.home, args.cache, args.audio))
    for what, line in problems:
        print(f"not allowed ({what}): {line}")
    if problems:
        print(f"file_audit.py: {len(problems)} access(es) not allowed")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
