#!/usr/bin/env bash
# Sets up the machine, builds, and runs the main job on the bundled sample:
# a chapter copied from another directory is repaired by repath in a scratch
# copy under build/sample/, and the repaired chapter file is shown.
# The sample has its own Windows directory, whose WIN.INI maps drive C: to
# build/sample/, so the chapter sits in C:\CHAPTER.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
build=${MIRVO_BUILD_DIR:-$top/build}
sample="$build/sample"
work="$sample/chapter"
rm -rf "$work" "$sample/windows"
mkdir -p "$work" "$sample/windows"
printf '[Drives]\r\nC=%s\r\nZ=/\r\n' "$sample" > "$sample/windows/WIN.INI"
export MIRVO_WINDIR="$sample/windows"
cp -r "$top/samples/copied-chapter/." "$work/"
cd "$work"
"$build/dist/repath" DEMO
echo
echo "Repaired chapter file ($work/DEMO.CHP):"
tr -d '\r' < DEMO.CHP | grep -a '^#[DTIGOZ]' || true
