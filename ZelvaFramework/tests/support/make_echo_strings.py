#!/usr/bin/env python3
"""Writes the echo strings file that framework tests load in place of the
application's own.

Every text of the application's strings file becomes its full key followed
by its printf conversions in brackets, so a formatted message shows which key
was looked up and with which arguments: "Warnings/X/Y" with the text
"%s is damaged" becomes "Warnings/X/Y[%s]" and formats to
"Warnings/X/Y[photo.tif]". References ("::" and "::/") stay as they are, so
lookups follow the same paths as with the real file.

Usage: make_echo_strings.py <Strings.xml> <output>
"""
import plistlib
import re
import sys

CONVERSION = re.compile(r'%([-+ #0]*)(\*|\d+)?(?:\.(\*|\d+))?(hh|h|ll|l|L|q|j|z|t)?([diouxXeEfFgGaAcspn%@])')


def echo(tree, prefix):
    for key, value in list(tree.items()):
        path = prefix + '/' + key if prefix else key
        if isinstance(value, dict):
            echo(value, path)
        elif isinstance(value, str) and not value.startswith('::'):
            specs = [m.group(0) for m in CONVERSION.finditer(value) if m.group(5) != '%']
            tree[key] = path + ('[' + ','.join(specs) + ']' if specs else '')


def main():
    with open(sys.argv[1], 'rb') as f:
        tree = plistlib.load(f)
    echo(tree, '')
    with open(sys.argv[2], 'wb') as f:
        plistlib.dump(tree, f, sort_keys=True)


if __name__ == '__main__':
    main()
