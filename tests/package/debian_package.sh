#!/usr/bin/env bash
# The Debian package as `make package` builds it: its name, dependencies and files; the manual
# pages say what --help says; the tool runs from the unpacked package and finds its plug-in; the
# shell completion answers; the package checks (lintian, appstreamcli, desktop-file-validate)
# find no error.
# No pipefail: grep -q ends a pipe early, and its writer's SIGPIPE is no failure.
set -u
build=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A package of its own in a folder of its own, so that `make package` beside the tests is undisturbed.
if ! (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1
fi
deb=$(ls "$work"/out/velmor_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no velmor_*.deb"; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = velmor ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for d in 'libqt6widgets6' 'libqt6printsupport6' 'libzip[0-9]' 'libexpat1' 'fonts-ipafont-gothic' 'qt6-translations-l10n'; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/velmor /usr/bin/velmor-cli /usr/lib/velmor/libvlbfunc1.so \
         /usr/share/man/man1/velmor.1.gz /usr/share/man/man1/velmor-cli.1.gz \
         /usr/share/applications/velmor.desktop /usr/share/mime/packages/velmor.xml \
         /usr/share/metainfo/jp.korvane.velmor.metainfo.xml \
         /usr/share/bash-completion/completions/velmor /usr/share/bash-completion/completions/velmor-cli \
         /usr/share/icons/hicolor/scalable/apps/velmor.svg /usr/share/doc/velmor/copyright \
         /usr/share/doc/velmor/changelog.gz; do
  grep -qx "$f" "$work/files" || fail "missing $f"
done
for size in 16 22 24 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/velmor.png" "$work/files" || fail "no ${size}x${size} icon"
done
outside=$(grep -v -E '^/usr/((bin|lib/velmor|share)(/.*)?|lib/)?$' "$work/files" | tr '\n' ' ')
[ -z "$outside" ] || fail "files outside the program's folders: $outside"

# Unpacked, the tool finds the plug-in beside it, as an installed one does.
root=$work/root
dpkg-deb -x "$deb" "$root"
plugin=$(printf 'put A1 =@max(3,4)\nget A1\n' | "$root/usr/bin/velmor-cli" 2>&1 | tail -n 1)
[ "$plugin" = 4 ] || fail "the unpacked velmor-cli does not reach its plug-in: $plugin"

# The manual page holds every option and command that --help names.
page=$(zcat "$root/usr/share/man/man1/velmor-cli.1.gz" | sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\,//g; s/\\\///g')
help=$("$root/usr/bin/velmor-cli" --help)
for word in $(printf '%s\n' "$help" | sed -n 's/^  \(--[a-z][a-z-]*\).*/\1/p') \
            $(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p') \
            'Exit status' 'EXAMPLES'; do
  grep -q -- "$word" <<<"$page" || fail "velmor-cli.1 lacks $word"
done
gui=$(zcat "$root/usr/share/man/man1/velmor.1.gz" | sed 's/\\-/-/g')
for word in --new-instance --print-to-pdf --page 'Exit status' EXAMPLES; do
  grep -q -- "$word" <<<"$gui" || fail "velmor.1 lacks $word"
done

# Completion: forms, options from the tool's own help, books by their endings.
mkdir -p "$work/books/sub" && touch "$work/books/a.vlb" "$work/books/b.xlsx" "$work/books/c.png"
complete_words() {
  (cd "$work/books" && PATH="$root/usr/bin:$PATH" bash -c '
    source "$1"; shift; func=$1; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); $func; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    _ "$@")
}
cli=$root/usr/share/bash-completion/completions/velmor-cli
[ "$(complete_words "$cli" _velmor_cli velmor-cli --wr)" = "--write-encoding " ] || fail "option completion"
[ "$(complete_words "$cli" _velmor_cli velmor-cli --help dum)" = "dump " ] || fail "script command completion"
[ "$(complete_words "$cli" _velmor_cli velmor-cli convert '')" = "a.vlb b.xlsx sub " ] ||
  fail "books for convert: $(complete_words "$cli" _velmor_cli velmor-cli convert '')"
[ "$(complete_words "$root/usr/share/bash-completion/completions/velmor" _velmor velmor '')" = "a.vlb b.xlsx sub " ] ||
  fail "books for velmor"

# The desktop's and Debian's own checks.
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>&1
  grep '^E:' "$work/lintian" && fail "lintian errors"
else
  echo "lintian is not installed (scripts/install-deps.sh installs it): skipped"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/jp.korvane.velmor.metainfo.xml" >"$work/appstream" 2>&1 ||
    { cat "$work/appstream"; fail "appstreamcli validate"; }
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/velmor.desktop" || fail "desktop-file-validate"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok"
