#!/usr/bin/env python3
# Writes the collection's list of every setting's key from the key
# reference docs/settings.md, which the settings rows themselves write;
# with --check, only says whether the list is up to date.
#   python3 ansible/write_keys.py [--check]
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
reference = root / 'docs' / 'settings.md'
target = root / 'ansible' / 'ansible_collections' / 'sysconv' / 'fleet' / 'plugins' / 'module_utils' / 'sysconv_keys.py'

HEADER = '''# -*- coding: utf-8 -*-
# Every setting's key, in the order of the canonical text, for reading all
# of a file's settings: a key with rows names all its rows. Written by
# ansible/write_keys.py from docs/settings.md; do not edit.
from __future__ import absolute_import, division, print_function
__metaclass__ = type

ALL_KEYS = (
'''


def keys_of(markdown):
    """Each setting's section heading: "## KEY", or "## KEY1 to KEYn" for a
    key with rows, whose bare key names them all."""
    keys = []
    for line in markdown.splitlines():
        match = re.fullmatch(r'## ([A-Za-z0-9_]+)(?: to [A-Za-z0-9_]+)?', line)
        if not match:
            continue
        key = match.group(1)
        if ' to ' in line:
            key = key.rstrip('0123456789')
        keys.append(key)
    return keys


def module_text(keys):
    return HEADER + ''.join("    '%s',\n" % key for key in keys) + ')\n'


def main():
    wanted = module_text(keys_of(reference.read_text(encoding='utf-8')))
    if sys.argv[1:] == ['--check']:
        if not target.exists() or target.read_text(encoding='utf-8') != wanted:
            print('%s is not up to date with %s: run python3 ansible/write_keys.py' % (target.relative_to(root), reference.relative_to(root)))
            return 1
        return 0
    if sys.argv[1:]:
        print('usage: write_keys.py [--check]', file=sys.stderr)
        return 2
    target.write_text(wanted, encoding='utf-8')
    return 0


if __name__ == '__main__':
    sys.exit(main())
