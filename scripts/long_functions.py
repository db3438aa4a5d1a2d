#!/usr/bin/env python3
"""Lists the functions longer than a limit, so that a long one is found when it is written.

    scripts/long_functions.py [--limit N] [--fail] PATH...

PATH is a source file or a folder (its .h and .cpp files). A function's length is counted from
the first line of its signature to its closing brace, both included, as a reader sees it; a
lambda or local class counts as part of the function it sits in. With --fail the exit status is
1 when any function is over the limit (the CTest LongFunctions runs it so over the engine).

The scan counts braces rather than parsing C++: comments, string and character literals and
preprocessor lines are blanked first, and a brace at namespace or class scope opens a function
body when what stands before it reads as a signature (a closing parenthesis, a qualifier such as
const or override, or a constructor's initializer list). That is exact for the way this code is
written; clang-tidy's readability-function-size gives the same list, slower and needing a build.
"""
import argparse
import os
import re
import sys

SCOPE_KEYWORDS = re.compile(r"\b(namespace|class|struct|union|enum|extern)\b")
CONTROL_KEYWORDS = {"if", "for", "while", "switch", "catch", "do", "else", "try", "return"}
QUALIFIERS = {"const", "noexcept", "override", "final", "mutable", "volatile", "&", "&&"}


def blank(text):
    """The text with comments, literals and preprocessor lines made spaces, lines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#" or (line_start and c in " \t" and text[i:].lstrip(" \t").startswith("#")):
            # A directive runs to the end of the line, continued by a backslash.
            j = i
            while j < n:
                if text[j] == "\n" and text[j - 1] != "\\":
                    break
                j += 1
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000'000) is not a character literal.
            if c == "'" and i + 1 < n and re.match(r"[0-9a-fA-F]", text[i + 1]) \
                    and re.search(r"\b\d[\w']*$", text[max(0, i - 40):i]):
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else " " * (j - i))
            i = j
        else:
            out.append(c)
            if c == "\n":
                line_start = True
            i += 1
    return "".join(out)


def opens_function(head):
    """Whether a brace at namespace or class scope after `head` opens a function body."""
    head = head.strip()
    if not head or "(" not in head:
        return False
    if SCOPE_KEYWORDS.search(head.split("(")[0]) and not re.search(r"\)\s*$", head):
        return False
    if head.endswith(")"):
        first = re.match(r"[A-Za-z_]\w*", head)
        return not (first and first.group(0) in CONTROL_KEYWORDS) and not re.search(r"=\s*[^=]*$", head.split("(")[0])
    last = re.findall(r"[A-Za-z_]\w*|&&|&|\S", head)[-1]
    if last in QUALIFIERS:
        return True
    # A constructor's initializer list: `X::X(...) : a(1), b{2} {`.
    if re.search(r"\)\s*:[^:]", head) and (head.endswith("}") or head.endswith(")")):
        return True
    # A trailing return type: `auto f(...) -> T {`.
    return bool(re.search(r"\)\s*(const\s*)?(noexcept\s*)?->\s*[\w:<>,\s*&]+$", head))


def function_name(head):
    head = " ".join(head.split())
    m = re.search(r"(operator\s*(\(\)|[^\s(]+))\s*\(", head)
    if m:
        before = head[: m.start()].split()
        qual = before[-1] if before and before[-1].endswith("::") else ""
        return qual + m.group(1).replace(" ", "")
    depth = 0
    for k, ch in enumerate(head):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "(" and depth <= 0:
            names = re.findall(r"[~\w:]+", head[:k])
            return names[-1] if names else "?"
    return "?"


def scan(path):
    """(name, first line, length) for every function defined in the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank(f.read())
    found = []
    stack = []          # per open brace: "scope", "init" or ("function", name, first line)
    head_start = 0      # where the declaration before the next brace began
    line = 1
    in_function = 0     # depth of braces inside the outermost function body
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        if in_function:
            if c == "{":
                in_function += 1
            elif c == "}":
                in_function -= 1
                if in_function == 0:
                    name, first = stack.pop()[1:]
                    found.append((name, first, line - first + 1))
                    head_start = i + 1
            continue
        if c == ";":
            head_start = i + 1
        elif c == "{":
            head = text[head_start:i]
            if stack and stack[-1] == "init":
                stack.append("init")
            elif opens_function(head):
                lead = len(head) - len(head.lstrip())
                first = line - text[head_start + lead:i].count("\n")
                # An access label (`public:`) before the signature is not part of it.
                label = re.match(r"\s*(public|private|protected)\s*:(?!:)", head)
                if label:
                    rest = head[label.end():]
                    first = line - text[i - len(rest) + (len(rest) - len(rest.lstrip())):i].count("\n")
                stack.append(("function", function_name(head), first))
                in_function = 1
            elif re.search(r"(=|\w|>|\]|,|\()\s*$", head) and not SCOPE_KEYWORDS.search(head):
                stack.append("init")
            else:
                stack.append("scope")
                head_start = i + 1
        elif c == "}":
            kind = stack.pop() if stack else "scope"
            if kind != "init":
                head_start = i + 1
    return found


def sources(paths):
    for p in paths:
        if os.path.isdir(p):
            for name in sorted(os.listdir(p)):
                if name.endswith((".h", ".cpp")):
                    yield os.path.join(p, name)
        else:
            yield p


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--limit", type=int, default=100)
    parser.add_argument("--fail", action="store_true")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    long_ones = []
    for path in sources(args.paths):
        for name, first, length in scan(path):
            if length > args.limit:
                long_ones.append((length, path, first, name))
    for length, path, first, name in sorted(long_ones, reverse=True):
        print(f"{path}:{first}: {name} is {length} lines")
    return 1 if args.fail and long_ones else 0


if __name__ == "__main__":
    sys.exit(main())
