#!/bin/sh
# The .deb of make package (left by install_test.sh) as Debian's lintian judges it, with
# every tag it has: no error and no warning; its notes (I:) and pedantic remarks (P:) are
# shown. Skipped (status 77) where lintian is not installed.
#   lintian_test.sh DEB
set -u
deb=$1
if ! command -v lintian >/dev/null 2>&1; then
    echo "skipped: lintian is not installed (make test installs it when run as root)"
    exit 77
fi
[ -f "$deb" ] || { echo "FAIL: no package at $deb"; exit 1; }
# as root lintian says it would rather not be; that line is no finding
said=$(lintian --pedantic --display-info --display-experimental "$deb" 2>&1 |
       grep -v '^running with root privileges is not recommended!$')
[ -z "$said" ] || printf '%s\n' "$said"
if printf '%s\n' "$said" | grep -qE '^[EW]: '; then
    echo "FAIL: lintian finds errors or warnings in the package"
    exit 1
fi
echo "PASS: lintian $(lintian --version | sed 's/^Lintian v//') finds no error or warning"
