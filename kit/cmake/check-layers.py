#!/usr/bin/env python3
"""Checks that sources and targets keep to their layers.

usage: check-layers.py --layers FILE [--layers FILE ...] --tree [NAME=]DIR [--tree ...]
                       [--targets FILE]

A layers file names each layer by its folder and the layers right below it, one line each:

    kit/app: kit/storage

A layer may use its own folder and, transitively, every layer below it. Each tree is a
source folder whose files are named NAME/path (just path without a NAME), as sources
include them. Every C or C++ file in the top folders of the layers must lie in a layer
(the longest folder that holds it), and each of its quoted includes that names a layer's folder must name its own
layer or one below. A targets file, written by the build, holds one line per target:
its source folder, a tab, and the source folders of the targets it links, separated by
semicolons; each linked folder must lie in the target's layer or one below.

Prints each violation and exits with 1 when there is one; 2 on bad input.
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_layers(paths):
    below = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                if ":" not in line:
                    raise ValueError(f"{path}:{number}: want 'folder: folders below'")
                name, rest = line.split(":", 1)
                below[name.strip()] = rest.split()
    for name, lower in below.items():
        for each in lower:
            if each not in below:
                raise ValueError(f"layer {name} names {each}, which is no layer")
    return below


def reachable(below):
    """Each layer with every layer it may use, itself included."""
    result = {}

    def visit(name, trail):
        if name in result:
            return result[name]
        if name in trail:
            raise ValueError("the layers form a cycle: " + " -> ".join(trail + [name]))
        uses = {name}
        for each in below[name]:
            uses |= visit(each, trail + [name])
        result[name] = uses
        return uses

    for name in below:
        visit(name, [])
    return result


def layer_of(path, layers):
    best = None
    for name in layers:
        if (path == name or path.startswith(name + "/")) and (best is None or len(name) > len(best)):
            best = name
    return best


def source_files(trees, layers):
    # The top folders that hold layers, so that build trees and other folders beside them
    # are left alone while a source anywhere else in those folders is seen.
    tops = {name.split("/", 1)[0] for name in layers}
    for name, root in trees:
        if name:
            starts = [root] if name.split("/", 1)[0] in tops else []
        else:
            starts = [os.path.join(root, top) for top in sorted(tops)]
        for folder, subfolders, files in (walk for start in starts for walk in os.walk(start)):
            subfolders[:] = sorted(d for d in subfolders if not d.startswith("."))
            for leaf in sorted(files):
                if not leaf.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, leaf)
                relative = os.path.relpath(full, root).replace(os.sep, "/")
                yield (f"{name}/{relative}" if name else relative), full


def check_includes(trees, uses):
    problems = []
    for path, full in source_files(trees, uses):
        layer = layer_of(path, uses)
        if layer is None:
            problems.append(f"{path}: lies in no layer")
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = layer_of(match.group(1), uses)
                if target is not None and target not in uses[layer]:
                    problems.append(f"{path}:{number}: {layer} includes {match.group(1)} "
                                    f"of {target}, which is not below it")
    return problems


def check_targets(path, trees, uses):
    def name_of(folder):
        for name, root in trees:
            relative = os.path.relpath(folder, root).replace(os.sep, "/")
            if relative == "." or not relative.startswith(".."):
                if relative == ".":
                    return name
                return f"{name}/{relative}" if name else relative
        return None

    problems = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            target, folder, linked = (line.split("\t") + ["", ""])[:3]
            layer = layer_of(name_of(folder) or "", uses)
            if layer is None:
                continue
            for each in filter(None, linked.split(";")):
                other = layer_of(name_of(each) or "", uses)
                if other is not None and other not in uses[layer]:
                    problems.append(f"target {target} of {layer} links a target of {other}, "
                                    "which is not below it")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--layers", action="append", required=True)
    parser.add_argument("--tree", action="append", required=True)
    parser.add_argument("--targets")
    args = parser.parse_args(argv)
    trees = []
    for each in args.tree:
        name, _, root = each.rpartition("=")
        if not os.path.isdir(root):
            print(f"check-layers: {root} is no folder", file=sys.stderr)
            return 2
        trees.append((name, os.path.realpath(root)))
    try:
        uses = reachable(read_layers(args.layers))
    except (OSError, ValueError) as error:
        print(f"check-layers: {error}", file=sys.stderr)
        return 2
    problems = check_includes(trees, uses)
    if args.targets:
        problems += check_targets(args.targets, trees, uses)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
