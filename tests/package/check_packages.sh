#!/usr/bin/env bash
# The Debian packages that scripts/package makes, as a user meets them:
#
# - three packages, each with its part of the install tree and no file in
#   two of them; the -dev and tools packages depend on the runtime package
#   of their exact version, the runtime package on what dpkg-shlibdeps
#   found (libcurl, the C and C++ libraries) and it declares its shared
#   libraries, whose names carry the major version;
# - the libraries export only the library's own names and the platform
#   classes that the headers name: no test hook, no instantiation of the
#   standard library's templates;
# - unpacked together into a scratch root with dpkg-deb -x: the example
#   program examples/call, built there through the CMake package and
#   through pkg-config, calls the example server and prints every member
#   of the structs it returns; examples/processes, built through the CMake
#   package, lists the example server's processes; orvnet-call prints the
#   version and the library's messages from the catalogs; the manual page
#   renders;
# - lintian, where it is installed, reports no error and no warning about
#   the copyright file or the licence.
#
#   tests/package/check_packages.sh PACKAGE.deb...     (scripts/test runs it)
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$(pwd)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/orvnet-packages.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

version=$(sed -n 's/^project(OrvNet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
runtime=liborvnet$major

declare -A deb
for file in "$@"; do
  deb[$(dpkg-deb -f "$file" Package)]=$file
done
for package in "$runtime" liborvnet-dev orvnet-tools; do
  if [ -z "${deb[$package]:-}" ]; then
    echo "FAIL: no package $package among: $*" >&2
    exit 1
  fi
  [ "$(dpkg-deb -f "${deb[$package]}" Version)" = "$version" ] ||
    fail "$package has version $(dpkg-deb -f "${deb[$package]}" Version), not $version"
done
if [ $# -ne 3 ]; then
  fail "expected three packages, got $#"
fi

# --- dependencies ------------------------------------------------------------
depends() { dpkg-deb -f "${deb[$1]}" Depends; }
for package in liborvnet-dev orvnet-tools; do
  depends "$package" | grep -q "\b$runtime (= $version)" ||
    fail "$package does not depend on $runtime (= $version): $(depends "$package")"
done
for needed in libc6 libstdc++6 libcurl4; do
  depends "$runtime" | grep -q "\b$needed\b" ||
    fail "$runtime does not depend on $needed: $(depends "$runtime")"
done
depends orvnet-tools | grep -q '\blibc6\b' ||
  fail "orvnet-tools does not depend on libc6: $(depends orvnet-tools)"
for library in liborvnet liborvplatform liborvutility; do
  dpkg-deb -I "${deb[$runtime]}" shlibs 2>/dev/null | grep -q "^$library $major $runtime " ||
    fail "$runtime declares no shlibs entry for $library $major"
done

# --- contents ----------------------------------------------------------------
contents() { dpkg-deb -c "${deb[$1]}" | awk '{ print $6 }' | sed 's|^\./|/|'; }
has() {
  local package=$1 pattern=$2
  contents "$package" | grep -Eq "$pattern" || fail "$package holds nothing like $pattern"
}
lacks() {
  local package=$1 pattern=$2
  ! contents "$package" | grep -Eq "$pattern" || fail "$package holds $pattern"
}
lib='/usr/lib/([a-z0-9_]+-linux-gnu[a-z0-9_]*/)?'
has "$runtime" "^${lib}liborvnet\.so\.$major$"
has "$runtime" "^${lib}liborvnet\.so\.$version$"
has "$runtime" "^${lib}OrvCommonResources/en/OrvCommonResources\.cat$"
has "$runtime" "^${lib}OrvCommonResources/de/OrvCommonResources\.cat$"
lacks "$runtime" "^${lib}liborvnet\.so$"
lacks "$runtime" "^/usr/include/"
has liborvnet-dev "^${lib}liborvnet\.so$"
has liborvnet-dev "^/usr/include/orvnet/OrvNetVersion\.h$"
has liborvnet-dev "^/usr/include/orvnet/xmlrpc/XMLRPCClient\.h$"
has liborvnet-dev "^/usr/include/orvnet/xmlrpc/XMLRPCTyped\.h$"
has liborvnet-dev "^${lib}cmake/OrvNet/OrvNetConfig\.cmake$"
has liborvnet-dev "^${lib}pkgconfig/orvnet\.pc$"
has orvnet-tools '^/usr/bin/orvnet-call$'
has orvnet-tools '^/usr/share/man/man1/orvnet-call\.1\.gz$'
has orvnet-tools '^/usr/share/bash-completion/completions/orvnet-call$'
for package in "$runtime" liborvnet-dev orvnet-tools; do
  has "$package" "^/usr/share/doc/$package/copyright$"
  has "$package" "^/usr/share/doc/$package/changelog\.gz$"
done
# dpkg refuses to install two packages that hold the same file.
shared=$(for package in "$runtime" liborvnet-dev orvnet-tools; do
  dpkg-deb -c "${deb[$package]}" | grep -v '^d' | awk '{ print $6 }'
done | sort | uniq -d)
[ -z "$shared" ] || fail "files in more than one package: $shared"

# --- unpacked into a scratch root --------------------------------------------
root=$work/root
for package in "$runtime" liborvnet-dev orvnet-tools; do
  dpkg-deb -x "${deb[$package]}" "$root"
done
libdir=$(dirname "$(find "$root/usr/lib" -name "liborvnet.so.$major" | head -n 1)")
for library in liborvnet liborvplatform liborvutility; do
  soname=$(readelf -d "$libdir/$library.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "$library.so.$major" ] || fail "$library.so.$version has the SONAME '$soname'"
done

# The dynamic symbols, demangled: each begins with one of the exported
# namespaces or platform classes, or names one ("typeinfo for ...").
exported='(Orv_Net|orvan::|orvplatform::|GenericException|CObject|CException|CMemoryException|COleException|CWinApp|AfxThrow)'
for library in liborvnet liborvplatform liborvutility; do
  stray=$(nm -DC --defined-only "$libdir/$library.so.$version" | cut -d' ' -f3- |
    grep -Ev "^((typeinfo name|typeinfo|vtable|VTT) for |(non-)?virtual thunk to )?$exported" || true)
  [ -z "$stray" ] || fail "$library exports names not its own: $(head -n 5 <<<"$stray")"
  ! nm -DC --defined-only "$libdir/$library.so.$version" | grep -q '::testing::' ||
    fail "$library exports a test hook"
done

call=$root/usr/bin/orvnet-call
out=$(timeout 60 "$call" --version) || fail "orvnet-call --version failed"
[ "$out" = "orvnet-call $version (library $version)" ] || fail "orvnet-call --version: $out"

# The library finds its catalogs beside itself: a refused connection is told
# with the catalog's text of message 12811.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
text=$(sed -n 's/^12811 \(.*\)%1.*/\1/p' resources/OrvCommonResources.en.msg)
status=0
err=$(LC_ALL=C.UTF-8 timeout 60 "$call" "http://127.0.0.1:$closed_port/RPC2" add 1 2>&1 >/dev/null) ||
  status=$?
[ "$status" -eq 2 ] || fail "orvnet-call against a closed port: exit $status"
case $err in
  *"$text"*) ;;
  *) fail "orvnet-call printed '$err', not the catalog's '$text'" ;;
esac

# The example server, for the example program.
portfile=$work/port
python3 examples/server/xmlrpc_server.py >"$portfile" &
server_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$portfile")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the example server did not start" >&2; exit 1; }

check_call() {
  local label=$1 program=$2 out
  out=$(timeout 60 "$program" 127.0.0.1 "$port") || { fail "$label: the example failed: $out"; return; }
  for line in "add(2, 3) = 5" "  label: \"origin\"" "everything() = struct of 8" \
              "  base64: base64 SGVsbG8=" "  dateTime: 1998-07-17 14:08:55" "    y: -2" \
              "    - \"two\"" "fault 4: on purpose"; do
    grep -qxF "$line" <<<"$out" || fail "$label: the example did not print '$line': $out"
  done
  echo "$label: the example called the server"
}

# 1. find_package(OrvNet) from the unpacked root.
if cmake -S examples/call -B "$work/cmake-call" -DCMAKE_PREFIX_PATH="$root/usr" \
     >"$work/cmake.log" 2>&1 && cmake --build "$work/cmake-call" >>"$work/cmake.log" 2>&1; then
  check_call "find_package" "$work/cmake-call/call"
else
  fail "examples/call does not build through the CMake package: $(tail -n 30 "$work/cmake.log")"
fi

# The example that lists a supervisor-like server's processes.
if cmake -S examples/processes -B "$work/cmake-processes" -DCMAKE_PREFIX_PATH="$root/usr" \
     >"$work/processes.log" 2>&1 && cmake --build "$work/cmake-processes" >>"$work/processes.log" 2>&1; then
  out=$(timeout 60 "$work/cmake-processes/processes" "http://127.0.0.1:$port/RPC2") ||
    fail "examples/processes failed: $out"
  grep -qxF "web RUNNING pid 4711, uptime 1:02:03" <<<"$out" ||
    fail "examples/processes did not list the process web: $out"
else
  fail "examples/processes does not build through the CMake package: $(tail -n 30 "$work/processes.log")"
fi

# 2. pkg-config, as a hand-written build uses it.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion orvnet)" = "$version" ] ||
  fail "pkg-config knows orvnet $(pkg-config --modversion orvnet), not $version"
if c++ -std=c++17 examples/call/main.cpp -o "$work/pkgconfig-call" $(pkg-config --cflags --libs orvnet) \
     "-Wl,-rpath,$libdir" >"$work/pkgconfig.log" 2>&1; then
  check_call "pkg-config" "$work/pkgconfig-call"
else
  fail "examples/call does not build through pkg-config: $(cat "$work/pkgconfig.log")"
fi

# --- the manual page ------------------------------------------------------------
page=$root/usr/share/man/man1/orvnet-call.1.gz
if command -v man >/dev/null; then
  rendered=$(MANPAGER=cat MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l $page failed"
else
  rendered=$(zcat "$page" | groff -man -Tascii -P-c -P-b -P-u -P-o 2>&1) || fail "groff $page failed"
fi
grep -q 'orvnet-call - call an XML-RPC method' <<<"$rendered" ||
  fail "the installed manual page does not render: $(head -n 10 <<<"$rendered")"

# --- lintian -------------------------------------------------------------------
if command -v lintian >/dev/null; then
  # Lintian reads the packages only; it warns that it runs as root.
  if ! lintian --fail-on error "${deb[@]}" >"$work/lintian.log" 2>&1; then
    fail "lintian reports errors: $(grep -v 'root privileges' "$work/lintian.log")"
  fi
  licence_warnings=$(grep -Ei '^W: .*(copyright|licen[cs]e)' "$work/lintian.log" || true)
  [ -z "$licence_warnings" ] || fail "lintian warns about the licence: $licence_warnings"
  grep -E '^[EW]:' "$work/lintian.log" || true
else
  echo "lintian is not installed: the packages are not linted"
fi

if [ $failures -gt 0 ]; then
  echo "packages: $failures failures" >&2
  exit 1
fi
echo "packages: ${deb[*]} pass"
