#!/usr/bin/python
# -*- coding: utf-8 -*-
# The module that compares a terminal's files on the host with a standard.
# Copyright (c) 2026 the sysconv developers; MIT License (see LICENSE)
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: sysconv_compliance
short_description: Compare hearing-test terminals' files with a standard, with sysconv
version_added: 1.2.0
description:
  - Compares the settings of one or more C(SYSTEM.INI) or C(SYSTEM.DAT) files on the host with those of a
    standard file, with C(sysconv --diff --json), and returns each file's differences. Never changes
    anything.
  - The standard is a text form or a C(SYSTEM.DAT) on the controller, which the task copies to the host's
    temporary directory for the comparison and removes after it, or one on the host (C(remote_src=true)).
  - The task fails where the standard or a file cannot be read, with sysconv's message, and with
    C(fail_on_difference=true) where any file differs.
author:
  - sysconv developers (!UNKNOWN)
options:
  standard:
    description:
      - The standard file. On the controller it is looked for as M(ansible.builtin.copy) looks for C(src)
        (relative to the role's or playbook's C(files/)), and may be vaulted.
    type: path
    required: true
  remote_src:
    description:
      - The standard is on the host, not on the controller.
    type: bool
    default: false
  ignore:
    description:
      - Keys to leave out of the comparison, as C(sysconv --ignore) takes them (a key with rows names all its
        rows).
    type: list
    elements: str
    default: []
  fail_on_difference:
    description:
      - Fail the host where any file differs from the standard.
    type: bool
    default: false
extends_documentation_fragment:
  - sysconv.fleet.common
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
attributes:
  action:
    support: full
  async:
    support: none
  bypass_host_loop:
    support: none
  check_mode:
    support: full
  diff_mode:
    support: full
  platform:
    platforms: posix
'''

EXAMPLES = r'''
- name: Each site against the chain's standard, whatever its terminal's name
  sysconv.fleet.sysconv_compliance:
    paths: /srv/sites/*/SYSTEM.DAT
    standard: standard.ini
    ignore: [TERM_NAME]
  register: compliance

- name: Name the sites that differ
  ansible.builtin.debug:
    msg: "{{ compliance.differing }}"

- name: Fail the hosts whose sites differ from a standard kept on them
  sysconv.fleet.sysconv_compliance:
    paths: /srv/sites/*/SYSTEM.DAT
    standard: /srv/standard/SYSTEM.DAT
    remote_src: true
    fail_on_difference: true
'''

RETURN = r'''
standard:
  description:
    - The standard as C(sysconv --diff --json) reads it, with C(file) (as the task names it), C(form),
      C(findings) and C(status) as M(sysconv.fleet.sysconv_settings) returns them.
  returned: always, but where sysconv could not be run
  type: dict
  sample:
    file: standard.ini
    form: text
    findings: []
    status: 0
files:
  description:
    - One object per file, in the order of the paths, with C(file), C(form), C(findings) and C(status) (0 the same
      settings as the standard, 1 different, -1 or -2 not read), and C(differences), each
      C({key, before, after}) with the standard's value before and the file's after (C(null) for a side
      whose text leaves the row out; where both read alike, C(before_stored) and C(after_stored) hold the
      stored entries).
  returned: always, but where sysconv could not be run
  type: list
  elements: dict
  sample:
    - file: /srv/sites/Halle3/SYSTEM.DAT
      form: binary
      findings: []
      differences:
        - key: BAUDRATE
          before: "57600"
          after: "115200"
      status: 1
differing:
  description: The files whose settings differ from the standard's.
  returned: always, but where sysconv could not be run
  type: list
  elements: str
  sample: [/srv/sites/Halle3/SYSTEM.DAT]
'''

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.sysconv.fleet.plugins.module_utils.sysconv import (
    Sysconv, SysconvError, argument_spec, difference_diff, fail_on_refusals)


def main():
    module = AnsibleModule(argument_spec=argument_spec(standard=dict(type='path', required=True),
                                                       remote_src=dict(type='bool', default=False),
                                                       ignore=dict(type='list', elements='str', default=[]),
                                                       fail_on_difference=dict(type='bool', default=False)),
                           supports_check_mode=True)
    sysconv = Sysconv(module)
    try:
        standard, reports = sysconv.diff(module.params['standard'], module.params['ignore'])
    except SysconvError as error:
        module.fail_json(msg=str(error))
    differing = [report for report in reports if report.get('differences')]
    result = dict(changed=False, standard=standard, files=reports, differing=[report['file'] for report in differing])
    if module._diff:
        result['diff'] = [difference_diff(standard['file'], report['file'], report['differences']) for report in differing]
    fail_on_refusals(module, [standard] + reports, result)
    if module.params['fail_on_difference'] and differing:
        module.fail_json(msg='%d of the %d files differ from the standard: %s'
                             % (len(differing), len(reports), ', '.join(result['differing'])), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
