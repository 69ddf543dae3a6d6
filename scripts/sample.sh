#!/usr/bin/env bash
# Sets up the machine, builds, and runs the main job on the bundled sample:
# a chapter copied from another directory is repaired by repath in a scratch
# copy under build/sample/, and the repaired chapter file is shown. Then
# lmwin starts on an untitled chapter from the program directory, with a
# Windows directory of its own; headless it writes a picture of its main
# window to build/sample/lmwin.png and leaves by File Exit. Last, lmwin
# opens the sample chapter the build made (build/dist/SAMPLE/SAMPLE.CHP)
# headless, reads its texts through the tagged-text filter, composes and
# shows it (build/sample/sample-chapter.png) and leaves it unchanged.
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

echo
lmwin_windows="$sample/lmwin-windows"
rm -rf "$lmwin_windows" "$sample/lmwin.png"
mkdir -p "$lmwin_windows"
export MIRVO_WINDIR="$lmwin_windows"
"$build/dist/lmwsetup"
printf 'window class=LMWinMain\nshot "%s"\nmenu "File" "Exit"\n' "$sample/lmwin.png" > "$sample/lmwin.script"
# lmwin ends with the window library's answer 3 after a clean run.
status=0
MIRVO_WIN_SCRIPT="$sample/lmwin.script" "$build/dist/lmwin" || status=$?
if [[ $status -eq 3 && -f "$sample/lmwin.png" ]]; then
  echo "lmwin main window: $sample/lmwin.png"
else
  echo "lmwin did not show its main window" >&2
  exit 1
fi

echo
# The sample chapter: opened by its Linux path, its texts read through the
# tagged-text filter, composed, shown, and left by File Exit. Headless, any
# message lmwin shows goes to its standard error: there must be none.
printf 'window class=LMWinMain\nshot "%s"\nmenu "File" "Exit"\n' \
  "$sample/sample-chapter.png" > "$sample/chapter.script"
sample_copy="$sample/chapter-before"
rm -rf "$sample_copy" "$sample/sample-chapter.png" "$sample/chapter.log"
cp -r "$build/dist/SAMPLE" "$sample_copy"
status=0
MIRVO_WIN_SCRIPT="$sample/chapter.script" MIRVO_LMWIN_LOG="$sample/chapter.log" \
  "$build/dist/lmwin" "$build/dist/SAMPLE/SAMPLE.CHP" 2> "$sample/chapter.err" || status=$?
grep -a '^chapter: \|^title: ' "$sample/chapter.log" || true
cat "$sample/chapter.err" >&2
if [[ $status -eq 3 && ! -s "$sample/chapter.err" ]] && grep -q '^title:' "$sample/chapter.log" &&
  diff -r "$sample_copy" "$build/dist/SAMPLE" >/dev/null; then
  echo "lmwin opened the sample chapter and left it unchanged: $sample/sample-chapter.png"
else
  echo "lmwin did not open the sample chapter" >&2
  exit 1
fi

echo
# The sample's pages as pictures, headless: each page at Normal view
# (command 64), at Reduced view (63) and in its spread of facing pages (62),
# the next page reached with the tool command 0x4000 (16384). They are
# written to build/sample/pages/page-N-normal.png, page-N-reduced.png and
# page-N-spread.png.
pages="$sample/pages"
count=$(sed -n 's/^chapter: \([0-9][0-9]*\) pages.*/\1/p' "$sample/chapter.log" | tail -n 1)
count=${count:-1}
rm -rf "$pages" "$sample/pages.err"
mkdir -p "$pages"
{
  echo 'window class=LMWinMain'
  for ((p = 1; p <= count; p++)); do
    if ((p > 1)); then
      printf 'command 64\ncommand 16384\n'
    fi
    printf 'command 64\nshot "%s"\n' "$pages/page-$p-normal.png"
    printf 'command 63\nshot "%s"\n' "$pages/page-$p-reduced.png"
    printf 'command 62\nshot "%s"\n' "$pages/page-$p-spread.png"
  done
  echo 'menu "File" "Exit"'
} > "$sample/pages.script"
status=0
MIRVO_WIN_SCRIPT="$sample/pages.script" "$build/dist/lmwin" "$build/dist/SAMPLE/SAMPLE.CHP" \
  2> "$sample/pages.err" || status=$?
cat "$sample/pages.err" >&2
shots=$(find "$pages" -name 'page-*.png' | wc -l)
if [[ $status -eq 3 && ! -s "$sample/pages.err" && $shots -eq $((count * 3)) ]]; then
  echo "lmwin wrote the sample's $count pages at Normal and Reduced view and as spreads: $pages"
else
  echo "lmwin did not write the sample's pages" >&2
  exit 1
fi

echo
# Printing: lmwin opens the sample chapter again and prints it by File Print
# (OK in the Print dialog: all pages, one copy) to a PostScript file on the printer's FILE: port,
# which it names in the Print To File dialog; drive P: is the folder the
# file goes to. Ghostscript then reads every page of it.
print_windows="$sample/print-windows"
print_dir="$sample/print"
rm -rf "$print_windows" "$print_dir" "$sample/sample-chapter.ps"
mkdir -p "$print_windows" "$print_dir"
printf '[Drives]\r\nC=%s\r\nP=%s\r\nZ=/\r\n' "$build/dist" "$print_dir" > "$print_windows/WIN.INI"
MIRVO_WINDIR="$print_windows" "$build/dist/lmwsetup" > /dev/null
printf 'window class=LMWinMain\ncommand 39\nkey A alt\nkey RETURN\nfile "P:\\SAMPLE.PS"\nmenu "File" "Exit"\n' > "$sample/print.script"
status=0
MIRVO_WINDIR="$print_windows" MIRVO_WIN_SCRIPT="$sample/print.script" MIRVO_LMWIN_LOG="$sample/print.log" \
  "$build/dist/lmwin" "$build/dist/SAMPLE/SAMPLE.CHP" 2> "$sample/print.err" || status=$?
printed=$(find "$print_dir" -maxdepth 1 -iname 'SAMPLE.PS' | head -n 1)
cat "$sample/print.err" >&2
if [[ $status -eq 3 && -n "$printed" ]] && mv "$printed" "$sample/sample-chapter.ps" &&
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage "$sample/sample-chapter.ps"; then
  echo "lmwin printed the sample chapter ($(grep -a -c '^%%Page: ' "$sample/sample-chapter.ps") pages):" \
    "$sample/sample-chapter.ps"
else
  echo "lmwin did not print the sample chapter" >&2
  exit 1
fi

echo
# The merge program's sample: a customer table and a table of cities that it
# looks up (made by samples/merge/make_sample.py), and a recipe that tlxproc
# runs as Process Output does, writing the customers with a balance of 100 or
# more as tagged text to build/sample/CUSTOMER.TLX, which must equal the
# bundled golden. The recipe names its files by DOS paths under drive Z:, so
# the scratch folder has a name that fits 8.3.
merge_dir=$(mktemp -d /tmp/TLXXXXXX)
rm -f "$sample/CUSTOMER.TLX"
status=0
/usr/bin/python3 "$top/samples/merge/make_sample.py" "$merge_dir" &&
  MIRVO_WINDIR="$sample/windows" "$build/dist/tlxproc" "$merge_dir/CUSTOMER.RCP" "$merge_dir/CUSTOMER.TLX" ||
  status=$?
if [[ $status -eq 0 && -f "$merge_dir/CUSTOMER.TLX" ]] && cp "$merge_dir/CUSTOMER.TLX" "$sample/CUSTOMER.TLX" &&
  cmp -s "$sample/CUSTOMER.TLX" "$top/samples/merge/CUSTOMER.TLX"; then
  rm -rf "$merge_dir"
  echo "tlxproc merged the sample tables: $sample/CUSTOMER.TLX"
else
  rm -rf "$merge_dir"
  echo "tlxproc did not write the sample's merged text" >&2
  exit 1
fi

echo
# tlx, the merge program: after the install step it starts headless from a
# Windows directory of its own, opens the bundled recipe (made by
# samples/merge/make_sample.py, its tables beside it) by File Open and
# writes a picture of its main window. Headless, any message it shows goes
# to its standard error: there must be none.
tlx_windows="$sample/tlx-windows"
# The recipe names its tables by DOS paths: a scratch folder whose name fits
# 8.3 holds them.
tlx_sample=$(mktemp -d /tmp/TLXXXXXX)
rm -rf "$tlx_windows" "$sample/tlx.png"
mkdir -p "$tlx_windows"
/usr/bin/python3 "$top/samples/merge/make_sample.py" "$tlx_sample"
MIRVO_WINDIR="$tlx_windows" "$build/dist/lmwsetup" > /dev/null
tlx_recipe="Z:$(printf '%s' "$tlx_sample/CUSTOMER.RCP" | tr '/' '\\')"
# Then, through its menus, it processes the recipe: Process > Process
# Output, Process and OK, the summary's OK; File Save keeps the settings.
printf 'window class=LTLX4\nmenu "File" "Open..."\nfile "%s"\nshot "%s"\nmenu "Process" "Process Output..."\nwindow class=#32770\ncommand 146\ncommand 1\nwindow class=#32770\ncommand 1\nwindow class=LTLX4\nmenu "File" "Save"\nmenu "File" "Exit"\n' \
  "$tlx_recipe" "$sample/tlx.png" > "$sample/tlx.script"
status=0
MIRVO_WINDIR="$tlx_windows" MIRVO_WIN_SCRIPT="$sample/tlx.script" "$build/dist/tlx" 2> "$sample/tlx.err" ||
  status=$?
cat "$sample/tlx.err" >&2
tlx_output=$(find "$tlx_sample" -maxdepth 1 -iname CUSTOMER.TLX | head -n 1)
if [[ $status -eq 0 && ! -s "$sample/tlx.err" && -f "$sample/tlx.png" && -n "$tlx_output" ]] &&
  cmp -s "$tlx_output" "$top/samples/merge/CUSTOMER.TLX"; then
  cp "$tlx_output" "$sample/tlx-CUSTOMER.TLX"
  rm -rf "$tlx_sample"
  echo "tlx main window with the sample recipe: $sample/tlx.png"
  echo "tlx processed the sample recipe through its menus: $sample/tlx-CUSTOMER.TLX"
  cat "$sample/tlx-CUSTOMER.TLX"
  echo
else
  rm -rf "$tlx_sample"
  echo "tlx did not open and process the sample recipe" >&2
  exit 1
fi
