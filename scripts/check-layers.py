#!/usr/bin/env python3
"""Fails, naming file and include, when a source file includes from a folder of its own layer or of a
layer above it. The layers are the numbered list under "### Layers" in the README, lowest first; each
item names folders below src/. Usage: scripts/check-layers.py [TREE] (TREE holds README.md and src/;
default: the checkout this script lies in)."""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(readme):
    layers = {}
    inside = False
    number = 0
    for line in readme.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            inside = line.strip() == "### Layers"
            continue
        item = re.match(r"^(\d+)\.\s", line)
        if inside and item:
            number += 1
            for folder in re.findall(r"`([^`]+)`", line):
                layers[folder.strip("/")] = number
    return layers


def main():
    tree = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = tree / "src"
    layers = read_layers(tree / "README.md")
    if not layers:
        print(f"{tree / 'README.md'}: no numbered list of layers under \"### Layers\"")
        return 1
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.parent.relative_to(src).as_posix()
        shown = path.relative_to(tree).as_posix()
        if folder not in layers:
            faults.append(f"{shown}: its folder {folder} is in no layer of the README")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            found = INCLUDE.match(line)
            if not found or "/" not in found.group(1):
                continue
            target = found.group(1).rsplit("/", 1)[0]
            if target == folder or not (src / target).is_dir():
                continue
            if target not in layers:
                faults.append(f"{shown}:{number}: includes \"{found.group(1)}\" from {target}, which is in no layer")
            elif layers[target] >= layers[folder]:
                where = "the same layer" if layers[target] == layers[folder] else "a layer above it"
                faults.append(
                    f"{shown}:{number}: includes \"{found.group(1)}\": {target} (layer {layers[target]}) "
                    f"is in {where} of {folder} (layer {layers[folder]})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers")
        return 1
    print(f"layers hold: {len(layers)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
