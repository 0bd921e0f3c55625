#!/usr/bin/python
# -*- coding: utf-8 -*-
# The module that reads settings of a terminal's files on the host.
# Copyright (c) 2026 the sysconv developers; MIT License (see LICENSE)
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: sysconv_settings
short_description: Read the settings of hearing-test terminals' files with sysconv
version_added: 1.2.0
description:
  - Reads the named settings (or all of them) of one or more C(SYSTEM.INI) or C(SYSTEM.DAT) files on the
    host with C(sysconv --get --json), or only what sysconv finds in them with C(sysconv --check --json),
    and returns each file's values, findings and status.
  - Never changes anything.
  - The task fails where a file cannot be read (missing, unreadable, not a C(SYSTEM.DAT)), with sysconv's
    message; the other files are still returned.
author:
  - sysconv developers (!UNKNOWN)
options:
  keys:
    description:
      - The keys to read, as C(sysconv --get) takes them. A key with rows given bare (C(Threshold)) names all
        its rows, a row key (C(Threshold3)) one row; letter case does not count.
      - Left out, every setting of the sysconv version the collection is made for. An empty list reads no
        setting, only each file's findings and status.
    type: list
    elements: str
extends_documentation_fragment:
  - sysconv.fleet.common
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  platform:
    platforms: posix
'''

EXAMPLES = r'''
- name: Read every site's baud rate
  sysconv.fleet.sysconv_settings:
    paths: /srv/sites/*/SYSTEM.*
    keys: [BAUDRATE]
  register: read

- name: Keep them as a fact, by file
  ansible.builtin.set_fact:
    site_settings: "{{ read.settings }}"

- name: Name the sites not at 57600 baud
  ansible.builtin.debug:
    msg: "{{ item.key }} is at {{ item.value.BAUDRATE }}"
  loop: "{{ site_settings | dict2items | rejectattr('value.BAUDRATE', 'eq', '57600') }}"

- name: Fail where sysconv finds anything in a text form
  sysconv.fleet.sysconv_settings:
    paths: /srv/sites/*/SYSTEM.INI
    keys: []
    strict: true
'''

RETURN = r'''
files:
  description:
    - One object per file, in the order of the paths, as C(sysconv --get --json) (or C(--check --json))
      prints it.
    - C(file) is the file's name, C(form) C(text) or C(binary) (C(null) where it could not be read),
      C(findings) everything sysconv says about it (each with C(line), C(key) and C(message), the message
      as C(sysconv --check) words it), C(settings) the values read (each a string as the text form writes
      it; absent with C(keys=[]) and where the file could not be read), and C(status) the file's own status
      (0 read, -1 or -2 not).
  returned: always, but where sysconv could not be run
  type: list
  elements: dict
  sample:
    - file: /srv/sites/Halle3/SYSTEM.INI
      form: text
      findings:
        - line: 18
          key: BAUDRATE
          message: "BAUDRATE: '1152OO' is not wholly a number, read as 1152"
      settings:
        BAUDRATE: "1152"
      status: 0
settings:
  description: The values read, by file name; a file that could not be read has none.
  returned: where keys are read
  type: dict
  sample:
    /srv/sites/Halle3/SYSTEM.INI:
      BAUDRATE: "1152"
'''

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.sysconv.fleet.plugins.module_utils.sysconv import (
    Sysconv, SysconvError, argument_spec, fail_on_refusals)


def main():
    module = AnsibleModule(argument_spec=argument_spec(keys=dict(type='list', elements='str', no_log=False)),
                           supports_check_mode=True)
    sysconv = Sysconv(module)
    keys = module.params['keys']
    try:
        reports = sysconv.read(keys)
    except SysconvError as error:
        module.fail_json(msg=str(error))
    result = dict(changed=False, files=reports)
    if keys != []:
        result['settings'] = dict((report['file'], report['settings']) for report in reports if 'settings' in report)
    fail_on_refusals(module, reports, result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
