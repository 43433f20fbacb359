#!/usr/bin/env bash
# Reads a trace of the program's file accesses, as written by
#   strace -f -qq -yy -e trace=%file,write,writev,pwrite64,pwritev,pwritev2 -o LOG PROGRAM
# and prints every access that is not the system libraries' or the display's and sound
# output's own business: a path the program looked for itself (a font, a driver, a settings
# file), anything written or changed on disk but the sound recording it was asked for, and any
# write to a file rather than to the X socket, a pipe or a terminal. Failed attempts count as
# much as successful ones: looking for ./TRIP.CHR is the fault, whether it is there or not.
#
# Usage: file_audit.sh --program FILE --cwd DIR --home DIR --cache DIR --audio FILE LOG
#   --program  the program traced (it may run itself and resolve its own path)
#   --cwd      the empty folder it was started in
#   --home     its HOME, an empty folder
#   --cache    its XDG_CACHE_HOME, an empty folder
#   --audio    the file SDL's disk output was told to write (SDL_DISKAUDIOFILE)
# Exit status 0 when every access is allowed, 1 otherwise, 2 for bad usage.

set -u

usage() {
  echo "usage: file_audit.sh --program FILE --cwd DIR --home DIR --cache DIR --audio FILE LOG" >&2
  exit 2
}
program='' cwd='' home='' cache='' audio='' log=''
while [ $# -gt 0 ]; do
  case $1 in
    --program | --cwd | --home | --cache | --audio)
      [ $# -ge 2 ] || usage
      printf -v "${1#--}" '%s' "$2"
      shift 2
      ;;
    -*) usage ;;
    *)
      log=$1
      shift
      ;;
  esac
done
for given in "$program" "$cwd" "$home" "$cache" "$audio" "$log"; do
  [ -n "$given" ] || usage
done
[ -r "$log" ] || {
  echo "file_audit.sh: cannot read $log" >&2
  exit 2
}

# Sets variable $1 to the absolute form of path $2 (relative to folder $3), with ".", ".." and
# doubled slashes taken out as written, without looking at the disk.
normalize() {
  local -n _into=$1
  local _path=$2 _seg
  [[ $_path == /* ]] || _path=$3/$_path
  local -a _parts=() _out=()
  IFS=/ read -ra _parts <<<"$_path"
  for _seg in "${_parts[@]}"; do
    case $_seg in
      '' | .) ;;
      ..) ((${#_out[@]})) && unset '_out[${#_out[@]}-1]' ;;
      *) _out+=("$_seg") ;;
    esac
  done
  if ((${#_out[@]})); then printf -v _into '/%s' "${_out[@]}"; else _into=/; fi
}

for name in program cwd home cache audio; do normalize "$name" "${!name}" /; done
shader_cache=$cache/mesa_shader_cache

# Whether path $1 may be read, looked up or listed.
readable() {
  local p=$1
  case $p in
    # The dynamic loader: its cache and preload list, the library folders and every shared
    # object in them (their hwcaps/tls/platform search paths, modules that libraries load
    # later: Mesa's DRI driver, iconv's gconv modules, PulseAudio's common library).
    /etc/ld.so.cache | /etc/ld.so.preload | /lib | /usr/lib | /lib64 | /lib/x86_64-linux-gnu | \
      /usr/lib/x86_64-linux-gnu | /lib/*.so | /lib/*.so.* | /usr/lib/*.so | /usr/lib/*.so.* | \
      /lib64/*.so | /lib64/*.so.*)
      return 0
      ;;
    # iconv's module list (Xlib converts its locale's text with it); the C library's locales.
    /usr/lib/x86_64-linux-gnu/gconv/gconv-modules | /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache | \
      /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.d | /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.d/* | \
      /usr/lib/locale/* | /usr/share/locale/locale.alias | /etc/locale.alias)
      return 0
      ;;
    # How many processors there are (the C library, LLVM, SDL).
    /sys/devices/system/cpu/online | /sys/devices/system/cpu/possible)
      return 0
      ;;
    # The process's own entries in /proc, no files on a disk: the sanitizer runtime of a
    # sanitizer build reads its memory map, command line and environment there.
    /proc/self/* | /proc/thread-self/*)
      return 0
      ;;
    # Xlib: the X authority file, the user's resources and compose files, the locale database,
    # the keysym names and the system's compose cache.
    "$home"/.Xauthority | "$home"/.Xdefaults | "$home"/.Xdefaults-* | "$home"/.XCompose | \
      /usr/share/X11/locale/* | /usr/share/X11/XKeysymDB | /var/cache/libx11/compose | \
      /var/cache/libx11/compose/*)
      return 0
      ;;
    # Xlib's per-user compose cache, looked for when the program does not run as root (as root
    # only the system's is): the folder, and in it the one cache file for the locale's compose
    # file (see compose_cache).
    "$home"/.compose-cache)
      return 0
      ;;
    # libXcursor looking for the pointer's cursor theme.
    "$home"/.icons/* | /usr/share/icons/* | /usr/share/pixmaps/*)
      return 0
      ;;
    # Mesa, should SDL fall back to its OpenGL renderer: its driver options, and its shader
    # cache (see writable).
    /etc/drirc | "$home"/.drirc | /usr/share/drirc.d | /usr/share/drirc.d/* | "$cache" | \
      "$shader_cache" | "$shader_cache"/*)
      return 0
      ;;
    # SDL asking whether it runs under Windows' Linux subsystem (it looks, finds nothing).
    /proc/sys/fs/binfmt_misc/WSLInterop | /run/WSL)
      return 0
      ;;
    # The user database, where a library asks for the user's home folder.
    /etc/nsswitch.conf | /etc/passwd)
      return 0
      ;;
    # The sound recording asked for.
    "$audio")
      return 0
      ;;
  esac
  compose_cache "$p" && return 0
  # The loader's search paths under the library folders: .../tls, .../x86_64, the hwcaps
  # subfolders, and "lib" from a run path of $ORIGIN/../lib.
  [[ $p =~ ^(/usr)?/lib(64)?(/[^/]+)*/(glibc-hwcaps/x86-64-v[0-9]+|glibc-hwcaps|tls|x86_64|haswell|avx512_1|lib)$ ]] &&
    return 0
  return 1
}

# Whether path $1 is a file of Xlib's per-user compose cache: in ~/.compose-cache, named for the
# byte order, the cache's version, the size of its tree nodes and two hashes of the compose
# file's name (l4_030_313cb605_00280cc0). Xlib opens it to read it and, when it is not there,
# creates it (O_EXCL) and writes it; it never makes the folder, which a user makes to have a
# cache, so in the test's empty home only the folder is looked up.
compose_cache() {
  [[ $1 == "$home"/.compose-cache/* ]] &&
    [[ ${1#"$home"/.compose-cache/} =~ ^[lb][0-9]+_[0-9a-f]{3}_[0-9a-f]{8}_[0-9a-f]{8}$ ]]
}

# Whether path $1 may be created, written, renamed or removed: the sound recording, Mesa's
# shader cache (it keeps compiled shaders for every OpenGL program of the user; here it is
# pointed into the test's own folder), and a file of Xlib's compose cache in a folder already
# there (compose_cache).
writable() {
  case $1 in
    "$audio" | "$cache" | "$shader_cache" | "$shader_cache"/*) return 0 ;;
  esac
  compose_cache "$1"
}

# Whether the program may resolve path $1 through readlink: the process's own entries in /proc
# and the folders on the way to the program (realpath of /proc/self/exe, done by SDL and Mesa).
resolvable() {
  local p=$1
  case $p in
    /proc | /proc/self | /proc/self/exe | /proc/thread-self) return 0 ;;
  esac
  [[ $p =~ ^/proc/[0-9]+(/exe)?$ ]] && return 0
  [ "$p" = "$program" ] && return 0
  [[ $program == "$p"/* ]] && return 0
  return 1
}

problems=0
report() {
  echo "not allowed ($1): $2"
  problems=$((problems + 1))
}

# The calls that change what is on the disk, whatever their flags.
changing=" creat mkdir mkdirat rmdir unlink unlinkat rename renameat renameat2 link linkat symlink "
changing+=" symlinkat chmod fchmodat chown lchown fchownat truncate utime utimes futimesat "
changing+=" utimensat mknod mknodat setxattr lsetxattr removexattr lremovexattr "
writes=" write writev pwrite64 pwritev pwritev2 "

string_re='"(([^"\\]|\\.)*)"'
target='' path='' second=''  # set by normalize
while IFS= read -r line || [ -n "$line" ]; do
  line=${line#"${line%%[![:space:]]*}"}
  # strace -f puts the thread's id in front.
  [[ $line =~ ^[0-9]+[[:space:]]+(.*)$ ]] && line=${BASH_REMATCH[1]}
  case $line in
    '' | '<... '* | '--- '* | '+++ '*) continue ;;
  esac
  [[ $line =~ ^([a-z0-9_]+)\((.*)$ ]] || continue
  call=${BASH_REMATCH[1]}
  args=${BASH_REMATCH[2]}

  # Writes: to what the descriptor is, as strace -yy names it.
  if [[ $writes == *" $call "* ]]; then
    if [[ $args =~ ^[0-9]+\<(pipe|socket|UNIX-STREAM|UNIX-DGRAM|UNIX-SEQPACKET|anon_inode): ]]; then
      continue
    fi
    if [[ $args =~ ^[0-9]+\<(/[^<>]*)(\<char\ [0-9]+:[0-9]+\>)?\> ]]; then
      normalize target "${BASH_REMATCH[1]}" /
      case $target in
        /dev/null | /dev/tty | /dev/pts/*) continue ;;
      esac
      writable "$target" || report "$call to a file" "$line"
      continue
    fi
    report "$call to something unknown" "$line"
    continue
  fi

  # The folder a relative path starts from: the descriptor of an *at call, else the cwd.
  base=$cwd
  rest=$args
  if [[ $args =~ ^(AT_FDCWD|-?[0-9]+)\<([^<>]*)\>,\ (.*)$ ]]; then
    base=${BASH_REMATCH[2]}
    rest=${BASH_REMATCH[3]}
  elif [[ $args =~ ^(AT_FDCWD|-?[0-9]+),\ (.*)$ ]]; then
    rest=${BASH_REMATCH[2]}
  fi
  # The path: the first string argument. An empty one with AT_EMPTY_PATH (or none at all)
  # works on a descriptor already opened, and so already judged.
  [[ $rest =~ ^$string_re(.*)$ ]] || continue
  raw=${BASH_REMATCH[1]}
  after=${BASH_REMATCH[3]}
  [ -n "$raw" ] || continue
  normalize path "$raw" "$base"

  case $call in
    execve | execveat)
      [ "$path" = "$program" ] || report "runs another program" "$line"
      ;;
    readlink | readlinkat)
      resolvable "$path" || readable "$path" || report "resolves a link" "$line"
      ;;
    open | openat | openat2)
      if [[ $after =~ O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|O_TMPFILE ]]; then
        writable "$path" || report "opens for writing" "$line"
      else
        readable "$path" || report "opens" "$line"
      fi
      ;;
    *)
      if [[ $changing == *" $call "* ]]; then
        writable "$path" || report "changes the disk" "$line"
        # rename and link name a second path, which must be allowed too.
        if [[ $after =~ ^,\ ((AT_FDCWD|-?[0-9]+)(\<([^<>]*)\>)?,\ )?$string_re ]]; then
          normalize second "${BASH_REMATCH[5]}" "${BASH_REMATCH[4]:-$cwd}"
          writable "$second" || report "changes the disk" "$line"
        fi
      else
        # stat, access, statfs, getxattr and the rest: looking a path up.
        readable "$path" || report "looks up" "$line"
      fi
      ;;
  esac
done <"$log"

if ((problems)); then
  echo "file_audit.sh: $problems access(es) not allowed"
  exit 1
fi
exit 0
