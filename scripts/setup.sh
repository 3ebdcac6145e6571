# Sourced by run.sh and test.sh: the Debian packages each needs, and the function that installs those missing.
# Sets no shell options: each script that sources it sets its own.

# What building and playing need (a build with BUILD_TESTING=OFF): ./run.sh installs these.
THUMPALOO_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  libwayland-dev wayland-protocols
  libpulse-dev libxcb1-dev
  # Qt's platform plugins (xcb, and offscreen for painting the assets at build time) and Wayland's.
  qt6-qpa-plugins qt6-wayland
  # The windows' Korean and Latin faces.
  fonts-nanum fonts-liberation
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
  # The fuzz seeds: JPEGs of every colour model and scan order, written by libjpeg.
  libjpeg-dev
  # The packaging checks: the desktop entry, the metainfo, the manual pages and the .deb; hardening-check from
  # devscripts reads the hardening of its executable.
  desktop-file-utils appstream lintian man-db devscripts
)

# thumpaloo_install_packages PACKAGE...: installs those not installed yet, through sudo when not root.
thumpaloo_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "error: need root or sudo to install ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
