#!/usr/bin/env python3
"""Makes a command-line program's manual page and its bash completion from its --help text,
so that neither can drift from what the program says.

    help_page.py man EXE VERSION DATE SECTIONS OUTPUT
    help_page.py completion EXE OUTPUT

EXE is run with --help and --version (with no display: a window program must answer both
before its window toolkit starts). VERSION is the version the build expects: a program that
prints another one is refused. DATE (YYYY-MM-DD) goes into the page's title line. SECTIONS
holds the page's NAME line and its hand-written sections, each under a line "[TITLE]" and
written in man(7) markup; SEE ALSO comes last, the others after the sections made from the
help text.

The help text is read by this program's conventions:

- it begins with the usage lines: "usage: PROGRAM ..." and lines indented to PROGRAM;
- blocks are separated by blank lines; a paragraph at the margin is text of DESCRIPTION,
  or the EXIT STATUS section when it begins with "Exit status:";
- a line at the margin ending in ":" heads a section of its own ("Options:" heads OPTIONS;
  "Pitch-test chart (--pitch-test ...):" heads PITCH-TEST CHART, its parenthesis becoming
  the section's first line);
- an indented line beginning with an option ("  --views N   text") is an option and its
  description, continued by the lines indented further; "  1. text" is a numbered step;
  an indented line beginning with a label ("  Exit status: ...", "  Example: ...") starts a
  paragraph of its own.

Every problem ends the program with a message and exit status 1, so that a build stops."""
import datetime
import os
import re
import subprocess
import sys

OPTION = re.compile(r"^(\s+)(-[-A-Za-z0-9]+(?:, +-[-A-Za-z0-9]+)*)((?: [A-Z][A-Z0-9_:.,]*)?)"
                    r"(?: {2,}(\S.*))?$")
STEP = re.compile(r"^(\s+)(\d+)\.\s+(\S.*)$")
LABEL = re.compile(r"^[A-Z][a-z]*(?: [a-z]+)?: ")
HEADING = re.compile(r"^(\S[^(]*?)(?: \((.*)\))?:$")
USAGE_OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][-A-Za-z0-9]*)(?: ([A-Z][A-Z0-9_:.]*))?")


def fail(message):
    sys.exit("help_page.py: " + message)


def run(exe, option):
    """The standard output of `exe option`, run without a display."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    try:
        r = subprocess.run([exe, option], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as e:
        fail("%s %s did not answer: %s" % (exe, option, e))
    if r.returncode != 0 or not r.stdout.strip():
        fail("%s %s exited with %d and printed nothing usable%s" %
             (exe, option, r.returncode, (": " + r.stderr.strip()) if r.stderr.strip() else ""))
    return r.stdout


# Reading the help text.

class Help:
    def __init__(self):
        self.program = ""
        self.usage = []          # the argument lists after the program's name
        self.sections = []       # (title, first line or None, [items])
        self.options = []        # (names, argument name or "")


def blocks(text):
    block = []
    for line in text.splitlines():
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


def section(help_, title, first=None):
    for s in help_.sections:
        if s[0] == title:
            return s
    s = (title, first, [])
    help_.sections.append(s)
    return s


def body_items(lines, options):
    """The items of an indented block: ("option", names, arg, text), ("step", n, text) and
    ("para", text); `options` collects every option met."""
    items = []
    for line in lines:
        indent = len(line) - len(line.lstrip())
        text = line.strip()
        last = items[-1] if items else None
        m = OPTION.match(line)
        if m and len(m.group(1)) <= 4:
            names = [n.strip() for n in m.group(2).split(",")]
            arg = m.group(3).strip()
            options.append((names, arg))
            items.append(["option", names, arg, m.group(4) or "", indent])
            continue
        m = STEP.match(line)
        if m:
            items.append(["step", m.group(2), m.group(3), indent])
            continue
        if last and last[0] in ("option", "step") and indent > last[-1]:
            last[-2] = (last[-2] + " " + text).strip()
        elif last and last[0] == "para" and not LABEL.match(text):
            last[1] += " " + text
        else:
            items.append(["para", text])
    return items


def parse(text):
    help_ = Help()
    all_blocks = list(blocks(text))
    if not all_blocks or not all_blocks[0][0].lower().startswith("usage: "):
        fail("the help text does not begin with \"usage: PROGRAM ...\"")
    first = all_blocks[0]
    words = first[0].split(None, 2)
    help_.program = words[1]
    help_.usage.append(words[2] if len(words) > 2 else "")
    rest = []
    for line in first[1:]:
        w = line.split(None, 1)
        if w[0] == help_.program and line.startswith(" "):
            help_.usage.append(w[1] if len(w) > 1 else "")
        else:
            rest.append(line)
    for usage in help_.usage:
        for name, arg in USAGE_OPTION.findall(usage):
            help_.options.append(([name], arg))
    for block in ([rest] if rest else []) + all_blocks[1:]:
        head = HEADING.match(block[0])
        if head and not block[0].startswith(" "):
            title = "OPTIONS" if head.group(1) == "Options" else head.group(1).upper()
            sec = section(help_, title, head.group(2))
            sec[2].extend(body_items(block[1:], help_.options))
        elif block[0].startswith(" "):
            sec = help_.sections[-1] if help_.sections else section(help_, "DESCRIPTION")
            sec[2].extend(body_items(block, help_.options))
        elif block[0].startswith("Exit status:"):
            paragraph = " ".join(l.strip() for l in block)[len("Exit status:"):].strip()
            section(help_, "EXIT STATUS")[2].append(["para", paragraph])
        else:
            section(help_, "DESCRIPTION")[2].extend(body_items(["  " + l for l in block],
                                                               help_.options))
    return help_


# The manual page.

# Characters beyond ASCII in the programs' help, as groff's own glyph names (groff reads its
# input as Latin-1 and warns on the bytes of UTF-8).
ROFF_GLYPHS = {"\u2014": "\\(em", "\u2013": "\\(en", "\u00d7": "\\(mu", "\u2192": "\\(->",
               "\u00b7": "\\(pc", "\u2212": "\\-", "\u00b0": "\\(de", "\u2264": "\\(<=",
               "\u2265": "\\(>=", "\u00bd": "\\(12", "\u2026": "...", "\u2019": "\\(cq"}


def roff_text(text):
    """Plain text as man(7) text: backslashes escaped, options' hyphens as minus signs, the
    characters beyond ASCII by their glyph names (any other as a Unicode escape)."""
    text = text.replace("\\", "\\e")
    text = "".join(ROFF_GLYPHS.get(c, c if ord(c) < 128 else "\\[u%04X]" % ord(c)) for c in text)
    text = re.sub(r"(?<![\w-])(--?)(?=[A-Za-z])", lambda m: "\\-" * len(m.group(1)), text)
    return text


def roff_line(text):
    text = roff_text(text)
    return "\\&" + text if text[:1] in (".", "'") else text


def synopsis_line(program, args):
    """`program args` with options in bold and argument names in italics."""
    out = []
    for word in re.split(r"(\s+|[][|])", args):
        if not word or word.isspace() or word in "[]|":
            out.append(word)
        elif word.startswith("-"):
            out.append("\\fB%s\\fR" % roff_text(word))
        elif re.fullmatch(r"[A-Z][A-Z0-9_:.]*", word):
            out.append("\\fI%s\\fR" % word)
        else:
            out.append(roff_text(word))
    return ".B %s\n%s" % (program, "".join(out).strip())


def item_roff(item):
    kind = item[0]
    if kind == "option":
        names = ", ".join("\\fB%s\\fR" % roff_text(n) for n in item[1])
        arg = " \\fI%s\\fR" % item[2] if item[2] else ""
        return ".TP\n%s%s\n%s" % (names, arg, roff_line(item[3]))
    if kind == "step":
        return ".IP %s. 4\n%s" % (item[1], roff_line(item[2]))
    return ".PP\n%s" % roff_line(item[1])


def read_sections(path):
    sections = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.fullmatch(r"\[([A-Z][A-Z ]*)\]", line)
            if m:
                sections.append([m.group(1), []])
            elif sections:
                sections[-1][1].append(line)
            elif line.strip():
                fail("%s: text before the first [SECTION] line" % path)
    found = {s[0]: "\n".join(s[1]).strip() for s in sections}
    if not found.get("NAME"):
        fail("%s has no [NAME] section" % path)
    return [(t, found[t]) for t, _ in sections]


def man_page(exe, version, date, sections_path):
    help_ = parse(run(exe, "--help"))
    said = run(exe, "--version").split()
    if said[-1:] != [version]:
        fail("%s --version says \"%s\", the build is %s" % (exe, " ".join(said), version))
    written = read_sections(sections_path)
    try:
        month = datetime.date.fromisoformat(date).strftime("%B %Y")
    except ValueError:
        fail("the date \"%s\" is not YYYY-MM-DD" % date)
    program = help_.program
    out = ['.TH %s 1 "%s" "%s %s" "User Commands"' % (program.upper(), month, program, version),
           ".SH NAME", dict(written)["NAME"], ".SH SYNOPSIS"]
    out.append("\n.br\n".join(synopsis_line(program, u) for u in help_.usage))
    order = sorted(help_.sections, key=lambda s: s[0] == "EXIT STATUS")
    for title, first, items in order:
        out.append(".SH %s" % title)
        if first:
            out.append(".B %s\n.br" % roff_text(first))
        started = bool(first)
        for item in items:
            text = item_roff(item)
            if not started and text.startswith(".PP\n"):
                text = text[len(".PP\n"):]
            out.append(text)
            started = True
    for title, text in written:
        if title not in ("NAME", "SEE ALSO"):
            out.append(".SH %s\n%s" % (title, text))
    if "SEE ALSO" in dict(written):
        out.append(".SH SEE ALSO\n%s" % dict(written)["SEE ALSO"])
    return "\n".join(out) + "\n"


# The bash completion.

def argument_kind(arg):
    if not arg:
        return "flag"
    if arg.endswith("DIR"):
        return "dir"
    if arg.endswith(("FILE", "PATH", "MAP")) or arg in ("OUTPUT", "PRINT"):
        return "file"
    return "value"


def completion(exe):
    help_ = parse(run(exe, "--help"))
    kinds = {}
    for names, arg in help_.options:
        for name in names:
            if kinds.get(name, "flag") == "flag":
                kinds[name] = argument_kind(arg)
    if not kinds:
        fail("%s --help lists no options" % exe)
    function = "_" + re.sub(r"\W", "_", help_.program)
    arms = []
    for kind, action in (("dir", "_filedir -d"), ("file", "_filedir"), ("value", "")):
        names = sorted(n for n, k in kinds.items() if k == kind)
        if names:
            body = ("            %s\n" % action if action else "") + "            return\n"
            arms.append("        %s)\n%s            ;;" % (" | ".join(names), body))
    case = ("    case $prev in\n%s\n    esac\n\n" % "\n".join(arms)) if arms else ""
    return ("# bash completion for %(program)s, made by the build from its --help text.\n"
            "\n"
            "%(function)s()\n"
            "{\n"
            "    local cur prev words cword\n"
            "    _init_completion || return\n"
            "\n"
            "%(case)s"
            "    if [[ $cur == -* ]]; then\n"
            "        COMPREPLY=($(compgen -W '%(options)s' -- \"$cur\"))\n"
            "        return\n"
            "    fi\n"
            "    _filedir\n"
            "} &&\n"
            "    complete -F %(function)s %(program)s\n"
            "\n"
            "# ex: filetype=sh\n") % {
                "program": help_.program, "function": function, "case": case,
                "options": " ".join(sorted(kinds))}


def write(path, text):
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    args = sys.argv[1:]
    if len(args) == 6 and args[0] == "man":
        write(args[5], man_page(args[1], args[2], args[3], args[4]))
    elif len(args) == 3 and args[0] == "completion":
        write(args[2], completion(args[1]))
    else:
        fail("usage: help_page.py man EXE VERSION DATE SECTIONS OUTPUT\n"
             "       help_page.py completion EXE OUTPUT")


if __name__ == "__main__":
    main()
