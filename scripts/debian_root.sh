#!/usr/bin/env bash
# Runs the suite on another Debian release, Debian 13 (trixie) unless told otherwise, from any Debian
# machine: builds a minimal root of that release from the machine's own apt mirror, copies the work
# tree in, and runs ./test.sh there (setup.sh installs the packages inside). The root is made anew and
# removed at the end unless --root names one to keep.
#
#   scripts/debian_root.sh                      # ./test.sh on Debian 13, in a fresh root
#   scripts/debian_root.sh --release bookworm   # the same on Debian 12
#   scripts/debian_root.sh --release forky      # the same on Debian testing (or sid: unstable)
#   scripts/debian_root.sh --root DIR           # keep the root in DIR; a later run reuses it
#   scripts/debian_root.sh ... -- ./test.sh plain  # the suite in build/ alone
#   scripts/debian_root.sh ... -- CMD           # CMD instead of ./test.sh, in the copied tree
#   scripts/debian_root.sh --no-net ... -- CMD  # CMD without the network, as the suite runs
#
# The suite runs without a network (its packages are installed first), so its servers are its own;
# CMD runs on the machine's network, as it may install packages, unless --no-net.
# A testing or unstable root takes Release files past their Valid-Until date, as a mirror that holds a
# snapshot of those suites serves them; a stable release's must be valid.
# Needs root (it asks sudo otherwise); installs mmdebstrap when missing.
set -euo pipefail
# The whole script is read before it runs, so that editing it during a run changes nothing of that run.
{
THUMPALOO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

release=trixie
keep_root=
no_net=
command=(./test.sh)
while (($#)); do
  case $1 in
    --release) release=${2:?--release needs a suite name}; shift 2 ;;
    --root) keep_root=${2:?--root needs a directory}; shift 2 ;;
    --no-net) no_net=yes; shift ;;
    --) shift; (($#)) && command=("$@"); break ;;
    -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "debian_root.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

[[ $release =~ ^[a-z]+$ ]] || { echo "debian_root.sh: '$release' is not a release's code name (trixie, bookworm, forky, sid)" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "debian_root.sh: needs root or sudo (mmdebstrap, mounts)" >&2; exit 1; }
  exec sudo --preserve-env=CI,THUMPALOO_WERROR "${BASH_SOURCE[0]}" --release "$release" ${keep_root:+--root "$keep_root"} ${no_net:+--no-net} -- "${command[@]}"
fi

source "$THUMPALOO_ROOT/scripts/setup.sh"
# The archive keyring verifies the new release's signatures; an old one lacks its keys.
thumpaloo_install_packages mmdebstrap debian-archive-keyring gpgv

# apt_entries: prints "URI SUITE COMPONENTS..." for every enabled deb entry of the machine's sources.
apt_entries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas, separated by blank lines; comment lines dropped.
    awk '
      function flush(   n, i, u, s, ts) {
        if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
          n = split(uris, u, " "); ns = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= ns; j++) print u[i], s[j], comps
        }
        types = uris = suites = comps = ""; enabled = "yes"
      }
      BEGIN { enabled = "yes" }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
        k = tolower(key)
        if (k == "types") types = $0; else if (k == "uris") uris = $0
        else if (k == "suites") suites = $0; else if (k == "components") comps = $0
        else if (k == "enabled") enabled = $0
      }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # One-line entries: deb [options] URI SUITE COMPONENTS...
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" && NF >= 3 { $1 = ""; sub(/^ +/, ""); print }'
  done
}

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { echo "debian_root.sh: /etc/os-release names no codename; is this Debian?" >&2; exit 1; }
entries=$(apt_entries)
main_uri=$(awk -v s="$codename" '$2 == s { print $1; exit }' <<<"$entries")
security_uri=$(awk -v s="$codename-security" '$2 == s { print $1; exit }' <<<"$entries")
components=$(awk -v s="$codename" '$2 == s { $1 = $2 = ""; sub(/^ +/, ""); print; exit }' <<<"$entries")
[ -n "$main_uri" ] || { echo "debian_root.sh: no apt source for $codename in /etc/apt; cannot tell the mirror" >&2; exit 1; }

# release_suite: prints the archive's own name for the release (stable, oldstable, testing, unstable),
# read from its InRelease once the archive keyring has verified it; nothing when it cannot be read.
release_suite() {
  local scratch status=0
  scratch=$(mktemp -d)
  if /usr/lib/apt/apt-helper -qq download-file "$main_uri/dists/$release/InRelease" "$scratch/InRelease" >/dev/null 2>&1 &&
    gpgv --keyring /usr/share/keyrings/debian-archive-keyring.gpg --output "$scratch/Release" "$scratch/InRelease" 2>/dev/null; then
    awk -F': *' '$1 == "Suite" { print $2; exit }' "$scratch/Release"
  else
    status=1
  fi
  rm -rf "$scratch"
  return "$status"
}
suite=$(release_suite) || suite=
# A mirror that holds a snapshot of testing or unstable keeps serving Release files past the week they
# are valid for; those suites move on anyway, so only for them is an old Release file taken. A stable
# release's date check stays: a stale one there may be a replay that hides security updates.
options=
case $suite in
  testing | unstable | experimental) options='[check-valid-until=no] ' ;;
esac
mirrors=("deb $options$main_uri $release ${components:-main}")
if [ "$suite" = unstable ] || [ "$suite" = experimental ]; then
  : # unstable has neither an updates nor a security suite
else
  mirrors+=("deb $options$main_uri $release-updates ${components:-main}")
  if [ -n "$security_uri" ]; then
    mirrors+=("deb $options$security_uri $release-security ${components:-main}")
  else
    echo "debian_root.sh: no $codename-security source on this machine; the root goes without security updates" >&2
  fi
fi

# phase NAME START: prints how long a phase took, for comparing releases and machines.
phase() { echo "debian_root.sh: $release: $1 took $(($(date +%s) - $2)) s"; }

if [ -n "$keep_root" ]; then
  mkdir -p "$keep_root"
  root=$(cd "$keep_root" && pwd)
else
  root=$(mktemp -d /var/tmp/thumpaloo-$release.XXXXXX)
fi
ns_pid=
cleanup() {
  # Ending the namespace's first process ends every process in it and drops its mounts.
  [ -n "$ns_pid" ] && kill -KILL "$ns_pid" 2>/dev/null && wait "$ns_pid" 2>/dev/null
  # Never follow a mount that somehow outlived the namespace into the machine's own files.
  [ -z "$keep_root" ] && rm -rf --one-file-system "$root"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ ! -x "$root/usr/bin/apt-get" ]; then
  start=$(date +%s)
  [ -z "$(ls -A "$root")" ] || { echo "debian_root.sh: $root is neither empty nor a root" >&2; exit 1; }
  rmdir "$root"
  mmdebstrap --variant=minbase --mode=root "$release" "$root" "${mirrors[@]}"
  phase root "$start"
fi

# The work tree as it is, changes included, without the build trees of this machine. A kept root keeps
# its own build trees, so that a second run builds only what changed.
mkdir -p "$root/src/thumpaloo"
find "$root/src/thumpaloo" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf --one-file-system {} +
tar -C "$THUMPALOO_ROOT" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$root/src/thumpaloo" -xf -

# Inside: a mount and PID namespace of its own, so that whatever way the run ends, the kernel ends every
# process it left and drops every mount with it.
inside=$(cat <<'EOF'
set -euo pipefail
root=$1; shift
mount --make-rprivate /
# Without a network of its own the root shares the machine's abstract sockets, where X servers listen:
# a test's display could then be another run's.
if [ -z "${THUMPALOO_ROOT_NET:-}" ] && command -v ip >/dev/null; then ip link set lo up; fi
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
for node in null zero full random urandom tty; do
  touch "$root/dev/$node"
  mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
mount -t tmpfs -o mode=755,nosuid,nodev run "$root/run"
mkdir -p "$root/run/lock"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
  THUMPALOO_WERROR="${THUMPALOO_WERROR:-}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  bash -c 'cd /src/thumpaloo && "$@"' bash "$@"
EOF
)
# in_root [--net] CMD...: CMD in the root; with --net on the machine's network, else on a loopback of its own.
in_root() {
  local net=(--net) shared=
  if [ "$1" = --net ]; then net=(); shared=yes; shift; fi
  THUMPALOO_ROOT_NET=$shared unshare --mount --pid "${net[@]}" --fork --kill-child bash -c "$inside" bash "$root" "$@" &
  ns_pid=$!
  local status=0
  wait "$ns_pid" || status=$?
  ns_pid=
  return "$status"
}

# The suite's packages first, timed on their own; another command finds the root as mmdebstrap left it.
run_suite=
[ "${command[0]}" = ./test.sh ] && run_suite=yes
if [ -n "$run_suite" ]; then
  start=$(date +%s)
  in_root --net bash -c 'source scripts/setup.sh && thumpaloo_install_packages "${THUMPALOO_PACKAGES[@]}" "${THUMPALOO_TEST_PACKAGES[@]}"'
  phase packages "$start"
fi

# The suite needs no network once its packages are in; another command may install some.
start=$(date +%s)
status=0
if [ -n "$run_suite" ] || [ -n "$no_net" ]; then
  in_root "${command[@]}" || status=$?
else
  in_root --net "${command[@]}" || status=$?
fi
phase "${command[0]##*/}" "$start"
exit "$status"
}
