# Sourced by run.sh and test.sh: installs the Debian packages that are missing, then configures and builds.
set -euo pipefail

THUMPALOO_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-qpa-plugins libgl-dev
  qt6-wayland libwayland-dev wayland-protocols weston
  libsdl2-dev libpulse-dev libxcb1-dev libxtst-dev libjpeg-dev
  pulseaudio pulseaudio-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-nanum fonts-liberation
  xvfb xauth xdotool x11-utils libx11-dev
  dbus-daemon at-spi2-core python3-pyatspi
  desktop-file-utils appstream lintian dpkg-dev file man-db
  libpipewire-0.3-dev  # build: PipeWire's headers, for its own sound output
  pipewire  # test: a private PipeWire daemon for the sound tests
  wireplumber  # test: links the sound tests' streams to PipeWire's null sink
  pipewire-pulse  # test: makes that null sink and records its monitor
)

thumpaloo_install_packages() {
  local missing=()
  local pkg
  for pkg in "${THUMPALOO_PACKAGES[@]}"; do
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

thumpaloo_build() {
  local dir=$1; shift
  cmake -S "$THUMPALOO_ROOT" -B "$dir" "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}
