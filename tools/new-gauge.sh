#!/bin/sh
# tools/new-gauge.sh [--switch] NAME: makes the folder NAME/ with a working
# gauge and adds it to the build, the one line outside it, in CMakeLists.txt.
# ./build.sh then writes dist/NAME.gau and its previews, and ./test.sh checks
# it with every module.
#
#   (no option)  a dial with one needle on one host variable: its records,
#                value callback, artwork generator (art.py, and the art/ it
#                writes), resource script, previews (a scenario file in
#                previews/) and CMakeLists.txt, and its tests (the value
#                callback's table, the needle's angle as the panel host draws
#                it)
#   --switch     a plate with a switch, whose click area toggles a named
#                variable the gauge offers, and a light showing it: the same
#                files, and its tests (a click flips the variable, the light
#                and the switch follow, the variable reads back through the
#                host)
#
# tools/new-gauge.sh --into DIR [--switch] NAME makes DIR/NAME/ and touches
# nothing else (the build makes one of each kind so, to check the scaffold).
#
# NAME is the module's file name (NAME.gau), the gauge's name in it and the
# prefix of its targets: a lower-case letter, then lower-case letters, digits
# and underscores. The files come from tools/new-gauge/needle/ or
# tools/new-gauge/switch/, @NAME@ replaced.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
usage="usage: tools/new-gauge.sh [--into DIR] [--switch] NAME"

into=""
kind=needle
while [ $# -gt 1 ]; do
  case "$1" in
    --into) [ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }; into="$2"; shift 2 ;;
    --switch) kind=switch; shift ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
case "$1" in
  -*) echo "$usage" >&2; exit 2 ;;
esac
name="$1"
template="$root/tools/new-gauge/$kind"
case "$name" in
  [a-z]*) ;;
  *) echo "new-gauge: NAME must start with a lower-case letter: '$name'" >&2; exit 2 ;;
esac
case "$name" in
  *[!a-z0-9_]*) echo "new-gauge: NAME may hold only lower-case letters, digits and underscores: '$name'" >&2; exit 2 ;;
esac

if [ -n "$into" ]; then
  mkdir -p "$into"
  dest="$(cd "$into" && pwd)/$name"
  rm -rf "$dest"
else
  dest="$root/$name"
  # A folder of the tree, or one the build or the tests use, by that name.
  for taken in "$root/$name" "$root/tests/$name"; do
    if [ -e "$taken" ]; then
      echo "new-gauge: $taken already exists; pick another name" >&2
      exit 1
    fi
  done
  case "$name" in
    build|dist|build_*|scaffold) echo "new-gauge: $name/ is the build's; pick another name" >&2; exit 1 ;;
  esac
  if grep -rqw --include=CMakeLists.txt --include='*.cmake' --exclude-dir=build --exclude-dir=dist \
       -e "${name}_module" "$root"; then
    echo "new-gauge: the build already has a target ${name}_module; pick another name" >&2
    exit 1
  fi
  # The line that adds the folder goes after the last gauge's.
  marker='^# The gauges, a folder each'
  if ! grep -q "$marker" "$root/CMakeLists.txt"; then
    echo "new-gauge: CMakeLists.txt has no line '# The gauges, a folder each ...' to add NAME after" >&2
    exit 1
  fi
fi

# The template's files, @NAME@ in their names and contents replaced.
mkdir -p "$dest"
(cd "$template" && find . -type f ! -name '*.pyc' ! -path '*/__pycache__/*') | while read -r file; do
  out="$dest/$(printf '%s' "${file#./}" | sed "s/@NAME@/$name/g")"
  mkdir -p "$(dirname "$out")"
  sed "s/@NAME@/$name/g" "$template/$file" > "$out"
done
# The artwork, committed beside the resource script.
/usr/bin/python3 "$root/tools/art/generate.py" "$dest"

if [ -z "$into" ]; then
  awk -v line="add_subdirectory($name)" -v marker="$marker" '
    { lines[NR] = $0 }
    $0 ~ marker { in_block = 1; last = NR; next }
    in_block && /^add_subdirectory\(/ { last = NR; next }
    { in_block = 0 }
    END {
      for (i = 1; i <= NR; i++) {
        print lines[i]
        if (i == last) print line
      }
    }' "$root/CMakeLists.txt" > "$root/CMakeLists.txt.new"
  mv "$root/CMakeLists.txt.new" "$root/CMakeLists.txt"
  if [ "$kind" = switch ]; then
    cat <<MSG
new-gauge: made $name/ and added add_subdirectory($name) to CMakeLists.txt.
Change first, in $name/$name.h: the named variable (SWITCH_VAR), the plate's
size and where the switch and the light sit on it; art.py draws them there,
and the click area covers the switch. $name/previews/$name.scenario clicks
the switch's middle: change it with them. Then ./build.sh writes
dist/$name.gau and dist/preview/${name}_*.png, and ./test.sh runs its tests
with every module-wide check.
MSG
  else
    cat <<MSG
new-gauge: made $name/ and added add_subdirectory($name) to CMakeLists.txt.
Change first, in $name/$name.h: the host variable (NEEDLE_VAR) and the scale
(NEEDLE_SCALE: centre, start, sweep, low and high values); art.py draws the
dial from them, and $name/previews/$name.scenario sets the variable to the
scale's ends and middle: change it with them. Then ./build.sh writes
dist/$name.gau and dist/preview/${name}_*.png, and ./test.sh runs its tests
with every module-wide check.
MSG
  fi
fi
