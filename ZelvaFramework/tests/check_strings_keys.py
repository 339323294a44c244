#!/usr/bin/env python3
"""Checks the application's strings file against the sources.

Every literal key passed to ZfGetString, ZfFormatString and ZfGetErrorString
(a literal code) in the source tree must have a text in Strings.xml, and the
printf conversions of that text must match the number of arguments at each
literal call site. Tests and benchmarks are skipped: they use fixture files.

Usage: check_strings_keys.py <Strings.xml> <source root>
"""
import os
import plistlib
import re
import sys

SOURCE_EXTENSIONS = ('.cpp', '.mm', '.h', '.m')
SKIPPED_FOLDERS = {'.git', 'tests', 'bench', 'fuzz'}
CALL = re.compile(r'\b(ZfGetString|ZfFormatString|ZfGetErrorString)\s*\(')
CONVERSION = re.compile(r'%([-+ #0]*)(\*|\d+)?(?:\.(\*|\d+))?(hh|h|ll|l|L|q|j|z|t)?([diouxXeEfFgGaAcspn%@])')


def node(tree, key):
    current = tree
    for part in key.split('/'):
        if not isinstance(current, dict) or part not in current:
            return None
        current = current[part]
    return current


def text_of(tree, key, depth=0):
    """The one-key text as the strings manager resolves it (None: empty)."""
    if depth > 16:
        return None
    value = node(tree, key)
    if isinstance(value, dict):
        value = value.get('Name')
    if not isinstance(value, str) or not value:
        return None
    if value.startswith('::/'):
        return text_of(tree, value[3:], depth + 1)
    if value.startswith('::') and '/' in key:
        return section_text(tree, key.rsplit('/', 1)[0], value[2:], depth + 1)
    return value


def section_text(tree, section, key, depth=0):
    if depth > 16:
        return None
    container = node(tree, section)
    if not isinstance(container, dict):
        return None
    value = node(container, key)
    if not isinstance(value, str) or not value:
        value = container.get('Other')
    if not isinstance(value, str) or not value:
        return None
    if value.startswith('::/'):
        return text_of(tree, value[3:], depth + 1)
    if value.startswith('::'):
        return section_text(tree, section, value[2:], depth + 1)
    return value


def error_key(code):
    category = (code >> 8) & 0x7F
    names = {0: 'Generic', 1: 'File', 2: 'Thread', 4: 'Memory', 5: 'Ini', 6: 'DocumentRead'}
    name = names.get(category)
    if name is None and category > 6 and (code & 0x3F00) == 0:
        name = 'DocumentRead'
    if name is None:
        return None, None
    return 'Errors/%s/%d' % (name, code & 0x3F), 'Errors/%s/Other' % name


def conversions(text):
    count = 0
    for match in CONVERSION.finditer(text):
        if match.group(5) == '%':
            continue
        count += 1 + (match.group(2) == '*') + (match.group(3) == '*')
    return count


def arguments(source, start):
    """The top-level arguments of the call whose '(' is at start - 1."""
    args, depth, current, i, quote = [], 0, '', start, None
    while i < len(source):
        c = source[i]
        if quote:
            current += c
            if c == '\\':
                current += source[i + 1]
                i += 1
            elif c == quote:
                quote = None
        elif c in '"\'':
            quote = c
            current += c
        elif c in '([{':
            depth += 1
            current += c
        elif c in ')]}':
            if depth == 0:
                if current.strip():
                    args.append(current.strip())
                return args
            depth -= 1
            current += c
        elif c == ',' and depth == 0:
            args.append(current.strip())
            current = ''
        else:
            current += c
        i += 1
    return None


def literal(arg):
    match = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', arg or '')
    return match.group(1) if match else None


def main():
    strings_file, root = sys.argv[1], sys.argv[2]
    with open(strings_file, 'rb') as f:
        tree = plistlib.load(f)
    problems, checked = [], 0
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith('build')]
        for name in files:
            if not name.endswith(SOURCE_EXTENSIONS):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                source = f.read()
            for match in CALL.finditer(source):
                args = arguments(source, match.end())
                if not args:
                    continue
                line = source.count('\n', 0, match.start()) + 1
                where = '%s:%d' % (os.path.relpath(path, root), line)
                function = match.group(1)
                if function == 'ZfGetErrorString':
                    try:
                        code = int(args[0], 0)
                    except ValueError:
                        continue
                    key, other = error_key(code)
                    if key is None:
                        text, shown = text_of(tree, 'Errors/Generic/Other'), 'Errors/Generic/Other'
                        passed = None  # never formatted
                    else:
                        text, shown = (text_of(tree, key), key) if node(tree, key) is not None else (text_of(tree, other), other)
                        passed = len(args) - 1
                elif function == 'ZfGetString' and len(args) == 2:
                    section, key = literal(args[0]), literal(args[1])
                    if section is None or key is None:
                        continue
                    text, shown, passed = section_text(tree, section, key), section + ' / ' + key, None
                else:
                    key = literal(args[0])
                    if key is None:
                        continue
                    text, shown = text_of(tree, key), key
                    passed = len(args) - 1 if function == 'ZfFormatString' else None
                checked += 1
                if text is None:
                    problems.append('%s: %s: no text for "%s"' % (where, function, shown))
                elif passed is not None and conversions(text) != passed:
                    problems.append('%s: %s: "%s" has %d conversions, the call passes %d arguments'
                                    % (where, function, shown, conversions(text), passed))
    for p in problems:
        print(p)
    print('%d literal strings lookups checked, %d problems' % (checked, len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
