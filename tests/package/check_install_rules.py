#!/usr/bin/env python3
"""What `make install` puts where: the install rules with a prefix and DESTDIR.

Usage: check_install_rules.py NATIVE_BUILD_TREE EXAMPLES_FOLDER

Installs the tree into a staging folder under the prefix /opt/mkinstaller, as a packager
does, and builds an installer with the installed tool alone: the stub is built in.
"""
import os
import subprocess
import sys
import tempfile

PREFIX = "/opt/mkinstaller"
EXPECTED = {
    "bin/mkinstaller": 0o111,
    "share/man/man1/mkinstaller.1": 0,
    "share/bash-completion/completions/mkinstaller": 0,
}


def main():
    tree, examples = sys.argv[1], sys.argv[2]
    failed = []
    with tempfile.TemporaryDirectory() as destdir:
        install = subprocess.run(["cmake", "--install", tree, "--prefix", PREFIX], capture_output=True, text=True,
                                 env=dict(os.environ, DESTDIR=destdir))
        if install.returncode != 0:
            print("FAILED: cmake --install:", install.stdout, install.stderr)
            return 1
        root = destdir + PREFIX
        installed = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, files in os.walk(destdir) for f in files)
        if sorted(EXPECTED) != installed:
            failed.append("installed %s, expected %s under %s" % (installed, sorted(EXPECTED), PREFIX))
        for path, mode in EXPECTED.items():
            full = os.path.join(root, path)
            if os.path.exists(full) and os.stat(full).st_mode & mode != mode:
                failed.append("%s is not executable" % path)
        tool = os.path.join(root, "bin/mkinstaller")
        if os.path.exists(tool):
            setup = os.path.join(destdir, "setup.exe")
            for args in (["build", "--project", os.path.join(examples, "sample-product.toml"), "-o", setup],
                         ["verify", setup]):
                run = subprocess.run([tool] + args, capture_output=True, text=True)
                if run.returncode != 0:
                    failed.append("the installed tool fails on %s: %s%s" % (" ".join(args), run.stdout, run.stderr))
                    break
    for message in failed:
        print("FAILED:", message)
    if not failed:
        print("installed under %s: %s" % (PREFIX, ", ".join(sorted(EXPECTED))))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
