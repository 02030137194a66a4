#!/usr/bin/env python3
"""Every Chinese text a player can see has its English entry in content/strings/en.json.

Looks in the game's code (string literals, logs left out), the scenes and prefabs
("text" fields) and the data tables (every column but Notes). A text the code puts
together from pieces ("获得金币：" + n) is covered when a table key with {0}-style
slots has that piece between its slots; a scene or table text when it is a key or
fits one with slots. Also checks that each entry keeps its key's slots and colour
tags. Prints one line per problem and fails on any.

    python3 tools/lang/check_texts.py [--root DIR] [--list]
"""
import argparse
import csv
import glob
import json
import os
import re
import sys

HAN = re.compile('[\u4e00-\u9fff\u3000-\u303f\uff00-\uffef]')
SLOT = re.compile(r'\{\d{1,2}\}')
TAG = re.compile(r'</?color[^>]*>')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def read(path, encoding='utf-8'):
    with open(path, encoding=encoding, newline='') as f:
        return f.read()


def strip_comments(src):
    """C++ source with comments blanked out, strings and line breaks kept."""
    out, i, n = [], 0, len(src)
    while i < n:
        c = src[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and src[j] != c and src[j] != '\n':
                j += 2 if src[j] == '\\' else 1
            out.append(src[i:j + 1])
            i = j + 1
        elif src.startswith('//', i):
            j = src.find('\n', i)
            i = n if j < 0 else j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * src.count('\n', i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\', "'": "'"}


def unescape(s):
    return re.sub(r'\\(.)', lambda m: ESCAPES.get(m.group(1), m.group(0)), s)


def code_texts(root):
    """(place, text) for every Chinese string literal of game/ that is not a log line."""
    found = []
    for path in sorted(glob.glob(os.path.join(root, 'game', '**', '*.*'), recursive=True)):
        if not path.endswith(('.cpp', '.h')):
            continue
        src = strip_comments(read(path))
        for no, line in enumerate(src.split('\n'), 1):
            if 'QV_LOG' in line:
                continue
            for m in LITERAL.finditer(line):
                text = unescape(m.group(1))
                if HAN.search(text):
                    found.append((f'{os.path.relpath(path, root)}:{no}', text))
    return found


def content_texts(root):
    found = []
    files = glob.glob(os.path.join(root, 'content', 'scenes', '*.json')) + \
        glob.glob(os.path.join(root, 'content', 'Prefab', '**', '*.json'), recursive=True)
    field = re.compile(r'"text"\s*:\s*"((?:[^"\\]|\\.)*)"')
    for path in sorted(files):
        for no, line in enumerate(read(path).split('\n'), 1):
            for m in field.finditer(line):
                text = json.loads('"' + m.group(1) + '"')
                if HAN.search(text):
                    found.append((f'{os.path.relpath(path, root)}:{no}', text))
    for path in sorted(glob.glob(os.path.join(root, 'content', 'tables', '*.csv'))):
        rows = list(csv.reader(read(path, 'utf-8-sig').splitlines()))
        if not rows:
            continue
        names = rows[0]
        for no, row in enumerate(rows[3:], 4):  # three header lines
            for name, value in zip(names, row):
                if name != 'Notes' and HAN.search(value):
                    found.append((f'{os.path.relpath(path, root)}:{no}:{name}', value))
    return found


def pattern_of(key):
    parts = SLOT.split(key)
    return re.compile('^' + '(.+?)'.join(re.escape(p) for p in parts) + '$', re.S), parts


def check(root):
    table_file = os.path.join(root, 'content', 'strings', 'en.json')
    try:
        table = json.loads(read(table_file))
    except (OSError, ValueError) as e:
        return [f'{table_file}: {e}'], {}
    problems = []
    patterns, pieces = [], set()
    for key, value in table.items():
        if not isinstance(value, str) or not value.strip():
            problems.append(f'content/strings/en.json: "{key}" has no English text')
            continue
        if sorted(SLOT.findall(key)) != sorted(SLOT.findall(value)):
            problems.append(f'content/strings/en.json: "{key}": the English text must keep the slots '
                            f'{sorted(set(SLOT.findall(key)))}')
        if len(TAG.findall(key)) != len(TAG.findall(value)):
            problems.append(f'content/strings/en.json: "{key}": the English text must keep the colour tags')
        if SLOT.search(key):
            regex, parts = pattern_of(key)
            patterns.append(regex)
            pieces.update(p for p in parts if p)
    def covered(text, piece_ok):
        return text in table or (piece_ok and text in pieces) or any(p.match(text) for p in patterns)
    for place, text in code_texts(root):
        if not covered(text, True):
            problems.append(f'{place}: no English for "{text}"')
    for place, text in content_texts(root):
        if not covered(text, False):
            problems.append(f'{place}: no English for "{text}"')
    return problems, table


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    ap.add_argument('--list', action='store_true', help='print every text found, with its place')
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    if args.list:
        for place, text in code_texts(root) + content_texts(root):
            print(f'{place}\t{json.dumps(text, ensure_ascii=False)}')
        return 0
    problems, _ = check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
