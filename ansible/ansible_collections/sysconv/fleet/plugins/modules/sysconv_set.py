#!/usr/bin/python
# -*- coding: utf-8 -*-
# The module that sets settings in a terminal's files on the host.
# Copyright (c) 2026 the sysconv developers; MIT License (see LICENSE)
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: sysconv_set
short_description: Set settings in hearing-test terminals' files with sysconv, in all of a host's files or none
version_added: 1.2.0
description:
  - Sets C(KEY=VALUE) settings in one or more C(SYSTEM.INI) or C(SYSTEM.DAT) files on the host, each in place
    and in its own form, as one C(sysconv --set) over all of the host's files does. A text form keeps its
    comments, blanks, tabs, line ends and encoding; a C(SYSTEM.DAT) changes only the bytes of the settings
    given.
  - All or nothing per host. Where any file cannot be changed as asked (missing, not a C(SYSTEM.DAT),
    locked by another program for more than two seconds, a value it cannot hold), the task fails with
    sysconv's message and no file of the host changes.
  - A file that holds the values already is not rewritten. The task reports C(changed) only where some file
    does change.
  - Check mode runs C(sysconv --set --dry-run) and reports what would change, changing nothing. Diff mode
    returns, for each file that changes, its settings before and after.
author:
  - sysconv developers (!UNKNOWN)
options:
  settings:
    description:
      - "The settings, each C(KEY: VALUE) as C(sysconv --set KEY=VALUE) takes it: a key without letter case, a
        value as the text form writes it (C(BAUDRATE: 57600), C(VOLUME: '-10,-5,-5'), C(PRINTER: GEBE))."
      - A value that YAML reads as a boolean, a list or nothing fails the task; quote it.
    type: dict
    required: true
extends_documentation_fragment:
  - sysconv.fleet.common
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
  platform:
    platforms: posix
'''

EXAMPLES = r'''
- name: One baud rate for every site of the host, or for none
  sysconv.fleet.sysconv_set:
    paths: /srv/sites/*/SYSTEM.DAT
    settings:
      BAUDRATE: 57600

- name: Mode 1 with ages, in the text forms too
  sysconv.fleet.sysconv_set:
    paths:
      - /srv/sites/*/SYSTEM.DAT
      - /srv/sites/*/SYSTEM.INI
    settings:
      SYSTEM_MODE: 1
      NO_AGE: 0
    executable: /opt/sysconv/bin/sysconv
'''

RETURN = r'''
files:
  description:
    - One object per file, in the order of the paths, as C(sysconv --set --json) prints it (in check mode
      C(sysconv --set --dry-run --json), which changes nothing).
    - C(file), C(form), C(findings) and C(status) as M(sysconv.fleet.sysconv_settings) returns them (C(status)
      -1 or -2 for a file that cannot be changed; in check mode 1 for one that would change), and
      C(differences) what changes, each C({key, before, after}) as the text form writes the values (C(null)
      for a side whose text leaves the row out).
  returned: always, but where sysconv could not be run
  type: list
  elements: dict
  sample:
    - file: /srv/sites/Halle3/SYSTEM.DAT
      form: binary
      findings: []
      differences:
        - key: BAUDRATE
          before: "115200"
          after: "57600"
      status: 1
changed_files:
  description: The files that change (in check mode, would change).
  returned: always, but where sysconv could not be run
  type: list
  elements: str
  sample: [/srv/sites/Halle3/SYSTEM.DAT]
messages:
  description: "What C(sysconv --set) said of the files (their findings, and on failure its reasons), as
    C(FILE:LINE: message)."
  returned: always, but where sysconv could not be run
  type: list
  elements: str
  sample: ["/srv/sites/Halle3/SYSTEM.INI:7: BAUDRATE: '1152OO' is not wholly a number, read as 1152"]
'''

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.sysconv.fleet.plugins.module_utils.sysconv import (
    Sysconv, SysconvError, argument_spec, assignments_of, difference_diff, fail_on_refusals, finding_lines)


def main():
    module = AnsibleModule(argument_spec=argument_spec(settings=dict(type='dict', required=True)),
                           supports_check_mode=True)
    sysconv = Sysconv(module)
    assignments = assignments_of(module, module.params['settings'])
    if module.params['strict'] and not module.check_mode:
        # Nothing is changed where sysconv finds anything to say: asked
        # first, without changing anything.
        try:
            planned = sysconv.plan_set(assignments)[1]
        except SysconvError as error:
            module.fail_json(msg=str(error))
        fail_on_refusals(module, planned, dict(changed=False, files=planned, changed_files=[]))
    # Check mode is the dry run; otherwise one real run, all files or none,
    # which says itself what it changed: nothing is asked twice.
    try:
        status, reports, run = sysconv.plan_set(assignments) if module.check_mode else sysconv.apply_set(assignments)
    except SysconvError as error:
        module.fail_json(msg=str(error))
    changing = [report for report in reports if report.get('differences')]
    changed = bool(changing) if module.check_mode else run.get('changed', 0) > 0
    result = dict(changed=False, files=reports, changed_files=[report['file'] for report in changing] if changed else [])
    result['messages'] = [line for report in reports for line in finding_lines(report)]
    result['messages'] += ['%s: %s' % (failed['file'], failed['message']) for failed in run.get('failed', [])]
    fail_on_refusals(module, reports, result)
    if status < 0:
        # Putting the files in place failed: the run's object says how many
        # changed all the same.
        result['changed'] = changed
        module.fail_json(msg='; '.join(result['messages']) or 'sysconv ended with status %d' % status, **result)
    result['changed'] = changed
    if module._diff and changed:
        result['diff'] = [difference_diff(report['file'], report['file'], report['differences']) for report in changing]
    module.exit_json(**result)


if __name__ == '__main__':
    main()
