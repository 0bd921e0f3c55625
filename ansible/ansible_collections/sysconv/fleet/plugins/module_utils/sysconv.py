# -*- coding: utf-8 -*-
# Every call of sysconv that the modules make, and every reading of what it
# prints: the modules only choose what to ask and how to answer the task.
# Copyright (c) 2026 the sysconv developers; MIT License (see LICENSE)
from __future__ import absolute_import, division, print_function
__metaclass__ = type

import glob
import json
import os

from ansible.module_utils.six import integer_types, string_types, text_type

from ansible_collections.sysconv.fleet.plugins.module_utils.sysconv_keys import ALL_KEYS

# The options every module takes; their documentation is the doc fragment
# sysconv.fleet.common.
COMMON_ARGUMENT_SPEC = dict(
    paths=dict(type='list', elements='str', required=True),
    executable=dict(type='path'),
    strict=dict(type='bool', default=False),
)


def argument_spec(**own):
    """The common options with a module's own."""
    options = dict(COMMON_ARGUMENT_SPEC)
    options.update(own)
    return options


def signed_status(rc):
    """sysconv's status as it means it: -1 and -2 reach a POSIX parent as 255 and 254."""
    return rc - 256 if rc > 127 else rc


def finding_lines(report):
    """A file's findings in the words of sysconv --check: FILE:LINE: message."""
    lines = []
    for finding in report.get('findings') or []:
        where = report['file'] if finding.get('line') is None else '%s:%d' % (report['file'], finding['line'])
        lines.append('%s: %s' % (where, finding['message']))
    return lines


def refusals(reports):
    """What sysconv says of the files it could not read or would not change."""
    lines = []
    for report in reports:
        if report['status'] < 0:
            lines.extend(finding_lines(report) or ['%s: sysconv gives it status %d' % (report['file'], report['status'])])
    return lines


def fail_on_refusals(module, reports, result):
    """Fails the task where sysconv could not read a file or would not
    change it, with its messages; with strict, also where it finds anything
    to say about one."""
    refused = refusals(reports)
    if refused:
        module.fail_json(msg='; '.join(refused), **result)
    if module.params['strict']:
        found = [line for report in reports for line in finding_lines(report)]
        if found:
            module.fail_json(msg='strict: sysconv finds something to say: ' + '; '.join(found), **result)


def difference_diff(before_header, after_header, differences):
    """One file's differences in Ansible's diff form, a KEY=VALUE line a row.
    Where both values read alike, the stored entries follow, as --diff
    shows them, so that the lines still differ."""
    before, after = [], []
    for difference in differences:
        for side, lines in (('before', before), ('after', after)):
            value = difference.get(side)
            if value is None:
                continue
            stored = difference.get(side + '_stored')
            lines.append('%s=%s%s\n' % (difference['key'], value, '' if stored is None else ' ; holds %s' % stored))
    return dict(before_header=before_header, after_header=after_header,
                before=''.join(before), after=''.join(after))


class SysconvError(Exception):
    """sysconv did not answer as it should, or refused the command line."""


class Sysconv(object):
    """sysconv on the host, for one task: its executable and the files the
    task's paths name there."""

    def __init__(self, module):
        self.module = module
        self.executable = module.params['executable'] or module.get_bin_path('sysconv', required=True)
        if not (os.path.isfile(self.executable) and os.access(self.executable, os.X_OK)):
            module.fail_json(msg='executable: %s is not a program on this host' % self.executable)
        self.files = expand_paths(module, module.params['paths'])

    def run(self, arguments, files):
        # The files after "--", so that a name beginning with "-" stays a name.
        rc, out, err = self.module.run_command([self.executable] + arguments + ['--'] + files,
                                               encoding='utf-8', errors='surrogate_or_replace')
        return signed_status(rc), out, err

    def json_run(self, arguments, files, expected):
        """Runs sysconv with --json; its status, its objects of files, as
        many as one of the counts expected, and its object of the run as a
        whole (--set prints one last, without "file"), or None."""
        status, out, err = self.run(arguments + ['--json'], files)
        reports = []
        for line in out.splitlines():
            try:
                reports.append(json.loads(line))
            except ValueError:
                raise SysconvError('%s printed a line that is not JSON: %s' % (self.executable, line))
        if not reports and status < 0:
            # The command line itself refused: its one line says why.
            raise SysconvError(err.strip() or '%s ended with status %d' % (self.executable, status))
        run = reports.pop() if reports and 'file' not in reports[-1] else None
        if len(reports) not in expected:
            raise SysconvError('%s answered for %d files, not %d' % (self.executable, len(reports), expected[-1]))
        return status, reports, run

    def read(self, keys):
        """The named keys of every file (None: every setting), or with no
        keys only each file's findings and status."""
        if keys == []:
            arguments = ['--check']
        else:
            arguments = []
            for key in ALL_KEYS if keys is None else keys:
                arguments += ['--get', key]
        return self.json_run(arguments, self.files, [len(self.files)])[1]

    def plan_set(self, assignments):
        """What a --set of the assignments would change in each file, and
        whether sysconv would refuse it, with nothing changed."""
        return self.set_files(assignments, dry_run=True)

    def apply_set(self, assignments):
        """One --set over every file: all of them changed, or none. Each
        file's object, and the run's: how many files it changed, and what
        putting a file in place said once its object was printed."""
        return self.set_files(assignments, dry_run=False)

    def set_files(self, assignments, dry_run):
        arguments = set_arguments(assignments) + (['--dry-run'] if dry_run else [])
        status, reports, run = self.json_run(arguments, self.files, [len(self.files)])
        if run is None:
            raise SysconvError('%s gave no object for the run as a whole' % self.executable)
        return status, reports, run

    def diff(self, standard, ignore):
        """The standard's report, then each file's differences from it."""
        arguments = ['--diff']
        for key in ignore:
            arguments += ['--ignore', key]
        # A standard that cannot be read is the one object.
        reports = self.json_run(arguments, [standard] + self.files, [1, len(self.files) + 1])[1]
        if len(reports) == 1 and reports[0]['status'] >= 0:
            raise SysconvError('%s answered for the standard alone' % self.executable)
        return reports[0], reports[1:]


def set_arguments(assignments):
    arguments = []
    for key, value in assignments:
        arguments += ['--set', '%s=%s' % (key, value)]
    return arguments


def assignments_of(module, settings):
    """The settings mapping as KEY, VALUE pairs, each value as sysconv
    --set takes it; a value YAML made a boolean, a list or nothing is
    refused rather than guessed at."""
    pairs = []
    for key, value in settings.items():
        if isinstance(value, bool) or not isinstance(value, string_types + integer_types + (float,)):
            module.fail_json(msg="settings: %s: %r is not a value sysconv takes; quote it, as in %s: '1'"
                                 % (key, value, key))
        pairs.append((text_type(key), text_type(value)))
    if not pairs:
        module.fail_json(msg='settings: no setting is given')
    return pairs


def expand_paths(module, paths):
    """The files the paths name on the host: each glob expanded and sorted,
    each other path as given (sysconv tells of a missing one), each file
    once. A glob that matches nothing fails the task."""
    files, seen = [], set()
    for path in paths:
        path = os.path.expanduser(path)
        if not os.path.isabs(path):
            module.fail_json(msg='paths: %s is not an absolute path' % path)
        matches = sorted(glob.glob(path)) if glob.has_magic(path) else [path]
        if not matches:
            module.fail_json(msg='paths: %s matches no file' % path)
        for match in matches:
            if match not in seen:
                seen.add(match)
                files.append(match)
    if not files:
        module.fail_json(msg='paths: no file is named')
    return files
