#!/usr/bin/env python3
"""Checks the include structure of the source tree.

The game's folders form layers, bottom first:
    platform < frame < console < modes < store < versus < tutorials < app
A file may include headers of its own folder and of the folders below it, never of a
folder above. The tests of a folder (tests/<folder>/) count as that folder; tests/app,
tests/support and bench/ count as the app (tests/support as the platform).

The libraries behind the platform's back ends (SDL, SDL_ttf, libpng, libsndfile,
libsodium, libzip, libcurl) are the platform's own: only platform/, its tests and the
benchmarks may include their headers.

Usage: layercheck.py [ROOT]   (ROOT defaults to the tree this script lives in)
Prints one line per offending include, "file:line: reason", and exits 1 when there is
any, 0 otherwise.
"""
import os
import re
import sys

LAYERS = ["platform", "frame", "console", "modes", "store", "versus", "tutorials", "app"]
RANK = {name: i for i, name in enumerate(LAYERS)}
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl", ".ipp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Header names (first path component or whole name) of the platform's private libraries.
PRIVATE_HEADERS = re.compile(
    r"^(SDL2?/.*|SDL[A-Za-z0-9_]*\.h|png\.h|pngconf\.h|sndfile\.hh?|sodium\.h|sodium/.*|"
    r"zip\.h|zipconf\.h|curl/.*)$")


def layer_of(rel):
    """The layer a file (path relative to the root, '/'-separated) belongs to, or None."""
    parts = rel.split("/")
    if parts[0] in RANK:
        return parts[0]
    if parts[0] == "bench":
        return "app"
    if parts[0] == "tests" and len(parts) > 2:
        if parts[1] in RANK:
            return parts[1]
        if parts[1] == "support":
            return "platform"
    return None


def may_use_private_libraries(rel):
    parts = rel.split("/")
    return parts[0] in ("platform", "bench") or (parts[0] == "tests" and len(parts) > 2 and parts[1] == "platform")


def resolve(root, including_dir, quote, name):
    """The included file's path relative to root ('/'-separated), or None when it lies
    outside the tree (a system or third-party header)."""
    candidates = []
    if quote == '"':
        candidates.append(os.path.normpath(os.path.join(including_dir, name)))
    candidates.append(os.path.normpath(os.path.join(root, name)))

    def inside(c):
        rel = os.path.relpath(c, root)
        return None if rel.startswith("..") else rel.replace(os.sep, "/")

    for c in candidates:
        if os.path.exists(c):
            return inside(c)
    # Not there (yet): a name that starts with "." is relative to the including file,
    # any other is read from the root, as the build's include path does.
    return inside(candidates[0] if name.startswith(".") else candidates[-1])


def check_file(root, path):
    rel = os.path.relpath(path, root).replace(os.sep, "/")
    own = layer_of(rel)
    problems = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError as e:
        return [f"{rel}: cannot be read: {e.strerror}"]
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quote, name = m.group(1), m.group(2).strip()
        if PRIVATE_HEADERS.match(name) and not may_use_private_libraries(rel):
            problems.append(f"{rel}:{number}: includes <{name}>, a library private to platform/; "
                            "use the platform's own header")
            continue
        target = resolve(root, os.path.dirname(path), quote, name)
        if target is None or own is None:
            continue
        target_layer = layer_of(target)
        if target_layer is not None and RANK[target_layer] > RANK[own]:
            problems.append(f"{rel}:{number}: includes \"{name}\" of {target_layer}/, "
                            f"a folder above {own}/")
    return problems


def sources(root):
    tops = LAYERS + ["tests", "bench"]
    for top in tops:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for fn in sorted(filenames):
                if fn.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(dirpath, fn)


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    if not os.path.isdir(root):
        print(f"layercheck: {root} is not a folder", file=sys.stderr)
        return 2
    problems = []
    count = 0
    for path in sources(root):
        count += 1
        problems.extend(check_file(root, path))
    for p in problems:
        print(p)
    if problems:
        print(f"layercheck: {len(problems)} include(s) break the layering", file=sys.stderr)
        return 1
    print(f"layercheck: {count} files keep the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
