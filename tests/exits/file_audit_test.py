#!/usr/bin/python3
"""The judge of file accesses (file_audit.py) on one-line traces in strace's own form: what the
program must never do is caught however it is written, and what the libraries do passes.

Usage: file_audit_test.py (exit status 0 passed, 1 failed)
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import file_audit  # noqa: E402

# The session's folders, as the real test lays them out.
PLACES = file_audit.Places(
    "/s/build/vellmora", cwd="/s/cwd", home="/s/home", cache="/s/cache", audio="/s/sound.raw"
)
CWD = "AT_FDCWD</s/cwd>"
NOENT = "= -1 ENOENT (No such file or directory)"

CAUGHT = (
    # The program's own files, looked for wherever: caught, found or not.
    f'openat({CWD}, "TRIP.CHR", O_RDONLY) {NOENT}',
    f'openat({CWD}, "/s/home/.vellmorarc", O_RDONLY) {NOENT}',
    'openat(3</s/cwd>, "EGAVGA.DRV", O_RDONLY) = 4</s/cwd/EGAVGA.DRV>',
    f'open("./LITT.CHR", O_RDONLY) {NOENT}',
    f'newfstatat({CWD}, "TRIP.CHR", 0x7ffc8e0, 0) {NOENT}',
    f'access("/etc/vellmora.conf", R_OK) {NOENT}',
    f'openat({CWD}, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", O_RDONLY) = 5</usr/share/fonts/truetype/dejavu/DejaVuSans.ttf>',
    f'openat({CWD}, "/usr/lib/vellmora/TRIP.CHR", O_RDONLY) {NOENT}',
    # A way round the library folders is still the current folder.
    f'openat({CWD}, "/usr/lib/x86_64-linux-gnu/../../../s/cwd/TRIP.CHR", O_RDONLY) {NOENT}',
    # Split by another thread's call, the first half still counts.
    f'12345 openat({CWD}, "TRIP.CHR", O_RDONLY <unfinished ...>',
    # Anything written or changed on disk but the recording and Mesa's cache.
    f'openat({CWD}, "settings.ini", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3</s/cwd/settings.ini>',
    f'openat({CWD}, "/s/home/.Xauthority", O_RDWR|O_CREAT, 0600) = 3</s/home/.Xauthority>',
    f'openat({CWD}, "/s/sound.raw.old", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 5</s/sound.raw.old>',
    'creat("/s/cwd/vellmora.log", 0644) = 3</s/cwd/vellmora.log>',
    'mkdir("/s/home/.vellmora", 0755) = 0',
    'unlink("/s/cwd/TRIP.CHR") = 0',
    # A rename out of the cache is judged by where it goes too.
    'rename("/s/cache/mesa_shader_cache/ab/cd.tmp", "/s/cwd/cd") = 0',
    f'renameat2({CWD}, "a.tmp", {CWD}, "a", RENAME_NOREPLACE) = 0',
    'write(3</s/cwd/settings.ini>, "volume=1\\n", 9) = 9',
    'write(1</s/cwd/out.txt>, "hello", 5) = 5',
    'pwrite64(4</s/home/.vellmora/high.dat>, "\\0", 1, 0) = 1',
    # Another program run: nothing may come along with the program's session.
    'execve("/bin/sh", ["sh", "-c", "beep"], 0x7ffd /* 40 vars */) = 0',
    'readlink("/s/cwd/link", 0x7ffc, 1023) = -1 ENOENT (No such file or directory)',
    # Xlib's compose cache is its folder and its one file: making the folder, or anything else
    # kept in it, is not Xlib's.
    'mkdir("/s/home/.compose-cache", 0700) = 0',
    f'openat({CWD}, "/s/home/.compose-cache/settings.ini", O_RDONLY) {NOENT}',
    f'openat({CWD}, "/s/home/.compose-cache/l4_030_313cb605_00280cc0/x", O_WRONLY|O_CREAT|O_EXCL, 0600) {NOENT}',
    f'unlink("/s/home/.compose-cache") {NOENT}',
)

ALLOWED = (
    # What the system libraries, the display and the sound output do.
    'execve("/s/build/vellmora", ["/s/build/vellmora"], 0x7ffd /* 40 vars */) = 0',
    f'openat({CWD}, "/etc/ld.so.cache", O_RDONLY|O_CLOEXEC) = 3</etc/ld.so.cache>',
    f'openat({CWD}, "/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", O_RDONLY|O_CLOEXEC) = 3</usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0.2600.5>',
    f'openat({CWD}, "/lib/x86_64-linux-gnu/../lib/tls/x86_64/libedit.so.2", O_RDONLY|O_CLOEXEC) {NOENT}',
    f'newfstatat({CWD}, "/usr/lib/x86_64-linux-gnu/glibc-hwcaps/x86-64-v3", 0x7ffc, 0) {NOENT}',
    'newfstatat(5</usr/lib/x86_64-linux-gnu/libX11.so.6.4.0>, "", {st_mode=S_IFREG|0644, st_size=1322512, ...}, AT_EMPTY_PATH) = 0',
    f'openat({CWD}, "/usr/share/X11/locale/locale.alias", O_RDONLY) = 5</usr/share/X11/locale/locale.alias>',
    f'access("/s/home/.Xauthority", R_OK) {NOENT}',
    f'openat({CWD}, "/s/home/.Xdefaults-myhost", O_RDONLY) {NOENT}',
    f'openat({CWD}, "/s/home/.icons/default/index.theme", O_RDONLY) {NOENT}',
    # Xlib's compose cache, as an ordinary user: the folder looked up, its file read or made.
    f'newfstatat({CWD}, "/s/home/.compose-cache/", 0x7ffff3b8d200, 0) {NOENT}',
    f'openat({CWD}, "/s/home/.compose-cache/l4_030_313cb605_00280cc0", O_RDONLY) {NOENT}',
    f'openat({CWD}, "/s/home/.compose-cache/l4_030_313cb605_00280cc0", O_WRONLY|O_CREAT|O_EXCL, 0600) = 5</s/home/.compose-cache/l4_030_313cb605_00280cc0>',
    'write(5</s/home/.compose-cache/l4_030_313cb605_00280cc0>, "XimC\\4\\0\\0\\0"..., 4096) = 4096',
    f'newfstatat({CWD}, "/var/cache/libx11/compose/", 0x7ffc07d8dd30, 0) {NOENT}',
    f'openat({CWD}, "/usr/share/drirc.d/00-mesa-defaults.conf", O_RDONLY) = 5</usr/share/drirc.d/00-mesa-defaults.conf>',
    'readlink("/proc/self/exe", "/s/build/vellmora", 1023) = 17',
    'open("/proc/self/maps", O_RDONLY) = 4</proc/1060/maps>',
    'readlink("/s/build", 0x7ffc, 1023) = -1 EINVAL (Invalid argument)',
    f'openat({CWD}, "/s/sound.raw", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 5</s/sound.raw>',
    'write(5</s/sound.raw>, "\\0\\0\\0\\0"..., 4096) = 4096',
    'mkdir("/s/cache/mesa_shader_cache/0a", 0755) = 0',
    f'openat({CWD}, "/s/cache/mesa_shader_cache/0a/52.tmp", O_WRONLY|O_CREAT|O_CLOEXEC, 0644) = 6</s/cache/mesa_shader_cache/0a/52.tmp>',
    'rename("/s/cache/mesa_shader_cache/0a/52.tmp", "/s/cache/mesa_shader_cache/0a/52") = 0',
    'writev(3<UNIX-STREAM:[178124->172876]>, [{iov_base="+\\0\\1\\0", iov_len=4}], 1) = 4',
    'write(2<pipe:[190570]>, "CRITICAL: You are using the SDL disk i/o audio driver!\\n", 55) = 55',
    'write(7</dev/null<char 1:3>>, "x", 1) = 1',
    'write(4<anon_inode:[eventfd]>, "\\1\\0\\0\\0\\0\\0\\0\\0", 8) = 8',
    "12345 <... openat resumed>) = 5</etc/ld.so.cache>",
    "--- SIGCHLD {si_signo=SIGCHLD, si_code=CLD_EXITED, si_pid=42, si_status=0} ---",
    "12345 +++ exited with 0 +++",
)


class FileAudit(unittest.TestCase):
    def test_caught(self):
        for line in CAUGHT:
            with self.subTest(line=line):
                self.assertEqual(len(file_audit.audit([line], PLACES)), 1, "not caught")

    def test_allowed(self):
        for line in ALLOWED:
            with self.subTest(line=line):
                self.assertEqual(file_audit.audit([line], PLACES), [])

    def test_whole_trace(self):
        """A whole trace is judged line by line: one bad access among good ones is enough, and it
        alone is named."""
        trace = [
            f'openat({CWD}, "/etc/ld.so.cache", O_RDONLY|O_CLOEXEC) = 3</etc/ld.so.cache>\n',
            f'openat({CWD}, "TRIP.CHR", O_RDONLY) {NOENT}\n',
            'write(5</s/sound.raw>, "\\0", 1) = 1\n',
        ]
        self.assertEqual(file_audit.audit(trace, PLACES), [("opens", trace[1].strip())])

    def test_escaped_names(self):
        """strace writes the bytes of a name that are not printable ASCII as escapes: a build or a
        home folder named in UTF-8 is still the session's own."""
        places = file_audit.Places(
            *(f"/s/zoë/{name}" for name in ("vellmora", "cwd", "home", "cache", "sound.raw"))
        )
        zoe = "/s/zo\\303\\253"
        allowed = (
            f'execve("{zoe}/vellmora", ["{zoe}/vellmora"], 0x7ffd /* 40 vars */) = 0',
            f'openat(AT_FDCWD<{zoe}/cwd>, "{zoe}/sound.raw", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 5<{zoe}/sound.raw>',
            f'write(5<{zoe}/sound.raw>, "\\0", 1) = 1',
            f'access("{zoe}/home/.Xauthority", R_OK) {NOENT}',
        )
        for line in allowed:
            with self.subTest(line=line):
                self.assertEqual(file_audit.audit([line], places), [])
        caught = f'openat(AT_FDCWD<{zoe}/cwd>, "TRIP.CHR", O_RDONLY) {NOENT}'
        self.assertEqual(file_audit.audit([caught], places), [("opens", caught)])


if __name__ == "__main__":
    unittest.main()
