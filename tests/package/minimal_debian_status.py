#!/usr/bin/env python3
"""Prints a dpkg status database that lists the packages of a clean Debian installation.

A clean (minimal) installation holds the packages of priority "required" and the
essential ones, with everything they depend on, at the versions of the release itself
(before any update). They are taken from apt's lists of this machine's release and
architecture, so that `dpkg --root` checks a package's Depends against exactly that set.
"""
import re
import subprocess
import sys


def run(args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def package_lists(architecture):
    files = run(["apt-get", "indextargets", "--format", "$(FILENAME)", "Created-By: Packages",
                 "Architecture: " + architecture]).split()
    if not files:
        sys.exit("no package lists of apt for %s: run apt-get update" % architecture)
    return files


def records(text):
    for stanza in text.split("\n\n"):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + line
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        if "Package" in fields:
            yield fields


def older(a, b):
    return subprocess.run(["dpkg", "--compare-versions", a, "lt", b]).returncode == 0


def dependencies(fields):
    """The first alternative of each dependency, as apt would choose it for a new system."""
    names = []
    for key in ("Pre-Depends", "Depends"):
        for clause in fields.get(key, "").split(","):
            first = clause.split("|")[0].strip()
            if first:
                names.append(re.split(r"[\s(:]", first, 1)[0])
    return names


def main():
    architecture = run(["dpkg", "--print-architecture"]).strip()
    available, providers = {}, {}
    for path in package_lists(architecture):
        for fields in records(run(["/usr/lib/apt/apt-helper", "cat-file", path])):
            if fields.get("Architecture") not in (architecture, "all"):
                continue
            available.setdefault(fields["Package"], []).append(fields)
            for provided in fields.get("Provides", "").split(","):
                if provided.strip():
                    providers.setdefault(re.split(r"[\s(]", provided.strip(), 1)[0], fields["Package"])

    wanted = [n for n, versions in available.items()
              if any(f.get("Priority") == "required" or f.get("Essential") == "yes" for f in versions)]
    installed = set()
    while wanted:
        name = wanted.pop()
        name = name if name in available else providers.get(name)
        if name is None or name in installed:
            continue
        installed.add(name)
        wanted += dependencies(available[name][0])

    for name in sorted(installed):
        # The release's own version: the oldest one on offer.
        fields = available[name][0]
        for other in available[name][1:]:
            if older(other["Version"], fields["Version"]):
                fields = other
        print("Package: " + name)
        print("Status: install ok installed")
        print("Maintainer: " + fields.get("Maintainer", "unknown"))
        for key in ("Essential", "Priority", "Section", "Architecture", "Multi-Arch", "Version", "Provides"):
            if key in fields:
                print("%s: %s" % (key, fields[key]))
        print("Description: " + fields.get("Description", name).splitlines()[0])
        print()
    print("%d packages of a clean installation" % len(installed), file=sys.stderr)


if __name__ == "__main__":
    main()
