#!/usr/bin/env python3
"""Extracts the runnable examples of a Markdown document into a folder, one subfolder each.

    doc_examples.py DOCUMENT OUTDIR

Fenced blocks are read by the first word of their info string:

  vkr           a script; the fenced "output" block that follows it is its exact standard output
  vkr-console   lines typed into the console (standard input); an "output" block follows
  sh            a bash session with velkaro on the PATH; an "output" block follows
  output        the expected output of the example just above it

Further words of the info string are settings: "status=N" (on an output block: the expected exit
status, default 0), "args=A,B" (on a vkr block: command-line words before the script), "server=FILE"
(on a sh block: the session talks to a velkaro server started with FILE on a free port, written as
127.0.0.1:5000 in the document), "file=NAME" (on any block: its text is written to NAME for later
examples, and it is not run). Blocks of other languages are not examples. Every example shares one
working folder, in document order.

Each subfolder NNN holds: kind (vkr, console, sh or file), code, expected, status, line (the line of
the block in the document), args, server and name. A runnable block without an output block, or an
output block without an example, is an error: the document must not hold unchecked examples.
"""
import os
import sys

RUNNABLE = {"vkr": "vkr", "vkr-console": "console", "sh": "sh"}


def blocks(lines):
    """Yields (line number, language, settings, text) for every fenced block, and the line numbers
    of non-blank text between blocks as (line number, None, None, None)."""
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            words = line[3:].split()
            lang = words[0] if words else ""
            settings = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            start = i + 1
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            if i == len(lines):
                raise ValueError(f"line {start}: block never closed")
            yield start, lang, settings, "".join(l + "\n" for l in lines[start:i])
        elif line.strip():
            yield i + 1, None, None, None
        i += 1


def extract(doc_path):
    lines = open(doc_path, encoding="utf-8").read().split("\n")
    examples = []
    pending = None  # a runnable example still waiting for its output block
    for number, lang, settings, text in blocks(lines):
        if lang is None:
            if pending is not None:
                raise ValueError(f"line {pending['line']}: example has no output block after it")
            continue
        if "file" in settings:
            if pending is not None:
                raise ValueError(f"line {pending['line']}: example has no output block after it")
            examples.append({"kind": "file", "name": settings["file"], "code": text, "line": number})
        elif lang in RUNNABLE:
            if pending is not None:
                raise ValueError(f"line {pending['line']}: example has no output block after it")
            pending = {"kind": RUNNABLE[lang], "code": text, "line": number,
                       "args": settings.get("args", "").replace(",", "\n"),
                       "server": settings.get("server", "")}
        elif lang == "output":
            if pending is None:
                raise ValueError(f"line {number}: output block without an example before it")
            pending["expected"] = text
            pending["status"] = settings.get("status", "0")
            examples.append(pending)
            pending = None
        elif pending is not None:
            raise ValueError(f"line {pending['line']}: example has no output block after it")
    if pending is not None:
        raise ValueError(f"line {pending['line']}: example has no output block after it")
    return examples


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: doc_examples.py DOCUMENT OUTDIR")
    try:
        examples = extract(sys.argv[1])
    except ValueError as e:
        sys.exit(f"{sys.argv[1]}: {e}")
    for n, ex in enumerate(examples):
        folder = os.path.join(sys.argv[2], f"{n:03d}")
        os.makedirs(folder)
        for key in ("kind", "code", "expected", "status", "line", "args", "server", "name"):
            with open(os.path.join(folder, key), "w", encoding="utf-8") as f:
                f.write(str(ex.get(key, "")))


if __name__ == "__main__":
    main()
