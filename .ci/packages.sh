#!/usr/bin/env bash
# Builds the release packages and checks them without installing anything.
#
#   .ci/packages.sh [--windows]
#
# Debian: builds build-package/sysconv_<version>_<arch>.deb with the package
# preset and Debian's hardening flags (dpkg-buildflags), checks its fields
# and files, runs lintian, unpacks it with dpkg-deb -x and converts the
# example both ways with the unpacked program, and builds it a second time
# in another directory to check that both are byte for byte the same.
# Windows, with --windows (or SYSCONV_WINDOWS_ZIP=yes): makes the zip in
# build-win/ with the very command README.md gives, unpacks it and checks
# what it holds against the zip's own guide, its line ends, and the version
# resource and application manifest of sysconv.exe.
# Prints a PASS, FAIL or SKIP line per check; ends with status 1 on a FAIL.
set -uo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/.ci/results.sh"
windows=${SYSCONV_WINDOWS_ZIP:-no}
[[ ${1:-} == --windows ]] && windows=yes
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sysconv-packages.XXXXXX")
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# The date of the newest changelog entry, as Debian's own builds take it.
changelog_date=$(sed -n 's/^ -- .*>  //p' "$source_dir/packaging/debian/changelog" | head -n 1)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date -d "$changelog_date" +%s)}
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}

project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

# The browser editor that both packages carry, built by emscripten in
# build-web unless the browser leg has built it already.
page=$source_dir/build-web/sysconv.html
editor_page() {
  [[ -f $page ]] && return 0
  (cd "$source_dir" && cmake --preset web >"$scratch/web.log" 2>&1 &&
     cmake --build --preset web >>"$scratch/web.log" 2>&1) || { tail -n 40 "$scratch/web.log"; return 1; }
}

# build_deb DIR: configures, builds and packs the .deb in DIR. The build
# directory is mapped away in the debug information (dpkg-buildflags maps
# the source directory), so that where it was built leaves no trace.
build_deb() {
  local build=$1 log=$scratch/${1##*/}.log cppflags cxxflags ldflags
  cppflags=$(cd "$source_dir" && dpkg-buildflags --get CPPFLAGS)
  cxxflags=$(cd "$source_dir" && dpkg-buildflags --get CXXFLAGS)
  ldflags=$(cd "$source_dir" && dpkg-buildflags --get LDFLAGS)
  (cd "$source_dir" && cmake --preset package -B "$build" "${generator[@]}" -DSYSCONV_WERROR=ON \
     -DSYSCONV_WEB_PAGE="$page" \
     -DCMAKE_CXX_FLAGS="$cppflags $cxxflags -ffile-prefix-map=$build=." \
     -DCMAKE_EXE_LINKER_FLAGS="$ldflags") >"$log" 2>&1 &&
    cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1 &&
    (cd "$build" && rm -f ./*.deb && cpack -G DEB) >>"$log" 2>&1
}

# Runs lintian as an unprivileged user when run as root: lintian unpacks
# what it is given and should not do that with root's rights. That user
# gets a copy of the package in a directory of its reach under /tmp, and
# starts there: the source tree may lie where only root may go (a root
# user's home, a 0700 directory from mktemp), and lintian must enter its
# working directory.
run_lintian() {
  local deb=$1 dir status=0
  dir=$(mktemp -d /tmp/sysconv-lintian.XXXXXX) || return 1
  cp "$deb" "$dir/" && chmod -R a+rX "$dir" || { rm -rf "$dir"; return 1; }
  local as_user=()
  if [[ $(id -u) -eq 0 ]]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups -- env HOME=/tmp); fi
  (cd "$dir" && "${as_user[@]}" lintian --pedantic -I --fail-on error,warning "${deb##*/}") || status=$?
  rm -rf "$dir"
  return "$status"
}

converts_the_example() {
  local program=$1 example=$2 work
  work=$(mktemp -d "$scratch/run.XXXXXX")
  cp "$example" "$work/SYSTEM.INI"
  local output status=0
  output=$(cd "$work" && "$program") || status=$?
  [[ $status -eq 0 && -z $output ]] || { echo "compiling: status $status, output: $output"; return 1; }
  [[ $(stat -c %s "$work/SYSTEM.DAT") -eq 912 ]] || { echo "SYSTEM.DAT is not 912 bytes"; return 1; }
  output=$(cd "$work" && "$program" SYSTEM.DAT) || { echo "decompiling: status $?, output: $output"; return 1; }
  cmp "$work/SYSTEM.INI" "$work/SYSTEM.INI.decompiled"
}

# Each gzip header holds no file name (flag 8) and no time stamp.
gzip_without_name_or_time() {
  local file header
  for file; do
    gzip -t "$file" || return 1
    header=$(od -A n -t u1 -N 8 "$file" | tr -s ' ')
    read -r _ _ _ flags m1 m2 m3 m4 <<<"$header"
    [[ $((flags & 8)) -eq 0 && $m1$m2$m3$m4 == 0000 ]] || { echo "$file: gzip header $header"; return 1; }
  done
}

renders_without_warnings() {
  local warnings
  warnings=$(zcat "$1" | groff -man -Tutf8 -ww 2>&1 >/dev/null) || return 1
  [[ -z $warnings ]] || { echo "$warnings"; return 1; }
}

debian_package() {
  echo "== Debian package"
  local missing=()
  for tool in dpkg-buildflags dpkg-shlibdeps dpkg-deb gzip; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if ((${#missing[@]} > 0)); then
    check_skipped "Debian package (${missing[*]} not installed; Debian packages dpkg-dev, gzip)"
    return
  fi
  local build=$source_dir/build-package
  rm -rf "$build"
  if ! build_deb "$build"; then
    check_failed "the .deb builds"
    tail -n 40 "$scratch/build-package.log"
    return
  fi
  check_passed "the .deb builds (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
  # What cpack says for the packager only, such as a placeholder maintainer.
  sed -n 's/^-- The package names /NOTE: the package names /p' "$scratch/build-package.log"
  local version deb
  version=$(project_version "$build")
  deb=$build/sysconv_${version}_$(dpkg --print-architecture).deb
  if [[ ! -f $deb ]]; then
    check_failed "cpack made $deb"
    return
  fi
  echo "== $deb"
  dpkg-deb --info "$deb"

  check "control fields: Package, Version, Section, Maintainer, Depends of a dynamic build" bash -c '
    deb=$1 version=$2 maintainer=$3
    [[ $(dpkg-deb --field "$deb" Package) == sysconv ]] || { echo Package; exit 1; }
    [[ $(dpkg-deb --field "$deb" Version) == "$version" ]] || { echo Version; exit 1; }
    [[ $(dpkg-deb --field "$deb" Section) == utils ]] || { echo Section; exit 1; }
    [[ $(dpkg-deb --field "$deb" Maintainer) == "$maintainer" ]] || { echo Maintainer; exit 1; }
    dpkg-deb --field "$deb" Depends | grep -q "libc6" || { echo "Depends has no libc6"; exit 1; }' _ \
    "$deb" "$version" "$(sed -n 's/^SYSCONV_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")"

  local expected actual
  expected=$(printf '%s\n' ./usr/bin/sysconv ./usr/share/bash-completion/completions/sysconv \
    ./usr/share/doc/sysconv/README.md ./usr/share/doc/sysconv/changelog.gz ./usr/share/doc/sysconv/copyright \
    ./usr/share/doc/sysconv/examples/SYSTEM.INI ./usr/share/doc/sysconv/settings.md \
    ./usr/share/man/man1/sysconv.1.gz ./usr/share/sysconv/sysconv.html)
  actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
  check "the .deb holds exactly the program's files (no development files, no licence file)" \
    diff <(echo "$expected") <(echo "$actual")

  if command -v lintian >/dev/null; then
    check "lintian --pedantic: no errors, no warnings" run_lintian "$deb"
  else
    check_skipped "lintian (not installed; Debian package lintian)"
  fi

  local unpacked=$scratch/unpacked
  dpkg-deb -x "$deb" "$unpacked"
  if command -v file >/dev/null; then
    check "the unpacked program is a dynamically linked position-independent executable" \
      bash -c 'file -b "$1" | tee /dev/stderr | grep -q "pie executable.*dynamically linked"' _ "$unpacked/usr/bin/sysconv"
  else
    check_skipped "the kind of executable (file not installed; Debian package file)"
  fi
  check "the packaged editor is the page the browser tests ran" cmp "$page" "$unpacked/usr/share/sysconv/sysconv.html"
  check "the unpacked program converts the unpacked example both ways" \
    converts_the_example "$unpacked/usr/bin/sysconv" "$unpacked/usr/share/doc/sysconv/examples/SYSTEM.INI"
  check "manual page and changelog: gzip -9n (no name, no time stamp)" gzip_without_name_or_time \
    "$unpacked/usr/share/man/man1/sysconv.1.gz" "$unpacked/usr/share/doc/sysconv/changelog.gz"
  if command -v groff >/dev/null; then
    check "the packaged manual page renders without warnings" \
      renders_without_warnings "$unpacked/usr/share/man/man1/sysconv.1.gz"
  else
    check_skipped "rendering the packaged manual page (groff not installed; Debian package groff-base)"
  fi
  check "the packaged bash completion defines a completion for sysconv" \
    bash -c 'source "$1" && complete -p sysconv' _ "$unpacked/usr/share/bash-completion/completions/sysconv"

  check "the source package leaves out the repository and the build trees" source_package_is_clean "$build"

  local again=$scratch/build-again
  if build_deb "$again"; then
    check "a second build elsewhere with the same SOURCE_DATE_EPOCH is byte-identical" \
      cmp "$deb" "$again/${deb##*/}"
  else
    check_failed "the second .deb builds"
    tail -n 40 "$scratch/build-again.log"
  fi
}

source_package_is_clean() {
  (cd "$1" && rm -f ./*-Source.tar.gz && cpack --config CPackSourceConfig.cmake >/dev/null) || return 1
  local listing
  listing=$(tar -tzf "$1"/*-Source.tar.gz) || return 1
  grep -q '^[^/]*/CMakeLists.txt$' <<<"$listing" || { echo "no CMakeLists.txt in the source package"; return 1; }
  if grep -E '^[^/]*/(build[^/]*|\.git)(/|$)' <<<"$listing" | head -n 5 | grep .; then return 1; fi
}

# Every line ends in CR LF.
crlf_throughout() {
  [[ -s $1 ]] || { echo "$1 is empty"; return 1; }
  if LC_ALL=C grep -qv $'\r$' "$1"; then
    echo "$1 has lines without CR LF"
    return 1
  fi
}

# The version resource as windres reads it back from the executable.
version_resource_names() {
  local exe=$1 version=$2 resource
  resource=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>&1) || { echo "$resource"; return 1; }
  local wanted line
  for wanted in "FILEVERSION ${version//./, }, 0" "PRODUCTVERSION ${version//./, }, 0" \
    "VALUE \"ProductName\", \"sysconv\"" "VALUE \"ProductVersion\", \"$version\"" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"FileDescription\", \"Converter between SYSTEM.INI and SYSTEM.DAT\""; do
    line=$(grep -F -- "$wanted" <<<"$resource") || { echo "no $wanted in:"; echo "$resource"; return 1; }
  done
}

# The application manifest as windres reads it back from the executable:
# paths past 260 characters, and written for Windows 10 and 11.
manifest_declares_long_paths() {
  local manifest wanted
  manifest=$(x86_64-w64-mingw32-windres -i "$1" -O rc 2>&1 | sed -n '/^1 24 /,/^END/p' |
    sed -n 's/^  "\(.*\)\\n"$/\1/p' | sed 's/""/"/g')
  [[ -n $manifest ]] || { echo "no RT_MANIFEST resource 1 in $1"; return 1; }
  for wanted in '<ws2:longPathAware>true</ws2:longPathAware>' \
    'xmlns:ws2="http://schemas.microsoft.com/SMI/2016/WindowsSettings"' \
    '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'; do
    grep -qF -- "$wanted" <<<"$manifest" || { echo "no $wanted in:"; echo "$manifest"; return 1; }
  done
}

# The files the zip's guide says its folder holds: the first word of each
# line of its "This folder holds:" list, with / for \.
guide_lists() {
  tr -d '\r' <"$1" | sed -n '/^This folder holds:/,/^$/s/^  \([^ ]\{1,\}\) .*/\1/p' | tr '\\' /
}

every_listed_file_is_there() {
  local guide=$1 folder=$2 name listed missing=()
  listed=$(guide_lists "$guide")
  [[ -n $listed ]] || { echo "$guide lists no files"; return 1; }
  while read -r name; do
    [[ -f $folder/$name ]] || missing+=("$name")
  done <<<"$listed"
  ((${#missing[@]} == 0)) || { echo "listed but not in the zip: ${missing[*]}"; return 1; }
  echo "$listed"
}

windows_zip() {
  echo "== Windows zip, made as README.md says"
  local command build=$source_dir/build-win
  command=$(grep -o '`cmake --preset windows [^`]*`' "$source_dir/README.md" | head -n 1 | tr -d '`')
  if [[ -z $command ]]; then
    check_failed "README.md gives the command that makes the zip"
    return
  fi
  echo "$command"
  # As a newcomer runs it: in a fresh tree, without this script's settings.
  rm -rf "$build"
  if ! (cd "$source_dir" && env -u SOURCE_DATE_EPOCH -u DEB_BUILD_MAINT_OPTIONS bash -c "$command") \
       >"$scratch/zip.log" 2>&1; then
    check_failed "README.md's command makes the zip: $command"
    tail -n 40 "$scratch/zip.log"
    return
  fi
  local version zip
  version=$(project_version "$build")
  zip=$build/sysconv-$version-win64.zip
  if [[ ! -f $zip ]]; then
    check_failed "README.md's command makes $zip"
    tail -n 20 "$scratch/zip.log"
    return
  fi
  check_passed "README.md's command makes $zip"
  echo "== $zip"
  local listing
  listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
  echo "$listing"
  check "the zip holds sysconv/ with sysconv.exe, sysconv.html, README.txt, LICENSE.txt, settings.md, examples/SYSTEM.INI and nothing else" \
    diff <(printf '%s\n' sysconv/LICENSE.txt sysconv/README.txt sysconv/examples/SYSTEM.INI sysconv/settings.md \
           sysconv/sysconv.exe sysconv/sysconv.html) \
    <(echo "$listing")
  local unpacked=$scratch/zip
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  check "every file the zip's README.txt lists is in the zip" \
    every_listed_file_is_there "$unpacked/sysconv/README.txt" "$unpacked/sysconv"
  check "the zip's editor is the page the browser tests ran" cmp "$page" "$unpacked/sysconv/sysconv.html"
  local text
  for text in README.txt LICENSE.txt examples/SYSTEM.INI; do
    check "$text in the zip has CR LF line ends" crlf_throughout "$unpacked/sysconv/$text"
  done
  check "examples/SYSTEM.INI in the zip is the example, line ends aside" \
    cmp <(tr -d '\r' <"$unpacked/sysconv/examples/SYSTEM.INI") "$source_dir/examples/SYSTEM.INI"
  check "LICENSE.txt in the zip is the licence, line ends aside" \
    cmp <(tr -d '\r' <"$unpacked/sysconv/LICENSE.txt") "$source_dir/LICENSE"
  if command -v x86_64-w64-mingw32-windres >/dev/null; then
    check "sysconv.exe in the zip carries a VERSIONINFO of sysconv $version" \
      version_resource_names "$unpacked/sysconv/sysconv.exe" "$version"
    check "sysconv.exe in the zip carries a manifest: long paths, Windows 10 and 11" \
      manifest_declares_long_paths "$unpacked/sysconv/sysconv.exe"
  else
    check_skipped "the resources of sysconv.exe (x86_64-w64-mingw32-windres not installed; binutils-mingw-w64-x86-64)"
  fi
}

if editor_page; then
  check_passed "the browser editor builds ($page)"
  debian_package
  if [[ $windows == yes ]]; then windows_zip; fi
else
  check_failed "the browser editor builds, for the packages"
fi
failed=${sysconv_checks[failed]}
report_checks packages
((failed == 0))
