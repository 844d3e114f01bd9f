#!/usr/bin/env bash
# Starts the workbench on an X server with a window manager on damaged settings files (a torn write,
# a damaged disk): an emptied and a garbled start-up profile, a garbled program ini (its colour
# settings), an empty and a cut registry store. The one box that tells it is answered as a person
# answers it (Return); then the run goes on with the default configuration by its own name,
# "Viewer", whose devices an earlier start settled: no other box or dialog waits, and the run ends by
# itself. The program runs from a folder of its own, so its ini files are the test's.
# Usage: damaged_profile_start.sh <program> <sample maker>
set -euo pipefail
program=$1
make_sample=$2
bin=$(dirname "$program")
root=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$root"' EXIT
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache"
export QZ_REGISTRY_DIR="$root/registry" TMPDIR="$root/tmp" QT_QPA_PLATFORM=xcb
unset ProgramFiles
"$make_sample" "$root/sample.ids" >/dev/null
profiles="$root/data/Varnok/Shared/Profiles"
failures=0
for damage in "empty profile" "garbled profile" "garbled program ini" "empty registry store" \
  "cut registry store"; do
  rm -rf "$root/prog" "$root/config" "$root/data" "$root/cache" "$root/registry" "$root/tmp"
  mkdir -p "$root/prog" "$root/config" "$root/data" "$root/cache" "$root/registry" "$root/tmp" "$profiles"
  for f in "$bin"/*.so "$bin"/*.bmp "$bin"/plugins "$bin"/1033 "$bin"/Viewer.qzc; do
    ln -s "$f" "$root/prog/"
  done
  cp "$program" "$bin/Viewer.ini" "$root/prog/"
  printf '[ShowConfig]\nViewer=0\n[ShowNotes]\nShow=0\n' >"$root/prog/qzk7_2.ini"
  case $damage in
  "empty profile") : >"$profiles/Viewer.qzi" ;;
  "garbled profile") printf 'Q\001z\177~~~\n%%%%%%\n\377\376[Config' >"$profiles/Viewer.qzi" ;;
  "garbled program ini") printf '[QzColor]\nHueOnly=0\n\001\002\003\nColorSys' >"$root/prog/QzK7_2.ini" ;;
  "empty registry store") : >"$root/registry/HKCU.txt" ;;
  "cut registry store") printf 'QzRegistry 1\n[Software\\Varnok]\n"A"=sz:"b"' >"$root/registry/HKCU.txt" ;;
  esac
  QZ_CLOSE_AFTER_START=1 "$root/prog/$(basename "$program")" -nosplash "$root/sample.ids" \
    >"$root/out.txt" 2>"$root/err.txt" &
  pid=$!
  answered=
  for _ in $(seq 900); do
    kill -0 "$pid" 2>/dev/null || break
    if [ -z "$answered" ]; then
      # The first window of the run with a title: the box (the main window comes after it).
      window=$(xdotool search --onlyvisible --pid "$pid" --name '.' 2>/dev/null | head -n 1 || true)
      if [ -n "$window" ] && [[ "$(xdotool getwindowname "$window")" == *"[Viewer]"* ]]; then
        answered="none: the main window came first"
      elif [ -n "$window" ]; then
        answered="$(xdotool getwindowname "$window")"
        if [ -n "${QZ_UI_DUMP:-}" ] && command -v import >/dev/null; then
          import -window root "$QZ_UI_DUMP/damaged_start_${damage// /_}.png" || true
        fi
        xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
        xdotool key --clearmodifiers Return
      fi
    fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL ($damage): the start still waits after the box \"$answered\"; windows shown:"
    for w in $(xdotool search --onlyvisible --pid "$pid" --name '.' 2>/dev/null); do
      echo "  $(xdotool getwindowname "$w")"
    done
    kill -KILL "$pid" 2>/dev/null || true
    failures=$((failures + 1))
  elif ! wait "$pid"; then
    echo "FAIL ($damage): the program ended with an error"
    cat "$root/err.txt"
    failures=$((failures + 1))
  elif ! grep -q '^Image views open: 1$' "$root/out.txt"; then
    echo "FAIL ($damage): no view of the sample"
    failures=$((failures + 1))
  elif [ -z "$answered" ] || [ "${answered#none}" != "$answered" ]; then
    echo "FAIL ($damage): no box told of the damaged file"
    failures=$((failures + 1))
  else
    echo "$damage: one box (\"$answered\") answered, the run went on and ended by itself"
  fi
  pid=
  left=$(find "$root" -name '*.cpy' -o -name '.~*.qzi')
  [ -z "$left" ] || { echo "FAIL ($damage): copies left: $left"; failures=$((failures + 1)); }
done
exit $((failures > 0))
