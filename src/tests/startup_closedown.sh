#!/usr/bin/env bash
# Starts the workbench on a fresh sample image in settings of its own, lets it close itself after
# the start-up and checks its exit code and that the image was shown in a view.
set -euo pipefail
program=$1
make_sample=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/registry" "$root/config" "$root/data" "$root/cache" "$root/tmp"
export QZ_REGISTRY_DIR="$root/registry" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" TMPDIR="$root/tmp"
"$make_sample" "$root/sample.ids" >/dev/null
test -s "$root/sample.ids" && test -s "$root/sample.ics"
unset ProgramFiles

# A run that is killed leaves its working copy of the start-up profile behind.
"$program" -nosplash "$root/sample.ids" >/dev/null 2>&1 &
killed=$!
copy=
for _ in $(seq 600); do
  copy=$(find "$root" -name ".~Viewer_p${killed}_*.qzi" | head -n 1)
  [ -n "$copy" ] && break
  kill -0 "$killed" 2>/dev/null || break
  sleep 0.1
done
[ -n "$copy" ] || { echo "the killed run made no working copy of its profile"; exit 1; }
kill -KILL "$killed"
wait "$killed" 2>/dev/null || true
test -e "$copy" || { echo "the killed run's working copy went with it"; exit 1; }

set +e
QZ_CLOSE_AFTER_START=1 "$program" -nosplash "$root/sample.ids" >"$root/out.txt" 2>"$root/err.txt"
code=$?
set -e
cat "$root/out.txt"
if [ "$code" -ne 0 ]; then
  echo "the program ended with $code"
  cat "$root/err.txt"
  exit 1
fi
grep -q '^Image views open: 1$' "$root/out.txt" || { echo "no view of the sample"; cat "$root/err.txt"; exit 1; }
# The first run with named tool-bar layouts makes "common" and lists it.
grep -q '^Tool-bar layout: common of 1$' "$root/out.txt" || { echo "no first layout"; exit 1; }
# The next start took up what the killed run left: no working copy of a profile is left over.
left=$(find "$root" -name '.~*.qzi')
[ -z "$left" ] || { echo "working copies left: $left"; exit 1; }

# A file named from the folder the run starts in opens, though the start goes into the folder of
# the image opened last (the sample's).
mkdir -p "$root/other"
"$make_sample" "$root/other/here.ids" >/dev/null
set +e
(cd "$root/other" && QZ_CLOSE_AFTER_START=1 timeout 120 "$program" -nosplash here.ids >"$root/out2.txt" 2>"$root/err2.txt")
code=$?
set -e
if [ "$code" -ne 0 ] || ! grep -q '^Image views open: 1$' "$root/out2.txt"; then
  echo "a file named from the start's folder did not open (exit $code)"
  cat "$root/out2.txt" "$root/err2.txt"
  exit 1
fi

# Registration writes the desktop entry of the image files and ends the run.
"$program" -Register >/dev/null 2>&1 || { echo "registration failed"; exit 1; }
ls "$root/data/applications/"*.desktop >/dev/null 2>&1 || { echo "no desktop entry was written"; exit 1; }
