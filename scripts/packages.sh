# Sourced by the scripts: installs the Debian packages that are missing, and only those.
# usage: tev_need_packages pkg...
tev_need_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and testing the project needs.
TEV_BUILD_PACKAGES=(cmake ninja-build g++ clang bison pkg-config libgtest-dev libgmock-dev
                    libclang-rt-14-dev)
TEV_TEST_PACKAGES=(tmux rpcsvc-proto libtirpc-dev curl python3 omniidl libomniorb4-dev omniorb)
# What the benchmark needs besides the build: the peers it is measured against.
TEV_BENCH_PACKAGES=(rpcsvc-proto libtirpc-dev libomniorb4-dev omniidl python3 util-linux)
