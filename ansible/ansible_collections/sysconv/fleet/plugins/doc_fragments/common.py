# -*- coding: utf-8 -*-
# The options every module of sysconv.fleet takes, documented once.
# Copyright (c) 2026 the sysconv developers; MIT License (see LICENSE)
from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  paths:
    description:
      - The files on the host, text forms (C(SYSTEM.INI)) and C(SYSTEM.DAT) files alike; sysconv tells them
        apart as it does on its own command line.
      - Each is an absolute path, or one that starts with C(~). One that holds C(*), C(?) or C([) is a glob,
        expanded on the host and sorted, and fails the task where it matches no file; any other is given to
        sysconv as it is, which tells of a file that is missing. A file named twice counts once.
    type: list
    elements: str
    required: true
  executable:
    description:
      - The sysconv program on the host.
      - By default, C(sysconv) found on the host's C(PATH) (and in C(/sbin), C(/usr/sbin) and
        C(/usr/local/sbin)); the task fails where there is none.
    type: path
  strict:
    description:
      - Fail the host where sysconv finds anything to say about a file (a line it stores otherwise than
        written, an unknown key, a value cut to fit), as C(sysconv --strict) writes no file about which
        anything is said.
      - With M(sysconv.fleet.sysconv_set), no file of the host is then changed.
    type: bool
    default: false
notes:
  - Every rule of the files (their forms, keys, values and messages) is sysconv's own; the modules run the
    sysconv installed on the host with C(--json) and pass on what it says. The collection's version is the
    sysconv version it is made for.
requirements:
  - sysconv 1.2.0 or later on the host.
'''
