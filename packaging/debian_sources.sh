# Sourced by the scripts that make a fresh Debian root with mmdebstrap (clean_root_test.sh,
# tests/newcomer/fresh_root.py): Debian's archive as this machine's apt has it, so that the root
# comes from the same archive (a local mirror, a proxy, a snapshot) as the machine's own
# packages, and no archive is named here.
#
#   VELLMORA_MIRROR    Debian's archive to use instead of the machine's (a URI)
#   VELLMORA_SECURITY  its security archive, likewise
# shellcheck shell=bash disable=SC2034  # the arrays are for the sourcing script

# Sets debian_sources to the apt lines of suite $1 (main, its updates and its security updates),
# one word each, for mmdebstrap's MIRROR arguments, and debian_includes to the packages the root
# needs to reach them (ca-certificates for https). Returns 1, saying why on standard error,
# when the machine's apt knows no Debian archive.
find_debian_sources() {
  local suite=$1 mirror=${VELLMORA_MIRROR:-} security=${VELLMORA_SECURITY:-}
  local origin label uri
  # The archives apt has read a Release file of (`apt-get update`), with that file's Origin and
  # Label: Debian's own, not a third party's, nor backports or the debug symbols.
  # shellcheck disable=SC2016  # apt's own $(FIELD)s
  while IFS='|' read -r origin label uri; do
    [ "$origin" = Debian ] || continue
    case $label in
      Debian) [ -n "$mirror" ] || mirror=$uri ;;
      Debian-Security) [ -n "$security" ] || security=$uri ;;
    esac
  done < <(apt-get indextargets --format '$(ORIGIN)|$(LABEL)|$(REPO_URI)' 'Target-Of: deb' \
    2>/dev/null | sort -u)
  if [ -z "$mirror" ] || [ -z "$security" ]; then
    echo "find_debian_sources: this machine's apt knows no Debian ${mirror:+security }archive" \
      "(apt-get update reads them); set VELLMORA_MIRROR and VELLMORA_SECURITY" >&2
    return 1
  fi
  debian_sources=(
    "deb $mirror $suite main"
    "deb $mirror $suite-updates main"
    "deb $security $suite-security main"
  )
  debian_includes=()
  case "$mirror $security" in *https://*) debian_includes=(ca-certificates) ;; esac
}
