#!/usr/bin/env python3
"""The bash completion, run by bash against the real tool.

Usage: check_completion.py MKINSTALLER COMPLETION_SCRIPT

Each case types a command line, presses Tab (calls the completion function as bash does)
and compares the candidates offered, in a folder with a few files of each kind.
"""
import os
import subprocess
import sys
import tempfile

# (the words typed, the last one being completed; the candidates expected)
CASES = [
    (["", ], {"build", "inspect", "verify", "unpack"}),
    (["b"], {"build"}),
    (["-"], {"-h", "--help", "--version"}),
    (["build", "--lic"], {"--license-title", "--license-text", "--license-file"}),
    (["build", "--no-"], {"--no-uninstaller", "--no-shortcut", "--no-default-excludes"}),
    (["build", "--level", ""], {str(n) for n in range(10)}),
    (["build", "--project", ""], {"product.toml", "folder"}),
    (["build", "--project=", ""], {"product.toml", "folder"}),
    (["build", "--icon", ""], {"app.ICO", "folder"}),
    # Every format the help names for the cover (checked against the manual there).
    (["build", "--cover", ""], {"cover.png", "app.ICO", "pointer.cur", "folder"}),
    (["build", "--license-file", "l"], {"license.txt"}),
    (["build", "-o", "s"], {"setup.exe"}),
    # The source: a folder or a .zip file.
    (["build", ""], {"folder", "files.zip"}),
    # Texts have no candidates.
    (["build", "--name", ""], set()),
    (["build", "--error-page", ""], set()),
    (["unpack", "--"], {"--help", "--output"}),
    (["unpack", "-o", ""], {"folder"}),
    (["verify", ""], {"setup.exe", "folder"}),
    (["inspect", "--"], {"--files", "--help", "--exclude", "--no-default-excludes"}),
]

FIXTURE = ["product.toml", "app.ICO", "cover.png", "pointer.cur", "license.txt", "setup.exe", "files.zip", "notes.md"]

DRIVER = r'''
source "$1"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
_mkinstaller
printf '%s\n' "${COMPREPLY[@]}"
'''


def complete(tool, script, folder, words):
    # bash splits "--project=" into "--project" "=" before the completion sees it.
    typed = []
    for word in words:
        if word.endswith("=") and len(word) > 1:
            typed += [word[:-1], "="]
        else:
            typed.append(word)
    result = subprocess.run(["bash", "-c", DRIVER, "driver", script, tool] + typed, cwd=folder,
                            capture_output=True, text=True)
    return {line for line in result.stdout.splitlines() if line}, result.stderr


def help_options(tool, command):
    out = subprocess.run([tool, command, "--help"], capture_output=True, text=True).stdout
    options, in_options = set(), False
    for line in out.splitlines():
        if line and not line.startswith(" "):
            in_options = line == "Options:"
        elif in_options and line.startswith("  -"):
            options.update(line[2:].split("  ")[0].split(" ")[0].split(","))
    return options


def main():
    tool, script = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "folder"))
        for name in FIXTURE:
            open(os.path.join(folder, name), "w").close()
        cases = list(CASES)
        # Every option the tool lists for a command is offered after "--" or "-".
        for command in ("build", "inspect", "verify", "unpack"):
            cases.append(([command, "-"], help_options(tool, command)))
        for words, expected in cases:
            offered, errors = complete(tool, script, folder, words)
            if offered != expected or errors:
                failed += 1
                print("FAILED: mkinstaller %s<Tab> offers %s, not %s %s" %
                      (" ".join(words), sorted(offered), sorted(expected), errors))
    print("%d completion cases, %d failed" % (len(cases), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
