#!/usr/bin/env python3
"""Checks a TextMate grammar against scripts: every regular expression compiles, and every script
tokenizes to its end with no region (text, shell line) left open and no line left unscanned.

    textmate_check.py GRAMMAR SCRIPT...

A script named DOC.md stands for the fenced vkr blocks of that document, each checked alone.
The grammar's expressions are written in the subset that Python's re and Oniguruma read alike, so
compiling them here is compiling them for the editors. The tokenizer follows the TextMate rules
that the grammar uses: match, begin/end, captures, patterns and includes from the repository; at
each place the earliest match wins, the end of the open region first on a tie.
"""
import json
import re
import sys


class GrammarError(Exception):
    pass


def compile_rules(grammar):
    repository = grammar.get("repository", {})
    compiled = {}

    def compile_rule(rule, where):
        for key in ("match", "begin", "end"):
            if key in rule:
                try:
                    compiled[(id(rule), key)] = re.compile(rule[key])
                except re.error as e:
                    raise GrammarError(f"{where}.{key}: {e}: {rule[key]!r}")
        if "include" in rule:
            name = rule["include"]
            if not (name in ("$self", "$base") or (name.startswith("#") and name[1:] in repository)):
                raise GrammarError(f"{where}: include of an unknown rule {name}")
        if "begin" in rule and "end" not in rule:
            raise GrammarError(f"{where}: begin without end")
        for i, sub in enumerate(rule.get("patterns", [])):
            compile_rule(sub, f"{where}.patterns[{i}]")

    for i, rule in enumerate(grammar.get("patterns", [])):
        compile_rule(rule, f"patterns[{i}]")
    for name, rule in repository.items():
        compile_rule(rule, f"repository.{name}")
    return compiled


def expand(patterns, grammar, seen=()):
    """The rules of a pattern list with includes replaced by what they name, in order."""
    out = []
    for rule in patterns:
        if "include" in rule:
            name = rule["include"]
            target = grammar if name in ("$self", "$base") else grammar["repository"][name[1:]]
            if id(target) in seen:
                continue
            inner = target["patterns"] if "patterns" in target and not (
                "match" in target or "begin" in target) else [target]
            out.extend(expand(inner, grammar, seen + (id(target),)))
        else:
            out.append(rule)
    return out


def tokenize(text, grammar, compiled):
    """Scans the text; gives an error text or None."""
    stack = []  # open begin/end rules
    for number, line in enumerate(text.split("\n"), 1):
        line += "\n"
        pos = 0
        steps = 0
        while pos < len(line):
            steps += 1
            if steps > 10 * len(line) + 10:
                return f"line {number}: the scanner makes no progress"
            rules = expand(stack[-1].get("patterns", []) if stack else grammar["patterns"], grammar)
            best = None  # (start, order, match, rule, kind)
            if stack:
                m = compiled[(id(stack[-1]), "end")].search(line, pos)
                if m:
                    best = (m.start(), -1, m, stack[-1], "end")
            for order, rule in enumerate(rules):
                key = "match" if "match" in rule else "begin" if "begin" in rule else None
                if key is None:
                    continue
                m = compiled[(id(rule), key)].search(line, pos)
                if m and (best is None or m.start() < best[0]):
                    best = (m.start(), order, m, rule, key)
            if best is None:
                break
            start, _, m, rule, kind = best
            if kind == "end":
                stack.pop()
            elif kind == "begin":
                stack.append(rule)
            if m.end() == pos and kind == "match":
                pos += 1  # an empty match consumes nothing; move on
            else:
                pos = max(m.end(), pos if kind != "begin" or m.end() > pos else pos + 1)
    if stack:
        return f"a region opened by {stack[-1]['begin']!r} is never closed"
    return None


def vkr_blocks(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    blocks, current = [], None
    for number, line in enumerate(lines, 1):
        if current is None and line.startswith("```vkr") and not line.startswith("```vkr-"):
            current = (number, [])
        elif current is not None and line.startswith("```"):
            blocks.append((f"{path}:{current[0]}", "\n".join(current[1])))
            current = None
        elif current is not None:
            current[1].append(line)
    return blocks


def main():
    grammar = json.load(open(sys.argv[1], encoding="utf-8"))
    try:
        compiled = compile_rules(grammar)
    except GrammarError as e:
        print(f"FAIL grammar: {e}")
        return 1
    failures, checked = 0, 0
    for path in sys.argv[2:]:
        scripts = vkr_blocks(path) if path.endswith(".md") else [
            (path, open(path, encoding="utf-8").read())]
        for name, text in scripts:
            checked += 1
            error = tokenize(text, grammar, compiled)
            if error:
                print(f"FAIL {name}: {error}")
                failures += 1
    print(f"textmate: {checked} scripts, {failures} failed")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
