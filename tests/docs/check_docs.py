#!/usr/bin/env python3
"""Checks the documents against the sources.

    check_docs.py <source folder>     check the project
    check_docs.py --self-test         show that each check finds its fault

1. Every relative link in README.md and docs/*.md resolves: the file or
   folder exists, and an #anchor names a heading of the target as GitHub
   forms heading anchors.
2. Every text the program can print appears in docs/BEHAVIOUR.md and in the
   man page packaging/Quillverantix.1; the Send To companion's texts (its
   sources and notifiers) in docs/BEHAVIOUR.md and its own man page,
   packaging/quillverantix-sendto.1. The texts come from the sources, not
   from a list kept by hand: every string literal of each file under app/,
   codec/ and platform/ that prints (calls Print, PrintFormatted or
   PrintCause, or writes to standard error), but for the console layer
   itself, and of the companion's sources that make a notification's
   texts themselves (app/data_url*.cpp, app/sendto_texts.cpp). A literal
   is cut at its line ends; a printf conversion (%s, %llu) stands for any
   word, such as "N" or "path". Line ends, runs of white space, Markdown
   code marks and roff's fonts and escapes do not count. The texts of the
   codec's decoder (functions named *Decode*), which the program never
   runs, need to be in docs/BEHAVIOUR.md only. The texts the program
   prints and the companion reads back are constants in app/messages.h:
   every string literal there is a text of the program's.
3. The media types of the data: URLs in docs/BEHAVIOUR.md are those of the
   code's tables (app/media_type.cpp): its content table lists every type
   of `kContentRules` and no other, and its extension table pairs each
   extension with the type that `kExtensionRules` gives it, no more.
4. The Send To companion's time limits are documented as the shipped ones
   (`kShippedWatchLimits` in app/sendto_limits.h): each limit's sentence in
   docs/BEHAVIOUR.md, the companion's man page and the Windows read-me
   names the duration in force.

Exits 1 and names each fault when a check fails.
"""
import os
import re
import sys
import tempfile

# --- C++ sources -----------------------------------------------------------

SOURCE_FOLDERS = ("app", "codec", "platform")
# The layer that Print itself is: its literals are line ends, not texts.
CONSOLE_LAYER = {os.path.join("platform", "console_output.cpp")}
PRINTS = re.compile(r"\bPrint(Formatted|Cause)?\s*\(|\bstderr\b|std::cerr")
# Sources whose texts reach the user in a notification, without a print.
NOTIFIES = re.compile(r"(^|/)app/(data_url\w*|sendto_texts)\.cpp$")
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "'": "'", "\\": "\\",
           "0": "\0"}


def without_comments(code):
    """The code with its comments blanked; string and character literals
    kept (a "//" inside a literal is no comment)."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"'
                         r"|'(?:\\.|[^'\\\n])*'", re.S)
    return pattern.sub(
        lambda m: m.group(0) if m.group(0)[0] in "\"'" else " ", code)


def decode_literal(body):
    def escape(match):
        text = match.group(1)
        if text[0] == "x":
            return chr(int(text[1:], 16))
        return ESCAPES.get(text, text)
    return re.sub(r"\\(x[0-9a-fA-F]+|.)", escape, body)


# A function's definition starts at the line's start; its body is indented.
DEFINITION = re.compile(r"^(?:[\w:<>,*&]+[ \t]+)+[*&]*([\w:]+)\s*\(", re.M)


def string_literals(code):
    """(text, function) for the string literals of `code` outside comments
    and #include lines, adjacent ones joined as the compiler joins them;
    function is the name of the function whose definition holds it."""
    code = without_comments(code)
    code = re.sub(r"^\s*#\s*include[^\n]*", " ", code, flags=re.M)
    starts = [(m.start(), m.group(1)) for m in DEFINITION.finditer(code)]
    literals = []
    literal = re.compile(r'(?<![\w\'])"((?:\\.|[^"\\\n])*)"')
    last_end = None
    for match in literal.finditer(code):
        text = decode_literal(match.group(1))
        if last_end is not None and not code[last_end:match.start()].strip():
            literals[-1] = (literals[-1][0] + text, literals[-1][1])
        else:
            function = ""
            for start, name in starts:
                if start > match.start():
                    break
                function = name
            literals.append((text, function))
        last_end = match.end()
    return literals


CONVERSION = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z|j|t)?[diouxXsc]")


def fragments(literal):
    """The lines of a literal that say something (two letters or more), as
    patterns: a conversion stands for any word."""
    result = []
    for line in re.split(r"\r\n|\n|\r", literal):
        line = line.strip()
        if len(re.findall(r"[A-Za-z]", CONVERSION.sub("", line))) < 2:
            continue
        parts = [re.escape(re.sub(r"\s+", " ", part))
                 for part in CONVERSION.split(line.replace("%%", "%"))]
        result.append((line, r"\S+".join(parts)))
    return result


# The texts both programs share, printed by the program from there.
MESSAGES = os.path.join("app", "messages.h")
CONSTANT = re.compile(r"\b(k\w+)(?:\[\])?\s*=\s*$")


def shared_texts(root, texts):
    """Adds the texts of app/messages.h to `texts`, each placed at its
    constant's name."""
    path = os.path.join(root, MESSAGES)
    if not os.path.exists(path):
        return
    code = open(path, encoding="utf-8").read()
    declarations = without_comments(code).split(";")
    for declaration in declarations:
        name = CONSTANT.search(declaration.split('"')[0])
        for literal, _ in string_literals(declaration):
            for text in fragments(literal):
                texts.setdefault(text, []).append(
                    (MESSAGES, name.group(1) if name else ""))


def printed_texts(root):
    """{(text, pattern): [(file, function)]} for every text that the sources
    print."""
    texts = {}
    shared_texts(root, texts)
    for folder in SOURCE_FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                if relative in CONSOLE_LAYER:
                    continue
                code = open(path, encoding="utf-8").read()
                if not (PRINTS.search(without_comments(code)) or
                        NOTIFIES.search(relative.replace(os.sep, "/"))):
                    continue
                for literal, function in string_literals(code):
                    for text in fragments(literal):
                        texts.setdefault(text, []).append((relative, function))
    return texts


# --- Documents -------------------------------------------------------------

def flat(text):
    """White space of any kind and length as one blank."""
    return " ".join(text.split())


def markdown_text(markdown):
    """Markdown's words without its code marks and character escapes."""
    text = markdown.replace("`", "")
    text = re.sub(r"\\([\\`*_{}\[\]()#+\-.!|\"'<>~])", r"\1", text)
    return flat(text)


ROFF_NAMED = {"->": "\u2192", "<-": "\u2190", "em": "\u2014", "en": "\u2013",
              "dq": '"', "aq": "'", "lq": "\u201c", "rq": "\u201d",
              "bu": "\u2022", "co": "\u00a9", "mu": "\u00d7", "hy": "-"}
FONT_MACROS = {"B", "I", "R", "BI", "IB", "BR", "RB", "IR", "RI", "SB", "SM"}


def roff_arguments(line):
    """A request's arguments: blank-separated, "quoted" ones whole ("" in
    them is a quote)."""
    arguments = []
    for match in re.finditer(r'"((?:[^"]|"")*)"?|(\S+)', line):
        if match.group(1) is not None:
            arguments.append(match.group(1).replace('""', '"'))
        else:
            arguments.append(match.group(2))
    return arguments


def roff_unescape(text):
    text = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", text)   # font changes
    text = re.sub(r"\\\((..)", lambda m: ROFF_NAMED.get(m.group(1), ""), text)
    text = re.sub(r"\\\[([^\]]*)\]",
                  lambda m: ROFF_NAMED.get(m.group(1), ""), text)
    text = re.sub(r"\\[&|^%]", "", text)               # zero-width marks
    text = re.sub(r"\\[~ 0]", " ", text)                  # unbreakable spaces
    text = text.replace("\\-", "-").replace("\\e", "\\").replace("\\\\", "\\")
    return text


def man_text(roff):
    """The words of a man page as a reader sees them."""
    words = []
    for line in roff.splitlines():
        if re.match(r"^[.']\s*\\\"", line):          # a comment
            continue
        request = re.match(r"^[.']\s*(\w+)\s*(.*)$", line)
        if request:
            name, rest = request.groups()
            joiner = "" if name in FONT_MACROS and len(name) == 2 else " "
            line = joiner.join(roff_arguments(rest))
        words.append(roff_unescape(line))
    return flat(" ".join(words))


def github_anchor(heading):
    """The anchor GitHub gives a heading: its text lower-cased, without
    punctuation but for "-" and "_", blanks made "-"."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)   # links
    text = re.sub(r"<[^>]+>", "", text)                          # HTML tags
    text = text.replace("`", "").replace("*", "")
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def outside_fences(markdown):
    """The Markdown without its fenced code blocks."""
    return re.sub(r"^(```|~~~).*?^\1[^\n]*$", "", markdown, flags=re.S | re.M)


def outside_code(markdown):
    """The Markdown without its fenced blocks and inline code."""
    return re.sub(r"`[^`\n]*`", "", outside_fences(markdown))


def anchors_of(markdown):
    anchors, seen = set(), {}
    for match in re.finditer(r"^#{1,6}\s+(.*?)\s*#*\s*$",
                             outside_fences(markdown) + "\n", re.M):
        anchor = github_anchor(match.group(1))
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        anchors.add(anchor if count == 0 else f"{anchor}-{count}")
    anchors.update(re.findall(r'<a\s+(?:name|id)="([^"]+)"', markdown))
    return anchors


LINK = re.compile(r"\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)"
                  r"|^\s*\[[^\]]+\]:\s*(\S+)"
                  r"|<(?:a|img)\s[^>]*?(?:href|src)=\"([^\"]+)\"", re.M)


def link_faults(root, documents):
    faults = []
    for document in documents:
        path = os.path.join(root, document)
        markdown = open(path, encoding="utf-8").read()
        for match in LINK.finditer(outside_code(markdown)):
            target = next(group for group in match.groups() if group)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue                            # http:, mailto:, ...
            file_part, _, anchor = target.partition("#")
            resolved = (os.path.normpath(os.path.join(os.path.dirname(path),
                                                      file_part))
                        if file_part else path)
            if not os.path.exists(resolved):
                faults.append(f"{document}: link to {target}: no such file")
                continue
            if anchor and resolved.endswith(".md"):
                target_text = open(resolved, encoding="utf-8").read()
                if anchor not in anchors_of(target_text):
                    faults.append(f"{document}: link to {target}: no heading "
                                  f"with the anchor #{anchor}")
    return faults


# The Send To companion's own sources: what they print is documented in its
# man page.
COMPANION = re.compile(
    r"(^|/)(sendto\w*|data_url\w*|notifier|program_runner)\.cpp$")


def companions(places):
    """True for a text that the Send To companion's sources print."""
    return any(COMPANION.search(file.replace(os.sep, "/"))
               for file, _ in places)


def programs(places):
    """True for a text that the program's own sources print."""
    return not all(COMPANION.search(file.replace(os.sep, "/"))
                   for file, _ in places)


def decoder_only(places):
    """True for a text printed only by the codec's decoder, which the
    program never runs."""
    return all("Decode" in function for _, function in places)


def message_faults(root, texts, documents):
    faults = []
    for document, render, wanted in documents:
        path = os.path.join(root, document)
        if not os.path.exists(path):
            faults.append(f"{document}: missing")
            continue
        content = render(open(path, encoding="utf-8").read())
        for (text, pattern), places in sorted(texts.items()):
            if wanted(places) and not re.search(pattern, content):
                where = ", ".join(sorted({f"{file} ({function})"
                                          for file, function in places}))
                faults.append(f"{document}: does not hold the text "
                              f"\"{text}\" (printed in {where})")
    return faults


# --- Media types -----------------------------------------------------------

MEDIA_TYPES = os.path.join("app", "media_type.cpp")
CONTENT_RULE = re.compile(r'ContentRule\{\s*"([^"]+)"')
EXTENSION_RULE = re.compile(r'ExtensionRule\{\s*"([^"]+)"\s*,\s*"([^"]+)"')
MEDIA_TYPE = re.compile(r"`([a-z]+/[\w.+-]+)`")


def table_rows(markdown, first_heading):
    """The cells of each row of the table whose header's first cell starts
    with `first_heading`, the header and its rule left out."""
    rows, inside = [], False
    for line in markdown.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.lstrip().startswith("|"):
            inside = False
        elif cells[0].startswith(first_heading):
            inside = True
        elif inside and not set(line) <= set("|-: "):
            rows.append(cells)
    return rows


def media_type_faults(root):
    """Where the media-type tables of docs/BEHAVIOUR.md and the code's
    tables disagree."""
    path = os.path.join(root, MEDIA_TYPES)
    if not os.path.exists(path):
        return []
    code = without_comments(open(path, encoding="utf-8").read())
    behaviour = open(os.path.join(root, "docs", "BEHAVIOUR.md"),
                     encoding="utf-8").read()
    faults = []
    coded = set(CONTENT_RULE.findall(code))
    documented = {kind for row in table_rows(behaviour, "Content")
                  for kind in MEDIA_TYPE.findall(row[-1])}
    for kind in sorted(coded - documented):
        faults.append(f"BEHAVIOUR.md: the content table lacks {kind} "
                      f"({MEDIA_TYPES}: kContentRules)")
    for kind in sorted(documented - coded):
        faults.append(f"BEHAVIOUR.md: the content table's {kind} is not "
                      f"in {MEDIA_TYPES}'s kContentRules")
    coded = {(extension.lower(), kind)
             for extension, kind in EXTENSION_RULE.findall(code)}
    documented = set()
    for row in table_rows(behaviour, "Extension"):
        kinds = MEDIA_TYPE.findall(row[-1])
        for extension in re.findall(r"`\.([\w+-]+)`", row[0]):
            documented.update((extension.lower(), kind) for kind in kinds)
    for extension, kind in sorted(coded - documented):
        faults.append(f"BEHAVIOUR.md: the extension table lacks .{extension}"
                      f" as {kind} ({MEDIA_TYPES}: kExtensionRules)")
    for extension, kind in sorted(documented - coded):
        faults.append(f"BEHAVIOUR.md: the extension table's .{extension} as "
                      f"{kind} is not in {MEDIA_TYPES}'s kExtensionRules")
    return faults


# --- The companion's time limits -------------------------------------------

LIMITS = os.path.join("app", "sendto_limits.h")
SHIPPED_LIMITS = re.compile(r"kShippedWatchLimits\s*\{(.*?)\};", re.S)
DURATION = re.compile(r"(?:std::chrono::)?(seconds|milliseconds)\((\d+)\)")
WINDOWS_README = os.path.join("packaging", "windows", "README.txt.in")
# Each limit in the order of WatchLimits' fields: the sentence that names
# it ({} is the duration) and the documents that must hold it.
LIMIT_SENTENCES = [
    ("stillWorkingAfter", r"still (?:going|working) after {}",
     ("docs/BEHAVIOUR.md", "packaging/quillverantix-sendto.1",
      WINDOWS_README)),
    ("notRespondingAfter", r"that for {}",
     ("docs/BEHAVIOUR.md", "packaging/quillverantix-sendto.1",
      WINDOWS_README)),
    ("processorStep", r"(?:than|under) {} of processor time",
     ("docs/BEHAVIOUR.md", "packaging/quillverantix-sendto.1",
      WINDOWS_README)),
    ("notificationLimit", r"notification has {}",
     ("docs/BEHAVIOUR.md", "packaging/quillverantix-sendto.1")),
]


def duration_pattern(unit, count):
    """How the documents write a duration: "5 seconds" or "5 s", "a second"
    for one, "500 milliseconds" or "500 ms"."""
    milliseconds = count * 1000 if unit == "seconds" else count
    if milliseconds == 1000:
        return r"(?:a|1) (?:second|s)\b"
    if milliseconds % 1000 == 0:
        return rf"{milliseconds // 1000} (?:seconds|s)\b"
    return rf"{milliseconds} (?:milliseconds|ms)\b"


def limit_faults(root):
    """Where a document names another duration than a shipped limit's."""
    path = os.path.join(root, LIMITS)
    if not os.path.exists(path):
        return []
    shipped = SHIPPED_LIMITS.search(
        without_comments(open(path, encoding="utf-8").read()))
    durations = DURATION.findall(shipped.group(1)) if shipped else []
    if len(durations) != len(LIMIT_SENTENCES):
        return [f"{LIMITS}: kShippedWatchLimits does not hold "
                f"{len(LIMIT_SENTENCES)} durations: the check is broken"]
    faults = []
    for (name, sentence, documents), (unit, count) in zip(LIMIT_SENTENCES,
                                                          durations):
        pattern = sentence.format(duration_pattern(unit, int(count)))
        for document in documents:
            text = open(os.path.join(root, document), encoding="utf-8").read()
            render = man_text if document.endswith(".1") else markdown_text
            if not re.search(pattern, render(text), re.I):
                faults.append(f"{document}: does not give {name} as "
                              f"{unit}({count}) ({LIMITS})")
    return faults


def check(root):
    documents = ["README.md"] + sorted(
        os.path.join("docs", name)
        for name in os.listdir(os.path.join(root, "docs"))
        if name.endswith(".md"))
    texts = printed_texts(root)
    if not texts:
        return ["no printed texts found in the sources: the search is broken"]
    documented_texts = message_faults(
        root, texts,
        [(os.path.join("docs", "BEHAVIOUR.md"), markdown_text, lambda _: True),
         (os.path.join("packaging", "Quillverantix.1"), man_text,
          lambda places: programs(places) and not decoder_only(places)),
         (os.path.join("packaging", "quillverantix-sendto.1"), man_text,
          companions)])
    return (link_faults(root, documents) + documented_texts +
            media_type_faults(root) + limit_faults(root))


# --- Self-test -------------------------------------------------------------

GOOD_SOURCE = r'''#include "platform/console_output.h"
// Print("A comment is never printed\r\n");
void Run(bool copied) {
  Print(copied ? "It went well" : "It went "
                                  "badly\r\n");
  PrintFormatted("Error1 no memory for %llu bytes\r\n", 5ull);
  Print("\r\n");
}
int Base64Decode(int length) {
  PrintFormatted("Decode Error1 length=%d\r\n", length);
  return 0;
}
'''
GOOD_BEHAVIOUR = """# Behaviour
## What it prints
| Situation | Message |
|---|---|
| fine | `It went well` |
| not | `It went badly` |
| memory | `Error1 no memory for N
bytes` |
| the decoder | `Decode Error1 length=N` |
| Send To | `Nothing was chosen.` |
| shared | `Both read this` |

| Content | Type |
|---|---|
| `89 50 4E 47` | `image/png` |
| `wOFF`, `wOF2` | `font/woff`, `font/woff2` |

| Extension (any case) | Type |
|---|---|
| `.js`, `.mjs` | `text/javascript` |

A run still going after 5 s is announced; one that for 60 seconds did
nothing, using less than a second of processor time, is ended. Each
notification has 3 seconds.

See [the man page](../packaging/Quillverantix.1) and
[this part](#what-it-prints), [the other](OTHER.md#a-b_c-d).
"""
GOOD_MAN = r""".TH X 1
.SH DIAGNOSTICS
.TP
.B "It went well"
.TP
.B "It went badly"
.TP
.BI "Error1 no memory for " n " bytes"
.TP
.B "Both read this"
"""
GOOD_COMPANION_SOURCE = r'''#include <cstdio>
void Tell() { std::fputs("Nothing was chosen.\n", stderr); }
'''
GOOD_COMPANION_MAN = r""".TH Y 1
.SH DESCRIPTION
Without a file it says \(lqNothing was chosen.\(rq
Each notification has 3
seconds.
A run still going after 5 seconds is announced.
One that for 60 seconds did nothing, using under a second of processor
time, is ended.
"""
GOOD_WINDOWS_README = """A run still going after 5 seconds is announced.
One that for 60 seconds did nothing, using under
a second of processor time, is ended.
"""
GOOD_LIMITS = r'''inline constexpr WatchLimits kShippedWatchLimits{
    std::chrono::seconds(5), std::chrono::seconds(60),
    std::chrono::milliseconds(1000), std::chrono::seconds(3)};
'''
GOOD_MESSAGES = r'''#pragma once
#include <string_view>
// Printed by the program, read by the companion: "Never a text".
inline constexpr std::string_view kShared =
    "Both read "
    "this";
'''
GOOD_MEDIA_TYPES = r'''constexpr std::array kContentRules = {
    ContentRule{"image/png", {0, "\x89PNG"sv}},
    ContentRule{"font/woff", {0, "wOFF"sv}},
    // ContentRule{"image/tiff", ...} was never shipped
    ContentRule{"font/woff2", {0, "wOF2"sv}},
};
constexpr std::array kExtensionRules = {
    ExtensionRule{"js", "text/javascript"},
    ExtensionRule{"mjs", "text/javascript"},
};
'''
GOOD_README = "# R\n[Behaviour](docs/BEHAVIOUR.md#what-it-prints)\n"
GOOD_OTHER = "# Other\n## A `b_c` (d)\n"

# name, file to change, text to replace, replacement, expected fault. (The
# good tree itself shows that the decoder's text may be missing from the man
# page, that literals of files that print nothing are no texts, and that the
# companion's texts belong in its own man page, the program's in the
# program's.)
SELF_TEST_CASES = [
    ("a new message", "app/run.cpp", 'Print("\\r\\n");',
     'Print("Something new\\r\\n");', 'text "Something new"'),
    ("a message missing from the man page", "packaging/Quillverantix.1",
     '.B "It went badly"\n', "", 'Quillverantix.1: does not hold the text '
     '"It went badly"'),
    ("a message missing from the behaviour document", "docs/BEHAVIOUR.md",
     "`It went well`", "`It went`", 'BEHAVIOUR.md: does not hold the text '
     '"It went well"'),
    ("a changed number's message", "app/run.cpp", "for %llu bytes",
     "for %llu characters", 'memory for %llu characters'),
    ("a message on standard error", "platform/linux/helper.cpp", "",
     'void Say() { std::fputs("Helper gone\\n", stderr); }\n',
     'text "Helper gone"'),
    ("a decoder's message missing from the behaviour document",
     "docs/BEHAVIOUR.md", "`Decode Error1 length=N`", "",
     'text "Decode Error1 length=%d"'),
    ("a companion's text missing from its man page",
     "packaging/quillverantix-sendto.1", "Nothing was chosen.", "Nothing.",
     'quillverantix-sendto.1: does not hold the text "Nothing was chosen."'),
    ("a notification's text missing from the companion's man page",
     "app/data_url_summary.cpp", "",
     'constexpr char kSaid[] = "Told in a notification";\n',
     'quillverantix-sendto.1: does not hold the text "Told in a '
     'notification"'),
    ("a companion's text missing from the behaviour document",
     "docs/BEHAVIOUR.md", "`Nothing was chosen.`", "",
     'BEHAVIOUR.md: does not hold the text "Nothing was chosen."'),
    ("a shared text missing from the man page", "packaging/Quillverantix.1",
     '.B "Both read this"\n', "", 'Quillverantix.1: does not hold the text '
     '"Both read this" (printed in app/messages.h (kShared))'),
    ("a changed shared text", "app/messages.h", '"this"', '"that"',
     'BEHAVIOUR.md: does not hold the text "Both read that"'),
    ("a content type missing from the document", "app/media_type.cpp",
     "};\nconstexpr std::array kExtensionRules",
     '    ContentRule{"image/jxl", {0, "\\xFF\\x0A"sv}},\n};\n'
     "constexpr std::array kExtensionRules",
     "the content table lacks image/jxl"),
    ("a documented content type the code lacks", "app/media_type.cpp",
     '    ContentRule{"image/png", {0, "\\x89PNG"sv}},\n', "",
     "the content table's image/png is not in"),
    ("an extension missing from the document", "app/media_type.cpp",
     '    ExtensionRule{"mjs", "text/javascript"},\n',
     '    ExtensionRule{"mjs", "text/javascript"},\n'
     '    ExtensionRule{"md", "text/markdown"},\n',
     "the extension table lacks .md as text/markdown"),
    ("an extension documented with another type", "docs/BEHAVIOUR.md",
     "| `.js`, `.mjs` | `text/javascript` |",
     "| `.js`, `.mjs` | `application/javascript` |",
     "the extension table lacks .js as text/javascript"),
    ("a limit changed in the code", "app/sendto_limits.h",
     "std::chrono::seconds(60)", "std::chrono::seconds(90)",
     "packaging/windows/README.txt.in: does not give notRespondingAfter as "
     "seconds(90)"),
    ("a limit given in milliseconds", "app/sendto_limits.h",
     "std::chrono::milliseconds(1000)", "std::chrono::milliseconds(500)",
     "BEHAVIOUR.md: does not give processorStep as milliseconds(500)"),
    ("a limit documented wrongly", "packaging/quillverantix-sendto.1",
     "has 3\nseconds", "has 4\nseconds",
     "quillverantix-sendto.1: does not give notificationLimit as seconds(3)"),
    ("a limit the code no longer has", "app/sendto_limits.h",
     ", std::chrono::seconds(3)}", "}", "the check is broken"),
    ("a link to a missing file", "README.md", "docs/BEHAVIOUR.md",
     "docs/BEHAVIOR.md", "docs/BEHAVIOR.md#what-it-prints: no such file"),
    ("a link to a missing heading", "docs/BEHAVIOUR.md", "#what-it-prints)",
     "#what-it-says)", "no heading with the anchor #what-it-says"),
    ("a heading's anchor with code and brackets", "docs/OTHER.md",
     "(d)", "(e)", "no heading with the anchor #a-b_c-d"),
]


def write_tree(root, files):
    for relative, content in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(content)


def self_test():
    files = {"app/run.cpp": GOOD_SOURCE, "docs/BEHAVIOUR.md": GOOD_BEHAVIOUR,
             "docs/OTHER.md": GOOD_OTHER, "README.md": GOOD_README,
             "packaging/Quillverantix.1": GOOD_MAN,
             "app/sendto.cpp": GOOD_COMPANION_SOURCE,
             "app/messages.h": GOOD_MESSAGES,
             "app/media_type.cpp": GOOD_MEDIA_TYPES,
             "app/sendto_limits.h": GOOD_LIMITS,
             "packaging/windows/README.txt.in": GOOD_WINDOWS_README,
             "packaging/quillverantix-sendto.1": GOOD_COMPANION_MAN,
             "platform/console_output.cpp": 'void Print() { "Never"; }\n',
             "platform/clipboard.cpp": 'const char* kHelper = "xclip";\n'}
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        faults = check(root)
        if faults:
            print("FAIL: the good tree has faults:", *faults, sep="\n  ")
            failures += 1
    for name, changed, old, new, expected in SELF_TEST_CASES:
        files.setdefault(changed, "")
        if old not in files[changed]:
            print(f"FAIL: {name}: the case does not apply")
            failures += 1
            continue
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, dict(files, **{changed:
                                            files[changed].replace(old, new)}))
            faults = check(root)
        if not any(expected in fault for fault in faults):
            print(f"FAIL: {name}: expected a fault with '{expected}', got:",
                  *faults, sep="\n  ")
            failures += 1
    print(f"{len(SELF_TEST_CASES) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = arguments[0]
    faults = check(root)
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        return 1
    print(f"{len(printed_texts(root))} printed texts documented; "
          "every relative link resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
