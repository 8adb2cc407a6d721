#!/usr/bin/env bash
# cmake --install puts the binary and the manual page under the prefix, and the
# manual page renders without warnings.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/volcat"
test -f "$prefix/share/man/man1/volcat.1"
"$prefix/bin/volcat" --version | head -n 1 | grep -qx 'VOLCAT 1.0'
if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/volcat.1" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    printf 'man page warnings:\n%s\n' "$warnings" >&2
    exit 1
  fi
fi
echo "install ok"
