#!/usr/bin/env bash
# Builds the Debian package (`make package`) and checks it as a user would meet it: lintian,
# the menu entries, the AppStream entry and the manual pages through their validators; then
# installs it with apt, runs every installed command-line program's --version, starts every
# menu entry's program under Xvfb, completes options in bash, reads a manual page with man,
# removes the package and checks that nothing of it is left.
#
# Runs as root (CI does) or through sudo. A Trelmo package installed beforehand is removed
# first, so that the check starts from a machine without it.
set -euo pipefail
cd "$(dirname "$0")/.."

PKG_BUILD=${PKG_BUILD:-build-pkg}
# How long a window program must stay up to count as started.
WINDOW_SECONDS=${WINDOW_SECONDS:-4}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
apt_get() {
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -y -qq "$@"
}

started=$SECONDS
phase() {
    echo "== $* ($((SECONDS - started)) s)"
}
fail() {
    echo "package-check: $*" >&2
    exit 1
}

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

phase "Tools"
bash scripts/install-deps.sh lintian desktop-file-utils appstream groff-base man-db \
    bash-completion xvfb xauth

phase "Package"
rm -f "$PKG_BUILD"/trelmo_*.deb
make --no-print-directory package PKG_BUILD="$PKG_BUILD"
debs=("$PKG_BUILD"/trelmo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "make package made no single trelmo_*.deb"
deb=$(realpath "${debs[0]}")
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
echo "$deb: version $version"

phase "lintian"
# initial-upload-closes-no-bugs: the package is not uploaded to Debian, so there is no
# "intent to package" bug for its first changelog entry to close.
lintian_status=0
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
    >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v "running with root privileges is not recommended" "$work/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings (above)"
echo "ok: lintian"

phase "Validators"
tree=$work/tree
dpkg-deb -x "$deb" "$tree"
desktops=("$tree"/usr/share/applications/*.desktop)
[ -f "${desktops[0]}" ] || fail "the package has no menu entry"
for d in "${desktops[@]}"; do
    desktop-file-validate "$d" || fail "$(basename "$d") does not validate"
    echo "ok: $(basename "$d")"
done
for m in "$tree"/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net "$m" || fail "$(basename "$m") does not validate"
done
pages=("$tree"/usr/share/man/man1/*.1.gz)
for p in "${pages[@]}"; do
    warnings=$(zcat "$p" | groff -man -ww -z 2>&1) || fail "groff fails on $(basename "$p")"
    [ -z "$warnings" ] || fail "groff warns on $(basename "$p"): $warnings"
    echo "ok: $(basename "$p")"
done
programs=()
for exe in "$tree"/usr/bin/*; do
    programs+=("$(basename "$exe")")
    [ -f "$tree/usr/share/man/man1/$(basename "$exe").1.gz" ] ||
        fail "$(basename "$exe") has no manual page"
done

phase "Install"
if dpkg-query -W -f='${Status}' trelmo 2>/dev/null | grep -q "install ok installed"; then
    echo "removing the Trelmo package installed before"
    apt_get purge trelmo
fi
apt_get install --no-install-recommends "$deb"
dpkg-query -W -f='${Status} ${Version}\n' trelmo | grep -q "install ok installed $version" ||
    fail "apt did not install trelmo $version"
dpkg -L trelmo >"$work/files"

phase "Command-line programs"
# trelmo itself has no command line; every other program answers --version without a display.
for p in "${programs[@]}"; do
    [ "$p" = trelmo ] && continue
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "/usr/bin/$p" --version) ||
        fail "$p --version failed"
    [ "$said" = "$p $upstream" ] || fail "$p --version says \"$said\", the package is $version"
    echo "ok: $said"
done

phase "Completion"
for c in /usr/share/bash-completion/completions/trelmo*; do
    p=$(basename "$c")
    words=$(bash -c '
        source /usr/share/bash-completion/bash_completion
        _completion_loader "$1"
        function=$(complete -p "$1" | sed -n "s/.*-F \([^ ]*\).*/\1/p")
        COMP_WORDS=("$1" --)
        COMP_CWORD=1
        COMP_LINE="$1 --"
        COMP_POINT=${#COMP_LINE}
        "$function" "$1" -- "$1"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$p")
    grep -qx -- --help <<<"$words" && grep -qx -- --version <<<"$words" ||
        fail "bash does not complete $p's options: $words"
    echo "ok: $p --<TAB> gives $(tr '\n' ' ' <<<"$words")"
done

phase "Manual pages"
# man finds every page, and its index (made by man-db's trigger) has each page's NAME line.
for p in "${programs[@]}"; do
    [ "$(man -w "$p")" = "/usr/share/man/man1/$p.1.gz" ] || fail "man does not find $p"
    MANWIDTH=80 man -P cat "$p" 2>/dev/null | grep -q "^SYNOPSIS" || fail "man $p shows no page"
    whatis "$p" | grep -q "^$p (1) *- ." || fail "whatis does not know $p"
    echo "ok: $(whatis "$p")"
done

phase "Menu entries under Xvfb"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r display_number <"$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
for d in /usr/share/applications/com.kestivo.Trelmo*.desktop; do
    # The Exec line as the menu runs it (these entries take no files: no field codes).
    exec_line=$(sed -n 's/^Exec=//p' "$d" | head -n 1)
    home=$work/home-$(basename "$d" .desktop)
    mkdir -p "$home/run"
    chmod 700 "$home/run"
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 \
        DISPLAY=":$display_number" sh -c "exec $exec_line" >"$home/out.txt" 2>&1 &
    pid=$!
    sleep "$WINDOW_SECONDS"
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && status=0 || status=$?
        fail "$(basename "$d"): \"$exec_line\" ended within ${WINDOW_SECONDS} s (status" \
            "$status): $(cat "$home/out.txt")"
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "ok: $(basename "$d"): \"$exec_line\" was running after ${WINDOW_SECONDS} s"
    if [ "$exec_line" = trelmo ]; then
        log=$home/.local/share/Kestivo/Trelmo/Trelmo.log
        grep -q "Trelmo version $upstream Launched" "$log" 2>/dev/null ||
            fail "the packaged trelmo wrote no \"Launched\" line to $log"
        echo "ok: $log begins with \"$(head -n 1 "$log")\""
    fi
done
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=

phase "Remove"
apt_get purge trelmo
if dpkg-query -W -f='${Status}' trelmo 2>/dev/null | grep -q "installed"; then
    fail "trelmo is still installed after purge"
fi
left=()
while read -r f; do
    # Folders shared with other packages stay; everything of trelmo's own must be gone.
    if [ -e "$f" ] && { [ ! -d "$f" ] || [[ "$f" == */trelmo ]]; }; then
        left+=("$f")
    fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
echo "ok: nothing of trelmo is left"

phase "Package check passed"
