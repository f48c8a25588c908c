#!/usr/bin/env python3
"""The manual page against the tool it describes.

Usage: check_manual.py MKINSTALLER MANPAGE

- groff reads the page without a warning;
- every command and every option that `mkinstaller [COMMAND] --help` lists is described,
  each option under its command;
- the project-file keys the manual lists are the keys the tool accepts: each listed key
  is accepted, and each build option whose name the tool accepts as a key is listed;
- the examples run as printed and build an installer that verifies.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")

failures = []


def fail(message):
    failures.append(message)
    print("FAILED:", message)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def help_sections(tool, command=None):
    """{"Options": [...lines], "Subcommands": [...], ...} of CLI11's help text."""
    args = [tool] + ([command] if command else []) + ["--help"]
    sections, current = {}, None
    for line in run(args).stdout.splitlines():
        if line and not line.startswith(" "):
            current = line.rstrip(":") if line.endswith(":") else None
            sections.setdefault(current, [])
        elif current and line.startswith("  "):
            sections[current].append(line[2:])
    return sections


def option_names(tool, command):
    names = []
    for entry in help_sections(tool, command).get("Options", []):
        names += entry.split("  ")[0].split(" ")[0].split(",")
    return [n for n in names if n not in ("-h", "--help")]


def commands(tool):
    return [entry.split()[0] for entry in help_sections(tool).get("Subcommands", [])]


def rendered_sections(page):
    """The page as plain text, split into {SECTION: [lines]}."""
    text = run(["groff", "-man", "-Tascii", "-P-cbu", page], check=True).stdout
    sections, current = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            current = line
            sections[current] = []
        elif current:
            sections[current].append(line)
    return sections


def entries(lines, indent=7):
    """The tags of the tagged paragraphs, at `indent` spaces. A tag shorter than the
    paragraph's indent of 7 shares its line with the paragraph's text."""
    tags = []
    for line in lines:
        if re.match(r"^ {%d}\S" % indent, line):
            short = len(line) > indent + 7 and line[indent + 6] == " " and line[indent + 7] != " "
            tags.append(line[indent:indent + 6].strip() if short else line.strip())
    return tags


def options_by_command(lines):
    """{command: set of option names} from the OPTIONS section's subsections."""
    result, current = {}, []
    for line in lines:
        if re.match(r"^ {3}\S", line):
            current = [c.strip() for c in line.split(",")]
            for c in current:
                result.setdefault(c, set())
        elif re.match(r"^ {7}-", line):
            for c in current:
                result[c].update(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", line))
    return result


def cover_formats(text):
    """The formats listed after "Cover picture beside the license:" ("BMP, ... or PCX")."""
    text = re.sub(r"\s+", " ", text)
    match = re.search(r"Cover picture beside the license: ([A-Z, ]+(?: or [A-Z]+))", text)
    return set(re.findall(r"[A-Z]+", match.group(1))) if match else set()


def key_is_known(tool, key, folder):
    project = os.path.join(folder, "key.toml")
    with open(project, "w") as f:
        f.write('%s = "x"\n' % key)
    result = run([tool, "build", "--project", project], cwd=folder)
    return "unknown setting" not in result.stderr


def check_example(tool, lines):
    """Runs the EXAMPLES section: the project file, then each block of commands."""
    blocks, block = [], []
    for line in lines + [""]:
        if line.startswith(" " * 14):
            block.append(line[14:])
        elif block and not line.strip():
            blocks.append(block)
            block = []
    if len(blocks) < 2:
        fail("the EXAMPLES section has no project file and commands")
        return
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "product.toml"), "w") as f:
            f.write("\n".join(blocks[0]) + "\n")
        # The files the project file names.
        os.makedirs(os.path.join(folder, "product"))
        with open(os.path.join(folder, "product", "example.exe"), "wb") as f:
            f.write(b"MZ the installed program")
        with open(os.path.join(folder, "license.txt"), "w") as f:
            f.write("License of the example\n")
        shutil.copy(os.path.join(EXAMPLES, "sample-product.ico"), os.path.join(folder, "product.ico"))
        for commands_block in blocks[1:]:
            script = "\n".join(commands_block).replace("\\\n", " ")
            script = re.sub(r"(?m)^mkinstaller ", '"$MKINSTALLER" ', script)
            for existing in ("example-setup.exe", "unpacked"):
                shutil.rmtree(os.path.join(folder, existing), ignore_errors=True)
                if os.path.isfile(os.path.join(folder, existing)):
                    os.remove(os.path.join(folder, existing))
            result = run(["sh", "-ec", script], cwd=folder, env=dict(os.environ, MKINSTALLER=tool))
            if result.returncode != 0:
                fail("the example\n%s\nfails: %s%s" % (script, result.stdout, result.stderr))
            elif "verify" in script and "ready to ship" not in result.stdout:
                fail("the example's installer does not verify:\n" + result.stdout)
            elif not os.path.isfile(os.path.join(folder, "example-setup.exe")):
                fail("the example\n%s\nwrites no example-setup.exe" % script)


def main():
    tool, page = sys.argv[1], sys.argv[2]

    warnings = run(["groff", "-man", "-ww", "-z", page])
    if warnings.returncode != 0 or warnings.stderr:
        fail("groff warns about the page:\n" + warnings.stderr)

    sections = rendered_sections(page)
    for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "PROJECT FILE",
                 "EXIT STATUS", "EXAMPLES"):
        if name not in sections:
            fail("the page has no %s section" % name)
    if failures:
        return 1

    described_commands = entries(sections["COMMANDS"])
    documented_options = options_by_command(sections["OPTIONS"])
    tool_commands = commands(tool)
    if not tool_commands:
        fail("%s --help lists no command" % tool)
    for command in tool_commands:
        if command not in described_commands:
            fail("the command %s is not described under COMMANDS" % command)
        if command not in documented_options:
            fail("OPTIONS has no part for the command %s" % command)
            continue
        for option in option_names(tool, command):
            if option not in documented_options[command]:
                fail("the option %s of %s is not described under OPTIONS" % (option, command))

    listed_keys = [k.strip() for entry in entries(sections["PROJECT FILE"]) for k in entry.split(",")]
    with tempfile.TemporaryDirectory() as folder:
        for key in listed_keys:
            if not key_is_known(tool, key, folder):
                fail("the manual lists the project-file key %s, which the tool does not know" % key)
        for option in option_names(tool, "build"):
            if not option.startswith("--"):
                continue
            key = option[2:].replace("-", "_")
            if key_is_known(tool, key, folder) and key not in listed_keys:
                fail("the project-file key %s is not listed under PROJECT FILE" % key)

    # One status for each kind of failure a script tells apart.
    statuses = entries(sections["EXIT STATUS"])
    if statuses != ["0", "1", "2", "3", "4"]:
        fail("EXIT STATUS describes %s, not 0 to 4" % statuses)

    # The cover formats the help names are the ones the manual names.
    help_formats = cover_formats(run([tool, "build", "--help"]).stdout)
    page_formats = cover_formats(" ".join(sections["OPTIONS"]))
    if not help_formats or help_formats != page_formats:
        fail("the cover formats differ: --help names %s, the manual %s" % (sorted(help_formats), sorted(page_formats)))

    check_example(tool, sections["EXAMPLES"])

    if not failures:
        print("the manual describes every command, option and project-file key; its examples run")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
