#!/usr/bin/env bash
# The file access checker (file_audit.sh) on one-line traces in strace's own form: what the
# program must never do is caught however it is written, and what the libraries do passes.
#
# Usage: file_audit_test.sh FILE_AUDIT
set -u

audit=${1:?usage: file_audit_test.sh FILE_AUDIT}
work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-file-audit.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The session's folders, as the real test lays them out.
options=(--program /s/build/vellmora --cwd /s/cwd --home /s/home --cache /s/cache
  --audio /s/sound.raw)
cwd='AT_FDCWD</s/cwd>'

# verdict | trace line
cases=(
  # The program's own files, looked for wherever: caught, found or not.
  "caught|openat($cwd, \"TRIP.CHR\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  "caught|openat($cwd, \"/s/home/.vellmorarc\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  "caught|openat(3</s/cwd>, \"EGAVGA.DRV\", O_RDONLY) = 4</s/cwd/EGAVGA.DRV>"
  "caught|open(\"./LITT.CHR\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  "caught|newfstatat($cwd, \"TRIP.CHR\", 0x7ffc8e0, 0) = -1 ENOENT (No such file or directory)"
  "caught|access(\"/etc/vellmora.conf\", R_OK) = -1 ENOENT (No such file or directory)"
  "caught|openat($cwd, \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\", O_RDONLY) = 5</usr/share/fonts/truetype/dejavu/DejaVuSans.ttf>"
  "caught|openat($cwd, \"/usr/lib/vellmora/TRIP.CHR\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  # A way round the library folders is still the current folder.
  "caught|openat($cwd, \"/usr/lib/x86_64-linux-gnu/../../../s/cwd/TRIP.CHR\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  # Split by another thread's call, the first half still counts.
  "caught|12345 openat($cwd, \"TRIP.CHR\", O_RDONLY <unfinished ...>"
  # Anything written or changed on disk but the recording and Mesa's cache.
  "caught|openat($cwd, \"settings.ini\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3</s/cwd/settings.ini>"
  "caught|openat($cwd, \"/s/home/.Xauthority\", O_RDWR|O_CREAT, 0600) = 3</s/home/.Xauthority>"
  "caught|openat($cwd, \"/s/sound.raw.old\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 5</s/sound.raw.old>"
  "caught|creat(\"/s/cwd/vellmora.log\", 0644) = 3</s/cwd/vellmora.log>"
  "caught|mkdir(\"/s/home/.vellmora\", 0755) = 0"
  "caught|unlink(\"/s/cwd/TRIP.CHR\") = 0"
  "caught|rename(\"/s/cache/mesa_shader_cache/ab/cd.tmp\", \"/s/cwd/cd\") = 0"
  "caught|renameat2($cwd, \"a.tmp\", $cwd, \"a\", RENAME_NOREPLACE) = 0"
  "caught|write(3</s/cwd/settings.ini>, \"volume=1\\n\", 9) = 9"
  "caught|write(1</s/cwd/out.txt>, \"hello\", 5) = 5"
  "caught|pwrite64(4</s/home/.vellmora/high.dat>, \"\\0\", 1, 0) = 1"
  # Another program run: nothing may come along with the program's session.
  "caught|execve(\"/bin/sh\", [\"sh\", \"-c\", \"beep\"], 0x7ffd /* 40 vars */) = 0"
  "caught|readlink(\"/s/cwd/link\", 0x7ffc, 1023) = -1 ENOENT (No such file or directory)"
  # Xlib's compose cache is its folder and its one file: making the folder, or anything else
  # kept in it, is not Xlib's.
  "caught|mkdir(\"/s/home/.compose-cache\", 0700) = 0"
  "caught|openat($cwd, \"/s/home/.compose-cache/settings.ini\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  "caught|openat($cwd, \"/s/home/.compose-cache/l4_030_313cb605_00280cc0/x\", O_WRONLY|O_CREAT|O_EXCL, 0600) = -1 ENOENT (No such file or directory)"
  "caught|unlink(\"/s/home/.compose-cache\") = -1 ENOENT (No such file or directory)"

  # What the system libraries, the display and the sound output do: allowed.
  "allowed|execve(\"/s/build/vellmora\", [\"/s/build/vellmora\"], 0x7ffd /* 40 vars */) = 0"
  "allowed|openat($cwd, \"/etc/ld.so.cache\", O_RDONLY|O_CLOEXEC) = 3</etc/ld.so.cache>"
  "allowed|openat($cwd, \"/lib/x86_64-linux-gnu/libSDL2-2.0.so.0\", O_RDONLY|O_CLOEXEC) = 3</usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0.2600.5>"
  "allowed|openat($cwd, \"/lib/x86_64-linux-gnu/../lib/tls/x86_64/libedit.so.2\", O_RDONLY|O_CLOEXEC) = -1 ENOENT (No such file or directory)"
  "allowed|newfstatat($cwd, \"/usr/lib/x86_64-linux-gnu/glibc-hwcaps/x86-64-v3\", 0x7ffc, 0) = -1 ENOENT (No such file or directory)"
  "allowed|newfstatat(5</usr/lib/x86_64-linux-gnu/libX11.so.6.4.0>, \"\", {st_mode=S_IFREG|0644, st_size=1322512, ...}, AT_EMPTY_PATH) = 0"
  "allowed|openat($cwd, \"/usr/share/X11/locale/locale.alias\", O_RDONLY) = 5</usr/share/X11/locale/locale.alias>"
  "allowed|access(\"/s/home/.Xauthority\", R_OK) = -1 ENOENT (No such file or directory)"
  "allowed|openat($cwd, \"/s/home/.Xdefaults-myhost\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  "allowed|openat($cwd, \"/s/home/.icons/default/index.theme\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  # Xlib's compose cache, as an ordinary user: the folder looked up, its file read or made.
  "allowed|newfstatat($cwd, \"/s/home/.compose-cache/\", 0x7ffff3b8d200, 0) = -1 ENOENT (No such file or directory)"
  "allowed|openat($cwd, \"/s/home/.compose-cache/l4_030_313cb605_00280cc0\", O_RDONLY) = -1 ENOENT (No such file or directory)"
  "allowed|openat($cwd, \"/s/home/.compose-cache/l4_030_313cb605_00280cc0\", O_WRONLY|O_CREAT|O_EXCL, 0600) = 5</s/home/.compose-cache/l4_030_313cb605_00280cc0>"
  "allowed|write(5</s/home/.compose-cache/l4_030_313cb605_00280cc0>, \"XimC\\4\\0\\0\\0\"..., 4096) = 4096"
  "allowed|newfstatat($cwd, \"/var/cache/libx11/compose/\", 0x7ffc07d8dd30, 0) = -1 ENOENT (No such file or directory)"
  "allowed|openat($cwd, \"/usr/share/drirc.d/00-mesa-defaults.conf\", O_RDONLY) = 5</usr/share/drirc.d/00-mesa-defaults.conf>"
  "allowed|readlink(\"/proc/self/exe\", \"/s/build/vellmora\", 1023) = 17"
  "allowed|open(\"/proc/self/maps\", O_RDONLY) = 4</proc/1060/maps>"
  "allowed|readlink(\"/s/build\", 0x7ffc, 1023) = -1 EINVAL (Invalid argument)"
  "allowed|openat($cwd, \"/s/sound.raw\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 5</s/sound.raw>"
  "allowed|write(5</s/sound.raw>, \"\\0\\0\\0\\0\"..., 4096) = 4096"
  "allowed|mkdir(\"/s/cache/mesa_shader_cache/0a\", 0755) = 0"
  "allowed|openat($cwd, \"/s/cache/mesa_shader_cache/0a/52.tmp\", O_WRONLY|O_CREAT|O_CLOEXEC, 0644) = 6</s/cache/mesa_shader_cache/0a/52.tmp>"
  "allowed|rename(\"/s/cache/mesa_shader_cache/0a/52.tmp\", \"/s/cache/mesa_shader_cache/0a/52\") = 0"
  "allowed|writev(3<UNIX-STREAM:[178124->172876]>, [{iov_base=\"+\\0\\1\\0\", iov_len=4}], 1) = 4"
  "allowed|write(2<pipe:[190570]>, \"CRITICAL: You are using the SDL disk i/o audio driver!\\n\", 55) = 55"
  "allowed|write(7</dev/null<char 1:3>>, \"x\", 1) = 1"
  "allowed|write(4<anon_inode:[eventfd]>, \"\\1\\0\\0\\0\\0\\0\\0\\0\", 8) = 8"
  "allowed|12345 <... openat resumed>) = 5</etc/ld.so.cache>"
  "allowed|--- SIGCHLD {si_signo=SIGCHLD, si_code=CLD_EXITED, si_pid=42, si_status=0} ---"
  "allowed|12345 +++ exited with 0 +++"
)

failures=0
n=0
for c in "${cases[@]}"; do
  want=${c%%|*}
  line=${c#*|}
  n=$((n + 1))
  printf '%s\n' "$line" >"$work/trace"
  bash "$audit" "${options[@]}" "$work/trace" >"$work/out" 2>&1
  rc=$?
  case $rc in
    0) got=allowed ;;
    1) got=caught ;;
    *) got="usage error $rc" ;;
  esac
  if [ "$got" != "$want" ]; then
    echo "FAIL: $want expected, $got: $line"
    sed 's/^/  /' "$work/out"
    failures=$((failures + 1))
  fi
done

# A whole trace is judged line by line: one bad access among good ones is enough.
printf '%s\n' "openat($cwd, \"/etc/ld.so.cache\", O_RDONLY|O_CLOEXEC) = 3</etc/ld.so.cache>" \
  "openat($cwd, \"TRIP.CHR\", O_RDONLY) = -1 ENOENT (No such file or directory)" \
  "write(5</s/sound.raw>, \"\\0\", 1) = 1" >"$work/trace"
if bash "$audit" "${options[@]}" "$work/trace" >"$work/out" 2>&1; then
  echo "FAIL: a trace with one bad access among good ones passed"
  failures=$((failures + 1))
elif [ "$(grep -c '^not allowed' "$work/out")" -ne 1 ]; then
  echo "FAIL: not exactly the one bad access reported:"
  cat "$work/out"
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "file_audit_test.sh: $failures of the cases failed"
  exit 1
fi
echo "file_audit_test.sh: all $n one-line traces judged as expected"
