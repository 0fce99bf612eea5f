#!/usr/bin/env bash
# The layer check on small trees of its own: a tree that keeps its layers passes; an include from a
# layer above, one from the same layer and a folder in no layer each fail with file, line and include.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

tree() { # tree NAME: a README with three layers and one file per folder
    local root="$work/$1"
    mkdir -p "$root/src/base" "$root/src/middle" "$root/src/left" "$root/src/right"
    cat >"$root/README.md" <<'README'
# Tree
### Layers
1. `base`
2. `middle`
3. `left`, `right`
## After
4. `base` is not read here
README
    printf '#include "base/Base.h"\n#include <vector>\n' >"$root/src/middle/Middle.h"
    printf '#include "middle/Middle.h"\n#include "base/Base.h"\n#include "Local.h"\n' >"$root/src/left/Left.cpp"
    printf '#include "middle/Middle.h"\n' >"$root/src/right/Right.cpp"
    printf '// nothing\n' >"$root/src/base/Base.h"
    echo "$root"
}

expect_failure() { # expect_failure ROOT TEXT
    local out
    if out="$(python3 "$script" "$1")"; then
        echo "FAIL: passed, expected: $2"; echo "$out"; exit 1
    fi
    if ! grep -qF -- "$2" <<<"$out"; then
        echo "FAIL: expected: $2"; echo "$out"; exit 1
    fi
}

good="$(tree good)"
python3 "$script" "$good" | grep -q "layers hold" || { echo "FAIL: a tree that keeps its layers"; exit 1; }

upward="$(tree upward)"
printf '#include "base/Base.h"\n#include "left/Left.h"\n' >"$upward/src/middle/Middle.h"
expect_failure "$upward" 'src/middle/Middle.h:2: includes "left/Left.h": left (layer 3) is in a layer above it of middle (layer 2)'

sideways="$(tree sideways)"
printf '#include "left/Left.h"\n' >"$sideways/src/right/Right.cpp"
expect_failure "$sideways" 'src/right/Right.cpp:1: includes "left/Left.h": left (layer 3) is in the same layer of right (layer 3)'

unlisted="$(tree unlisted)"
mkdir -p "$unlisted/src/extra"
printf '// nothing\n' >"$unlisted/src/extra/Extra.h"
expect_failure "$unlisted" 'src/extra/Extra.h: its folder extra is in no layer of the README'

nolist="$(tree nolist)"
printf '# Tree\nNo layers here.\n' >"$nolist/README.md"
expect_failure "$nolist" 'no numbered list of layers'

echo "5 passed, 0 failed"
