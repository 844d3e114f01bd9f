#!/usr/bin/env bash
# Starts the workbench on an X server with a window manager, once on an emptied and once on a garbled
# start-up profile (a torn write, a damaged disk): the one box that tells it is answered as a person
# answers it (Return), then the run goes on with the default configuration by its own name, "Viewer",
# whose devices an earlier start settled: no other box or dialog waits, and the run ends by itself.
# Usage: damaged_profile_start.sh <program> <sample maker>
set -euo pipefail
program=$1
make_sample=$2
root=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$root"' EXIT
mkdir -p "$root/registry" "$root/config" "$root/data" "$root/cache" "$root/tmp"
export QZ_REGISTRY_DIR="$root/registry" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" TMPDIR="$root/tmp" QT_QPA_PLATFORM=xcb
unset ProgramFiles
"$make_sample" "$root/sample.ids" >/dev/null
profiles="$root/data/Varnok/Shared/Profiles"
failures=0
for damage in empty garbled; do
  rm -rf "$profiles"
  mkdir -p "$profiles"
  case $damage in
  empty) : >"$profiles/Viewer.qzi" ;;
  garbled) printf 'Q\001z\177~~~\n%%%%%%\n\377\376[Config' >"$profiles/Viewer.qzi" ;;
  esac
  QZ_CLOSE_AFTER_START=1 "$program" -nosplash "$root/sample.ids" >"$root/out.txt" 2>"$root/err.txt" &
  pid=$!
  answered=
  for _ in $(seq 900); do
    kill -0 "$pid" 2>/dev/null || break
    if [ -z "$answered" ]; then
      window=$(xdotool search --onlyvisible --pid "$pid" --name '' 2>/dev/null | head -n 1 || true)
      if [ -n "$window" ]; then
        answered="$(xdotool getwindowname "$window")"
        xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
        xdotool key --clearmodifiers Return
      fi
    fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL ($damage): the start still waits after the box \"$answered\"; windows shown:"
    for w in $(xdotool search --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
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
  elif [ -z "$answered" ]; then
    echo "FAIL ($damage): no box told of the damaged profile"
    failures=$((failures + 1))
  else
    echo "$damage profile: one box (\"$answered\") answered, the run went on and ended by itself"
  fi
  pid=
  if [ $damage = garbled ] && [ ! -f "$profiles/Viewer.qzi.bad" ]; then
    echo "FAIL ($damage): the damaged profile was not kept beside it"
    failures=$((failures + 1))
  fi
  left=$(find "$root" -name '*.cpy' -o -name '.~*.qzi')
  [ -z "$left" ] || { echo "FAIL ($damage): copies left: $left"; failures=$((failures + 1)); }
done
exit $((failures > 0))
