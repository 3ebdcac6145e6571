# Sourced by run.sh and test.sh: the Debian packages each needs, and the function that installs those missing.
# Sets no shell options: each script that sources it sets its own.

# What building and playing need (a build with BUILD_TESTING=OFF): ./run.sh installs these.
THUMPALOO_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  libwayland-dev wayland-protocols
  libpulse-dev libxcb1-dev
  # libjpeg, which decodes the JPEG pictures (and writes the fuzz seeds).
  libjpeg-dev
  # Qt's platform plugins (xcb, and offscreen for painting the assets at build time) and Wayland's.
  qt6-qpa-plugins qt6-wayland
  # The windows' Korean and Latin faces, and a sans-serif face for the menus: with Liberation alone,
  # fontconfig's sans-serif is Liberation Mono.
  fonts-nanum fonts-liberation fonts-dejavu-core
  # `cpack -G DEB` in the build tree: dpkg-shlibdeps, and `file` to find the programs it reads.
  dpkg-dev file
  # PipeWire's headers, for its own sound output; ALSA's, for the output where no sound server runs.
  libpipewire-0.3-dev libasound2-dev
)

# What the tests, the bench and the packaging checks need besides: ./test.sh installs these too.
THUMPALOO_TEST_PACKAGES=(
  # GoogleTest for the unit tests.
  libgtest-dev
  # SDL2's headers, for the output on its dummy and disk drivers that the tests and the bench play on.
  libsdl2-dev
  # The real program under a private X server, driven as a player would and read with xprop, xwininfo.
  xvfb xauth xdotool x11-utils
  # Xlib for the test that closes a window as a window manager would and for the bench's map watcher;
  # XTest for the bench's onset probe.
  libx11-dev libxtst-dev
  # The Wayland runs: weston's headless backend, and its X11 backend nested in Xvfb.
  weston
  # A private sound server with a null sink, whose monitor the sound tests record; ALSA's pulse plugin, which
  # gives the ALSA output's tests a device that plays in real time on that server.
  pulseaudio pulseaudio-utils libasound2-plugins
  # The same on PipeWire: its daemon, the session manager that links the streams to its null sink, and
  # pipewire-pulse, which makes that sink and records its monitor.
  pipewire wireplumber pipewire-pulse
  # What a screen reader hears: a private session bus and AT-SPI registry, read through pyatspi.
  dbus-daemon at-spi2-core python3-pyatspi
  # The reference decoders the loaders are compared with: djpeg, Pillow, libsndfile.
  libjpeg-turbo-progs python3-pil libsndfile1-dev
  # The packaging checks: the desktop entry, the metainfo, the manual pages and the .deb; hardening-check from
  # devscripts reads the hardening of its executable.
  desktop-file-utils appstream lintian man-db devscripts
)

# The desktops the windows are tried under: KWin's X11 window manager, on a private Xvfb, and its Wayland
# compositor on a virtual output, with its Xwayland.
THUMPALOO_TEST_PACKAGES+=(
  kwin-x11 kwin-wayland xwayland
)
# Plasma 6's platform theme for Qt 6, which the game leaves alone in a KDE session; Debian 12 has only
# Plasma 5's, for Qt 5. KWin 6 does not start without it and Breeze.
if ! grep -qsx 'VERSION_CODENAME=bookworm' /etc/os-release; then
  THUMPALOO_TEST_PACKAGES+=(plasma-integration breeze)
fi

# scripts/check_desktops.sh alone, not the game or the suite: GNOME Shell run headless with its Xwayland,
# GNOME's screenshot tool, dconf for its settings, and Python's GLib and image modules, which drive it
# through mutter's remote-desktop interface and read the screenshots.
THUMPALOO_DESKTOP_CHECK_PACKAGES=(
  gnome-shell xwayland gnome-screenshot dconf-service dconf-gsettings-backend dbus-daemon python3-gi python3-pil
  iproute2
)

# thumpaloo_install_packages PACKAGE...: installs those not installed yet, as root or through sudo; with all of
# them installed it needs no rights. Where it cannot get the rights it names them, gives the command for whoever
# has the rights, and exits non-zero.
thumpaloo_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  local sudo=() why=
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
    if ! command -v sudo >/dev/null; then
      why="this user is not root, and sudo is not installed"
    elif sudo -n true 2>/dev/null; then
      :
    elif ! { : </dev/tty; } 2>/dev/null; then
      why="sudo asks for a password, and there is no terminal to ask it on"
    else
      echo "${0##*/}: installing ${#missing[@]} Debian packages needs root rights: sudo asks for $(id -un)'s password."
      # sudo says why itself when it refuses: a wrong password, or a user it may not serve.
      sudo -v || why="sudo did not give $(id -un) the rights"
    fi
  fi
  if [ -n "$why" ]; then
    thumpaloo_cannot_install "$why" "${missing[@]}"
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# thumpaloo_cannot_install WHY PACKAGE...: the message for a user who cannot install PACKAGE..., on stderr.
thumpaloo_cannot_install() {
  local why=$1 line="   " pkg
  shift
  {
    echo
    echo "${0##*/}: $# Debian packages it needs are not installed, and it cannot install them: $why."
    echo "Someone with root rights on this machine can install them with this command, run as root:"
    echo
    echo "  apt-get update && apt-get install --no-install-recommends \\"
    for pkg in "$@"; do
      if [ $((${#line} + ${#pkg})) -gt 100 ]; then
        echo "$line \\"
        line="   "
      fi
      line+=" $pkg"
    done
    echo "$line"
    echo
    echo "Then run $0 again: once they are installed, it needs no rights."
  } >&2
}

# thumpaloo_utf8_characters: where the locale's characters are not UTF-8 (LANG unset, as in many containers),
# the build and the game get UTF-8 ones; Qt would switch to them itself, with a warning at every start of a Qt
# program (the asset generator, the tests' discovery, the game).
thumpaloo_utf8_characters() {
  [ "$(locale charmap 2>/dev/null)" = UTF-8 ] && return 0
  if [ -n "${LC_ALL:-}" ]; then export LC_ALL=C.UTF-8; else export LC_CTYPE=C.UTF-8; fi
}
