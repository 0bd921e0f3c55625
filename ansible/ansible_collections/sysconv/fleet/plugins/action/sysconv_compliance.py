# -*- coding: utf-8 -*-
# The controller's part of sysconv_compliance: a standard kept on the
# controller goes to the host's temporary directory for the comparison.
# Copyright (c) 2026 the sysconv developers; MIT License (see LICENSE)
from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os

from ansible.errors import AnsibleError, AnsibleActionFail
from ansible.module_utils.common.text.converters import to_text
from ansible.module_utils.parsing.convert_bool import boolean
from ansible.plugins.action import ActionBase


def renamed(value, old, new):
    """The module's result with the standard's temporary name given back as
    the task named it, in messages and diff headers alike."""
    if isinstance(value, dict):
        return dict((key, renamed(item, old, new)) for key, item in value.items())
    if isinstance(value, list):
        return [renamed(item, old, new) for item in value]
    if isinstance(value, str):
        return value.replace(old, new)
    return value


class ActionModule(ActionBase):

    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        arguments = self._task.args.copy()
        module = 'sysconv.fleet.sysconv_compliance'
        try:
            if boolean(arguments.get('remote_src', False), strict=False) or arguments.get('standard') is None:
                # On the host, or missing: the module says what is wrong.
                result.update(self._execute_module(module_name=module, module_args=arguments, task_vars=task_vars))
                return result
            given = arguments['standard']
            try:
                local = self._loader.get_real_file(self._find_needle('files', given), decrypt=True)
            except AnsibleError as error:
                raise AnsibleActionFail(to_text(error))
            remote = self._connection._shell.join_path(self._connection._shell.tmpdir, os.path.basename(local))
            self._transfer_file(local, remote)
            self._fixup_perms2((self._connection._shell.tmpdir, remote))
            arguments.update(standard=remote, remote_src=True)
            answer = self._execute_module(module_name=module, module_args=arguments, task_vars=task_vars)
            result.update(renamed(answer, remote, given))
        except AnsibleActionFail as error:
            result.update(error.result)
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result
