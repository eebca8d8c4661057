#!/usr/bin/env bash
# Makes the Debian package from a build tree, unpacks it into a temporary
# folder (nothing is installed on the system) and checks what it carries:
# the two programs run, the man pages render and agree with --help, the
# desktop entry and the AppStream metadata validate and offer the picture
# types the programs read, the icons have their
# sizes, the completion sits where bash-completion looks and works, and
# lintian finds no error.
#   package.sh <build folder> <source folder> <version> [cpack command]
set -u
build=$1
source_dir=$2
version=$3
cpack=${4:-cpack}
export LC_ALL=C.UTF-8

for tool in "$cpack" dpkg-deb dpkg-shlibdeps lintian man desktop-file-validate appstreamcli file; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "cpack failed"
  exit 1
fi
debs=("$work"/out/granulon_"$version"_*.deb)
[ -f "${debs[0]}" ] || { ls -R "$work/out"; echo "no granulon_${version}_*.deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = granulon ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not the project's $version"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ $(field Depends) == *libqt6widgets6* && $(field Depends) == *libc6* ]] \
  || fail "Depends, computed from the programs' libraries, is '$(field Depends)'"
[ "$(field Description | wc -l)" -gt 2 ] || fail "the description has no long part"

root=$work/root
dpkg-deb -x "$deb" "$root"
files=(
  usr/bin/granulon usr/bin/granulon-bin
  usr/share/man/man1/granulon.1.gz usr/share/man/man1/granulon-bin.1.gz
  usr/share/applications/org.example.granulon.desktop
  usr/share/metainfo/org.example.granulon.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/granulon.svg
  usr/share/pixmaps/granulon.xpm
  usr/share/doc/granulon/copyright usr/share/doc/granulon/changelog.gz
)
for f in "${files[@]}"; do [ -f "$root/$f" ] || fail "$f is missing"; done
# The web page, when the build was given one (scripts/package.sh gives it),
# is the whole page where granulon-bin --web says it is.
page=$(find "$root" -name granulon.html)
if [ -n "$page" ]; then
  [ "$page" = "$root/usr/share/granulon/web/granulon.html" ] || fail "the web page is at ${page#"$root"}"
  grep -q GranulonModule "$page" || fail "the web page has no converter in it"
fi

# The programs, as unpacked, run and tell the project's version; neither
# needs a display for it.
for program in granulon granulon-bin; do
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version 2>&1)
  [ "$got" = "$program $version" ] || fail "$program --version says '$got'"
done

# The man pages render without a groff warning and carry every option of
# the program's --help.
for program in granulon granulon-bin; do
  page=$root/usr/share/man/man1/$program.1.gz
  text=$(MANWIDTH=200 man --warnings -l "$page" 2>"$work/man.err" | col -b)
  [ -s "$work/man.err" ] && fail "man -l $program.1.gz warns: $(cat "$work/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || fail "$program(1) has no $section section"
  done
  while read -r option; do
    grep -qF -- "$option" <<<"$text" || fail "$program(1) does not show $option from --help"
  done < <(env -u DISPLAY "$root/usr/bin/$program" --help | sed -nE 's/^ +(-[a-zA-Z], )?(--?[a-zA-Z][-a-zA-Z]*).*/\2/p')
done

# The desktop entry opens a file, for the picture types the program reads,
# and names its icon by theme name.
desktop=$root/usr/share/applications/org.example.granulon.desktop
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.log")"
[ -s "$work/desktop.log" ] && fail "desktop-file-validate has remarks: $(cat "$work/desktop.log")"
grep -qx 'Exec=granulon %f' "$desktop" || fail "the desktop entry does not run 'granulon %f'"
# The MIME types "Open with" offers it for: those of the extensions
# granulon-bin's help says it reads, which the desktop program opens too, by
# shared-mime-info's globs, and no other (but another name of one of them).
mime_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort -u)
grep -qx image/bmp <<<"$mime_types" || fail "the desktop entry's MimeType has no image/bmp: $mime_types"
extensions=$(env -u DISPLAY "$root/usr/bin/granulon-bin" --help | tr '\n' ' ' |
  sed -n 's/.*INPUT is a picture (\([^;]*\);.*/\1/p' | grep -o '\.[a-z0-9]*' | sort -u)
[ "$(wc -w <<<"$extensions")" -ge 6 ] || fail "granulon-bin --help lists no picture extensions: $extensions"
globs=/usr/share/mime/globs2
if [ -f "$globs" ]; then
  read_types=$(for extension in $extensions; do
    awk -F: -v glob="*$extension" '$3 == glob {print $2}' "$globs"
  done | sort -u)
  for type in $read_types; do
    grep -qx "$type" <<<"$mime_types" || fail "the desktop entry's MimeType lacks $type, which granulon reads"
    grep -qF "<mediatype>$type</mediatype>" "$root/usr/share/metainfo/org.example.granulon.metainfo.xml" \
      || fail "the AppStream metadata does not provide $type"
  done
  for type in $mime_types; do
    canonical=$(awk -v type="$type" '$1 == type {print $2}' /usr/share/mime/aliases 2>/dev/null)
    grep -qx "${canonical:-$type}" <<<"$read_types" || fail "the desktop entry offers $type, which granulon does not read"
  done
fi
grep -qx 'Icon=granulon' "$desktop" || fail "the desktop entry does not name the icon 'granulon'"

# Every size of the icon, and the one the desktop entry names.
for size in 16 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/granulon.png
  [[ $(file -b "$png" 2>&1) == "PNG image data, $size x $size,"* ]] || fail "${size}x${size} icon: $(file -b "$png" 2>&1)"
done

# AppStream: valid, launching the desktop entry that the package carries,
# showing the screenshots of the README.
metainfo=$root/usr/share/metainfo/org.example.granulon.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 \
  || fail "appstreamcli validate: $(cat "$work/appstream.log")"
# validate-tree also finds the desktop entry and the icon the component needs.
appstreamcli validate-tree --no-net --pedantic "$root" >"$work/appstream-tree.log" 2>&1 \
  || fail "appstreamcli validate-tree: $(cat "$work/appstream-tree.log")"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ -n "$launchable" ] && [ -f "$root/usr/share/applications/$launchable" ] || fail "the launchable '$launchable' is not in the package"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "no OARS content rating"
# One licence, the repository's: MIT (Debian's name for it: Expat).
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metadata does not name the MIT licence"
[ "$(sed -n 's/^License: //p' "$root/usr/share/doc/granulon/copyright" | sort -u)" = Expat ] \
  || fail "the copyright file does not give every file the Expat (MIT) licence"
grep -q '^Copyright (c) .* The Granulon developers' "$source_dir/LICENSE" || fail "LICENSE names no holder"
shots=$(sed -n 's:.*<image>.*/\([^/]*\)</image>.*:\1:p' "$metainfo")
[ -n "$shots" ] || fail "no screenshots"
for shot in $shots; do
  [ -f "$source_dir/docs/screenshots/$shot" ] || fail "screenshot $shot is not in docs/screenshots"
  grep -qF "docs/screenshots/$shot" "$source_dir/README.md" || fail "the README does not show $shot"
done

# The completion, where bash-completion looks for it by command name.
completions=usr/share/bash-completion/completions
if command -v pkg-config >/dev/null 2>&1 && dir=$(pkg-config --variable=completionsdir bash-completion 2>/dev/null); then
  completions=${dir#/}
fi
if [ -f "$root/$completions/granulon-bin" ]; then
  # The completion as installed, driving the program as installed.
  bash "$source_dir/tests/packaging/completion.sh" "$root/$completions/granulon-bin" "$root/usr/bin/granulon-bin" \
    >"$work/completion.log" 2>&1 || fail "the installed completion: $(grep FAIL "$work/completion.log")"
else
  fail "no completion in /$completions"
fi

# lintian: no error (warnings and notes are printed for the record).
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$work/lintian.log"
[ $status -eq 0 ] || fail "lintian found errors"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
