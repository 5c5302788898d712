# Sourced by ./run and ./test: installs what the build and the tests need.
# As root it installs with apt-get; as another user it prints the line to run.
MERIVO_PACKAGES="cmake ninja-build g++ pkg-config libsqlite3-dev sqlite3 libeigen3-dev mdbtools-dev \
unixodbc-dev odbcinst libsqliteodbc odbc-postgresql postgresql libsodium-dev \
qt6-base-dev qt6-base-private-dev qt6-charts-dev libqt6opengl6-dev qtkeychain-qt6-dev qt6-translations-l10n locales xvfb xauth openbox x11-utils fonts-dejavu-core libreoffice-calc-nogui libreoffice-writer-nogui poppler-utils zlib1g-dev qt6-svg-dev clang-format libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev"

merivo_missing() {
    local missing="" p
    for p in $MERIVO_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    printf '%s' "$missing"
}

merivo_install() {
    local missing
    missing=$(merivo_missing)
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q && apt-get install -y -q --no-install-recommends $missing
    else
        echo "Missing packages. Run as root:" >&2
        echo "  apt-get update && apt-get install -y --no-install-recommends$missing" >&2
        return 1
    fi
}

merivo_build() {
    local dir="$1"; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
    cmake --build "$dir" -j "$(nproc)"
}
