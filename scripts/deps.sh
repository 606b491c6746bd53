#!/bin/sh
# The one list of Debian 12 packages the project needs, and an installer that
# fetches only what is missing. Sourced or run by the demo and test commands.
#   scripts/deps.sh            build + test + demo packages
#   scripts/deps.sh --bench    also the peers the benchmarks compare against
#   scripts/deps.sh --fuzz     also clang and libFuzzer (scripts/fuzz.sh)
#   scripts/deps.sh --stress   also the CPU hog of scripts/stress-test.sh
set -eu

BUILD_PACKAGES="cmake g++ make pkg-config qt6-base-dev qt6-image-formats-plugins \
libcurl4-openssl-dev libssh2-1-dev libssl-dev libxml2-dev libxslt1-dev libplist-dev libgtest-dev \
libhunspell-dev hunspell-en-us libxcb1-dev"
TEST_PACKAGES="python3 python3-pyftpdlib python3-openssl python3-aiosmtpd openssh-server vsftpd openssl \
xvfb xauth fonts-dejavu-core libbenchmark-dev openbox dunst dbus-bin \
libacl1 libcap2 libidn2-0 libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23"
# Debian's proftpd for the lab, beside vsftpd: its package conflicts with
# vsftpd's (both are an "ftp-server"), so it is unpacked (dpkg -x) into a
# folder of its own and run from there, never installed as a service; the
# libraries it needs are among the test packages above.
PROFTPD_PACKAGES="proftpd-core proftpd-mod-crypto"
PROFTPD_ROOT=/opt/tessary-lumbrel-lab/proftpd
# cpack's Debian package (dpkg-shlibdeps) and its test (lintian's verdict)
PACKAGE_PACKAGES="dpkg-dev file gzip lintian"
BENCH_PACKAGES="libvips-tools curl openssh-client lftp rclone"
FUZZ_PACKAGES="clang libclang-rt-14-dev"
STRESS_PACKAGES="stress-ng"

wanted="$BUILD_PACKAGES $TEST_PACKAGES $PACKAGE_PACKAGES"
if [ "${1:-}" = "--bench" ]; then wanted="$wanted $BENCH_PACKAGES"; fi
if [ "${1:-}" = "--fuzz" ]; then wanted="$wanted $FUZZ_PACKAGES"; fi
if [ "${1:-}" = "--stress" ]; then wanted="$wanted $STRESS_PACKAGES"; fi

missing=""
for p in $wanted; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# proftpd, unpacked where the lab looks for it (lab/servers/proftpd.py).
unpack_proftpd() {
    [ -x "$PROFTPD_ROOT/usr/sbin/proftpd" ] && [ -e "$PROFTPD_ROOT/usr/lib/proftpd/mod_tls.so" ] && return 0
    echo "Unpacking: $PROFTPD_PACKAGES into $PROFTPD_ROOT"
    debs=$(mktemp -d)
    # apt fetches as its own user, into a folder it may write.
    $SUDO chown _apt "$debs" 2>/dev/null || true
    (cd "$debs" && { $SUDO apt-get download -qq $PROFTPD_PACKAGES \
        || { $SUDO apt-get update -qq && $SUDO apt-get download -qq $PROFTPD_PACKAGES; }; })
    $SUDO mkdir -p "$PROFTPD_ROOT"
    for deb in "$debs"/*.deb; do $SUDO dpkg -x "$deb" "$PROFTPD_ROOT"; done
    $SUDO rm -rf "$debs"
}

if [ -z "$missing" ]; then
    unpack_proftpd
    exit 0
fi

echo "Installing:$missing"
$SUDO apt-get update -qq
# Installing openssh-server and vsftpd must not start a system sshd or FTP
# service: the lab runs its own, on ports of its own. Where the machine has
# no policy of its own, one that refuses service starts stands for the
# install's time.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    trap '$SUDO rm -f "$policy"' EXIT
fi
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
unpack_proftpd
