#!/usr/bin/env bash
# The Ansible collection sysconv.fleet: what it is made of and its lint,
# its build and install with ansible-galaxy and its documentation as
# ansible-doc shows it, then tests/ansible/fleet_test.py, the collection on
# a fleet of hosts over real SSH.
#   bash .ci/ansible.sh [SYSCONV]   the sysconv to test (default build-test/sysconv)
# ansible-test sanity runs the tests it can without a network here; those
# that install their own requirements (ansible-doc, import, pep8, pylint,
# runtime-metadata, validate-modules, yamllint) are replaced by ansible-doc
# itself, pycodestyle and ansible-test's validate-modules run with Debian's
# packages.
set -uo pipefail
cd "$(dirname "$0")/.."
source .ci/results.sh

sysconv=$(realpath "${1:-build-test/sysconv}")
collection=ansible/ansible_collections/sysconv/fleet
modules=(sysconv_settings sysconv_set sysconv_compliance)
python=/usr/bin/python3   # Debian's, which ansible-core's modules are
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sysconv-ansible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# What Ansible keeps between runs stays in the scratch directory, and
# Python writes no compiled files into the tree.
export ANSIBLE_HOME=$scratch/home ANSIBLE_LOCALHOST_WARNING=false PYTHONDONTWRITEBYTECODE=1

if [[ ! -x $sysconv ]]; then
  check_failed "the collection's tests need sysconv: $sysconv is not there (build it: cmake --preset test && cmake --build --preset test)"
  report_checks "ansible, collection"
  exit 1
fi

version=$(sed -n 's/^project(sysconv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
check "the collection's version is sysconv's ($version)" \
  grep -qx "version: $version" "$collection/galaxy.yml"
check "the collection's changelog begins with $version" \
  bash -c "grep -m1 '^## ' '$collection/CHANGELOG.md' | grep -qx '## $version'"
check "the collection's LICENSE is the project's" cmp LICENSE "$collection/LICENSE"
check "the collection's list of keys is up to date" python3 ansible/write_keys.py --check
# Every row of every setting, read through the list, is a line of the
# decompiled golden text, which gives every key a value of its own.
every_key() {
  "$python" - "$sysconv" <<'EOF'
import json, subprocess, sys
sys.path.insert(0, 'ansible')
from ansible_collections.sysconv.fleet.plugins.module_utils.sysconv_keys import ALL_KEYS
arguments = [part for key in ALL_KEYS for part in ('--get', key)]
out = subprocess.run([sys.argv[1]] + arguments + ['--json', 'tests/golden/every_key.ini'], capture_output=True, check=True)
read = set(key.upper() for key in json.loads(out.stdout)['settings'])
lines = set(line.split('=', 1)[0].strip().upper() for line in open('tests/golden/every_key.decompiled', encoding='latin-1')
            if '=' in line and not line.startswith(';'))
if read != lines:
    sys.exit('read but not in the golden text: %s; in it but not read: %s' % (sorted(read - lines), sorted(lines - read)))
EOF
}
check "reading every setting gives each line of tests/golden/every_key.decompiled" every_key
check "README.md shows the collection's playbook docs/fleet.yml as it is" \
  "$python" -c 'import sys; sys.exit(open(sys.argv[2]).read() not in open(sys.argv[1]).read())' README.md "$collection/docs/fleet.yml"

# Lint.
check "the modules compile" "$python" -c 'import sys; [compile(open(f).read(), f, "exec") for f in sys.argv[1:]]' \
  "$collection"/plugins/*/*.py ansible/write_keys.py tests/ansible/fleet_test.py
sanity() {
  local skipped=(ansible-doc import pep8 pylint runtime-metadata validate-modules yamllint) skip=() test
  for test in "${skipped[@]}"; do skip+=(--skip-test "$test"); done
  (cd "$collection" && ansible-test sanity --color no --python "$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')" "${skip[@]}")
  local status=$?
  rm -rf "$collection/tests/output"
  return $status
}
check "ansible-test sanity, the tests that need no network" sanity
check "pycodestyle, as ansible-test's pep8 runs it" \
  pycodestyle --max-line-length 160 --ignore "$(paste -sd, /usr/lib/python3/dist-packages/ansible_test/_util/controller/sanity/pep8/current-ignore.txt)" \
  "$collection/plugins" ansible/write_keys.py tests/ansible/fleet_test.py
# ansible-test's validate-modules: each module's DOCUMENTATION, EXAMPLES and
# RETURN, and its documented options against its argument_spec (`--arg`,
# the unique start of the option that asks for that comparison). The
# collection is under the project's MIT licence, so the check for the GPL
# header of ansible-core's own modules does not apply.
validate_modules() {
  local report
  report=$(cd "$collection" && ANSIBLE_COLLECTIONS_PATH=$PWD/../../.. PYTHONPATH=$PWD/../../.. \
    "$python" /usr/lib/python3/dist-packages/ansible_test/_util/controller/sanity/validate-modules/validate.py \
    --format json --arg --collection ansible_collections/sysconv/fleet --collection-version "$version" \
    plugins/modules/*.py)
  "$python" -c '
import json, sys
report = json.loads(sys.argv[1])
problems = ["%s: %s: %s" % (path, item["code"], item["msg"]) for path, found in report.items()
            for item in found["errors"] + found["warnings"] if item["code"] != "missing-gplv3-license"]
print("\n".join(problems))
sys.exit(bool(problems) or len(report) != 3)' "$report"
}
check "validate-modules: documentation and options of the ${#modules[@]} modules" validate_modules

# Built and installed as users get it.
built=$scratch/built collections=$scratch/collections
mkdir -p "$built"
check "ansible-galaxy collection build gives a tarball" \
  bash -c "ansible-galaxy collection build --output-path '$built' '$collection' && test -f '$built/sysconv-fleet-$version.tar.gz'"
check "ansible-galaxy collection install puts it in a fresh collections path" \
  ansible-galaxy collection install -p "$collections" "$built/sysconv-fleet-$version.tar.gz"
for module in "${modules[@]}"; do
  check "ansible-doc sysconv.fleet.$module shows its options, examples and return values" \
    bash -c "out=\$(ANSIBLE_COLLECTIONS_PATH='$collections' ansible-doc sysconv.fleet.$module) &&
             grep -q 'paths' <<<\"\$out\" && grep -q '^EXAMPLES' <<<\"\$out\" && grep -q '^RETURN VALUES' <<<\"\$out\""
done
check "the README's playbook passes ansible-playbook --syntax-check" \
  env ANSIBLE_COLLECTIONS_PATH="$collections" ansible-playbook --syntax-check -i localhost, "$collection/docs/fleet.yml"
failed=${sysconv_checks[failed]}
report_checks "ansible, collection"

status=0
"$python" tests/ansible/fleet_test.py --sysconv "$sysconv" --collections "$collections" || status=$?
((failed == 0 && status == 0))
