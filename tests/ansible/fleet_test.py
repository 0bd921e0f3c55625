#!/usr/bin/env python3
# The sysconv.fleet collection over real SSH: an OpenSSH server of the
# test's own on many loopback addresses, each address a host with a site
# root of its own, driven by ansible-playbook; then the same BAUDRATE play
# with community.general.ini_file beside it, timed and compared.
#   tests/ansible/fleet_test.py --sysconv PATH [--collections DIR] [--hosts N] [--forks N]
#                               [--no-pipelining] [--no-multiplexing] [--compare-only] [--keep]
# Prints PASS, FAIL and SKIP lines, the comparison, and last
#   RESULT: ansible fleet: N passed, N failed, N skipped
# Exit status 1 on a failure. Times are printed, never tested.
import argparse
import difflib
import hashlib
import json
import os
import pathlib
import pwd
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent
COLLECTION = SOURCE / 'ansible' / 'ansible_collections' / 'sysconv' / 'fleet'
SITES = 15
TEXT_SITES = range(1, 9)  # sites 1 to 8 keep a text form, 9 to 15 a SYSTEM.DAT
TARGET = '57600'
LOCKED_MESSAGE = 'is locked by another run or program, and is left as it was; try again later'
JUNK_MESSAGE = 'Possibly not SYSTEM.DAT file'


class Checks:
    """PASS, FAIL and SKIP lines, counted for the RESULT line."""

    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def check(self, what, ok, detail=''):
        if ok:
            self.passed += 1
            print('PASS: ' + what, flush=True)
        else:
            self.failed += 1
            print('FAIL: ' + what, flush=True)
            for line in str(detail).splitlines()[:40]:
                print('    ' + line)
        return ok

    def skip(self, what, why):
        self.skipped += 1
        print('SKIP: %s (%s)' % (what, why), flush=True)

    def result(self):
        print('RESULT: ansible fleet: %d passed, %d failed, %d skipped' % (self.passed, self.failed, self.skipped))
        return 1 if self.failed else 0


def run(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, **options)


# --- the fleet's files ------------------------------------------------------

def site_text(example, host, site):
    """The text form of a site, by its number: each a way technicians leave
    their files. The terminal's name tells host and site apart."""
    text = example.replace(b'TERM_NAME=TESTTERMINAL', b'TERM_NAME=CLINIC %02d-%02d' % (host, site))
    baud = b'BAUDRATE=115200\t\t\t\t; Baudrate zum Drucker\n'
    assert baud in text
    if site == 2:
        return text.replace(b'\n', b'\r\n')  # saved on Windows
    if site == 3:
        return text.rstrip(b'\n')  # no line end after the last line
    if site == 4:  # edited by hand: another spelling and a setting off the standard
        return text.replace(baud, b'baudrate = 9600   ; set by hand\n').replace(b'\nLOOP=0', b'\nLOOP=1')
    if site in (5, 11):
        return text.replace(baud, b'BAUDRATE=57600\t\t\t\t; Baudrate zum Drucker\n')
    if site == 6:  # a short text of its own: every other setting at its default
        return b'; site %d\r\nTERM_NAME=CLINIC %02d-%02d\r\nBAUDRATE=19200\r\n' % (site, host, site)
    if site == 7:
        return text.replace(baud, b'')
    if site == 8:  # Notepad's "Unicode"
        return b'\xff\xfe' + text.replace(b'\n', b'\r\n').decode('utf-8').encode('utf-16-le')
    if site == 12:
        return text.replace(b'VOLUME=-12,-12,-12', b'VOLUME=-20,-20,-20')
    if site == 14:
        return text.replace(baud, b'BAUDRATE=9600\n')
    return text


BAUDRATE_AS_MADE = {4: '9600', 5: '57600', 6: '19200', 11: '57600', 14: '9600'}  # 115200 elsewhere
DIFFERS_FROM_STANDARD = {4, 12}  # once BAUDRATE is set and TERM_NAME ignored


def site_file(root, site):
    return root / ('site%02d' % site) / ('SYSTEM.INI' if site in TEXT_SITES else 'SYSTEM.DAT')


def make_sites(sysconv, example, root, host, junk=False):
    """Fifteen sites; with junk, site 10's SYSTEM.DAT is not one."""
    for site in range(1, SITES + 1):
        path = site_file(root, site)
        path.parent.mkdir(parents=True)
        text = site_text(example, host, site)
        if site in TEXT_SITES:
            path.write_bytes(text)
            continue
        source = path.parent / 'made.ini'
        source.write_bytes(text)
        made = run([sysconv, '-o', str(path), str(source)])
        source.unlink()
        if made.returncode != 0:
            raise RuntimeError('cannot compile site %d: %s' % (site, made.stdout + made.stderr))
    if junk:
        site_file(root, 10).write_bytes(b'junk, not a terminal file\n' * 20)


def snapshot(root):
    """Every file below root with what a rewrite changes: inode, times, bytes."""
    files = {}
    for path in sorted(root.rglob('*')):
        status = path.lstat()
        content = hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else None
        files[str(path)] = (status.st_ino, status.st_mtime_ns, status.st_ctime_ns, content)
    return files


def baudrates(sysconv, root):
    out = run([sysconv, '--get', 'BAUDRATE', '--json'] + [str(site_file(root, site)) for site in range(1, SITES + 1)])
    return dict((json.loads(line)['file'], json.loads(line).get('settings', {}).get('BAUDRATE'))
                for line in out.stdout.decode().splitlines())


# --- the SSH server ---------------------------------------------------------

class Server:
    """The test's own sshd processes, listening on every host's address,
    with a generated host key and the test's key as the only way in,
    sysconv on the sessions' PATH as if installed and a home of their own. One sshd listens on at
    most 16 addresses, so each takes 16 hosts."""

    PER_PROCESS = 16

    def __init__(self, work, addresses, user, path):
        self.work, self.addresses, self.user = work, addresses, user
        self.processes = []
        self.made_privsep_dir = False
        ssh = work / 'ssh'
        ssh.mkdir(mode=0o700)
        # The sessions' home is the test's own, so that a shell's start
        # files in the user's home (a .bashrc that bash reads for every
        # command over SSH) are not part of what is measured.
        (work / 'home').mkdir()
        for name in ('host_key', 'client_key'):
            run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-C', 'sysconv-fleet-test', '-f', str(ssh / name)])
        (ssh / 'authorized_keys').write_bytes((ssh / 'client_key.pub').read_bytes())
        self.port = free_port(addresses)
        host_key = (ssh / 'host_key.pub').read_text().split()
        (ssh / 'known_hosts').write_text(''.join('[%s]:%d %s %s\n' % (address, self.port, host_key[0], host_key[1])
                                                 for address in addresses))
        self.client_key = ssh / 'client_key'
        self.known_hosts = ssh / 'known_hosts'
        self.ssh = ssh
        self.common = '''\
HostKey {ssh}/host_key
PidFile none
AuthorizedKeysFile {ssh}/authorized_keys
AuthenticationMethods publickey
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
AllowUsers {user}
MaxStartups 200
MaxSessions 100
UseDNS no
PrintMotd no
X11Forwarding no
Subsystem sftp internal-sftp
LogLevel ERROR
SetEnv PATH={path} HOME={home}
'''.format(ssh=ssh, user=user, path=path, home=work / 'home')

    def start(self):
        if os.geteuid() == 0 and not os.path.isdir('/run/sshd'):
            # The directory a root sshd separates its privileges into;
            # Debian's service makes it, which these servers do without.
            os.mkdir('/run/sshd', 0o755)
            self.made_privsep_dir = True
        for first in range(0, len(self.addresses), self.PER_PROCESS):
            group = self.addresses[first:first + self.PER_PROCESS]
            config = self.ssh / ('sshd_config.%d' % first)
            config.write_text(''.join('ListenAddress %s:%d\n' % (address, self.port) for address in group) + self.common)
            test = run(['/usr/sbin/sshd', '-t', '-f', str(config)])
            if test.returncode != 0:
                raise RuntimeError('sshd refuses its configuration: ' + test.stderr.decode())
            log = open(self.work / ('sshd.%d.log' % first), 'wb')
            self.processes.append((subprocess.Popen(['/usr/sbin/sshd', '-D', '-e', '-f', str(config)],
                                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log), log))
        deadline = time.monotonic() + 10
        for address in self.addresses:
            while True:
                try:
                    socket.create_connection((address, self.port), timeout=1).close()
                    break
                except OSError:
                    if time.monotonic() > deadline or any(process.poll() is not None for process, _ in self.processes):
                        raise RuntimeError('sshd did not start: ' + ' '.join(
                            path.read_text() for path in self.work.glob('sshd.*.log')))
                    time.sleep(0.05)

    def sessions_cpu(self):
        """The CPU seconds of the sessions these servers have ended: the
        hosts' part of the work, complete once each connection is closed."""
        ticks = os.sysconf('SC_CLK_TCK')
        total = 0
        for process, _ in self.processes:
            try:
                with open('/proc/%d/stat' % process.pid) as stat:
                    fields = stat.read().rsplit(')', 1)[1].split()
                total += int(fields[13]) + int(fields[14])  # cutime, cstime
            except OSError:
                pass
        return total / ticks

    def stop(self):
        """Stops the servers once their sessions have ended with the
        clients' masters; the sessions that had not, it ends and returns."""
        lingering = []
        for process, log in self.processes:
            if process.poll() is None:
                if not wait_for(lambda: not descendants(process.pid), 10):
                    for pid in descendants(process.pid):
                        lingering.append(pid)
                        try:
                            os.kill(pid, 15)
                        except OSError:
                            pass
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            log.close()
        if self.made_privsep_dir:
            os.rmdir('/run/sshd')
        return lingering


def free_port(addresses):
    """A port free on every address, found by the kernel for the first."""
    for _ in range(20):
        probe = socket.socket()
        probe.bind((addresses[0], 0))
        port = probe.getsockname()[1]
        probe.close()
        try:
            for address in addresses:
                taken = socket.socket()
                try:
                    taken.bind((address, port))
                finally:
                    taken.close()
            return port
        except OSError:
            continue
    raise RuntimeError('no port is free on every address')


def processes():
    """Each process's id, parent and command line, from /proc."""
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as stat:
                parent = int(stat.read().rsplit(')', 1)[1].split()[1])
            with open('/proc/%s/cmdline' % entry, 'rb') as cmdline:
                command = cmdline.read().replace(b'\0', b' ').decode('utf-8', 'replace')
        except (OSError, IndexError, ValueError):
            continue
        found.append((int(entry), parent, command))
    return found


def descendants(pid):
    table = processes()
    below, grown = {pid}, True
    while grown:
        grown = False
        for child, parent, _ in table:
            if parent in below and child not in below:
                below.add(child)
                grown = True
    return below - {pid}


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


# --- Ansible ------------------------------------------------------------------

class Fleet:
    """The inventory, the configuration and ansible-playbook's runs."""

    def __init__(self, work, server, hosts, options, collections, sysconv):
        self.work, self.server, self.hosts = work, server, hosts
        self.sysconv, self.forks, self.multiplexing = sysconv, options.forks, options.multiplexing
        self.names = ['h%02d' % number for number in range(1, hosts + 1)]
        self.control = work / 'cp'
        self.control.mkdir()
        ssh_args = ['-F', '/dev/null', '-o', 'UserKnownHostsFile=%s' % server.known_hosts,
                    '-o', 'GlobalKnownHostsFile=/dev/null', '-o', 'StrictHostKeyChecking=yes',
                    '-o', 'IdentitiesOnly=yes', '-o', 'BatchMode=yes']
        if options.multiplexing:
            ssh_args += ['-o', 'ControlMaster=auto', '-o', 'ControlPersist=120s']
        (work / 'ansible.cfg').write_text('''\
[defaults]
inventory = {work}/inventory.json
forks = {forks}
collections_paths = {collections}
remote_tmp = {work}/remote-tmp
local_tmp = {work}/local-tmp
interpreter_python = /usr/bin/python3
retry_files_enabled = false
host_key_checking = true
deprecation_warnings = false
[ssh_connection]
pipelining = {pipelining}
ssh_args = {ssh_args}
control_path = {control}/%%C
'''.format(work=work, forks=options.forks, collections=collections, pipelining=options.pipelining,
           ssh_args=' '.join(ssh_args), control=self.control))
        user = pwd.getpwuid(os.geteuid()).pw_name
        inventory = {'fleet': {'hosts': {}, 'vars': {
            'ansible_port': server.port, 'ansible_user': user,
            'ansible_ssh_private_key_file': str(server.client_key),
            'sysconv': str(sysconv),
            'standard_file': str(work / 'standard.ini')}}}
        for index, name in enumerate(self.names):
            root = work / 'hosts' / name
            inventory['fleet']['hosts'][name] = {
                'ansible_host': server.addresses[index], 'site_root': str(root / 'sites'),
                'host_standard': str(root / 'standard' / 'SYSTEM.DAT'), 'compare_root': str(root / 'compare'),
                'readme_root': str(root / 'readme')}
        (work / 'inventory.json').write_text(json.dumps(inventory, indent=1))
        self.environment = dict(os.environ, ANSIBLE_CONFIG=str(work / 'ansible.cfg'),
                                ANSIBLE_HOME=str(work / 'ansible-home'), ANSIBLE_NOCOLOR='1',
                                ANSIBLE_STDOUT_CALLBACK='ansible.posix.json', ANSIBLE_FORCE_COLOR='0')
        self.environment.pop('ANSIBLE_COLLECTIONS_PATH', None)
        self.environment.pop('ANSIBLE_COLLECTIONS_PATHS', None)

    def root(self, name):
        return self.work / 'hosts' / name

    def play(self, name, text, *arguments):
        """Runs a playbook; its results by host and task, its stats, its time."""
        playbook = self.work / (name + '.yml')
        playbook.write_text(text)
        start, used, hosts_used = time.monotonic(), resource.getrusage(resource.RUSAGE_CHILDREN), self.server.sessions_cpu()
        done = run(['ansible-playbook', str(playbook)] + list(arguments), env=self.environment, cwd=str(self.work))
        seconds = time.monotonic() - start
        # ansible-playbook's own processes, its forks and SSH clients: the
        # controller's part (the hosts' part runs under sshd).
        now = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = now.ru_utime + now.ru_stime - used.ru_utime - used.ru_stime
        try:
            output = json.loads(done.stdout.decode('utf-8'))
        except ValueError:
            raise RuntimeError('ansible-playbook %s printed no JSON (status %d): %s %s' % (
                name, done.returncode, done.stdout.decode()[-3000:], done.stderr.decode()[-3000:]))
        results, tasks = {}, []
        for play in output['plays']:
            for task in play['tasks']:
                tasks.append((task['task']['name'], task['task']['duration']))
                for host, result in task['hosts'].items():
                    results.setdefault(host, []).append(result)
        # Without multiplexing each task's connections end with it, and so
        # the hosts' part of a play is known when it ends.
        hosts_cpu = '' if self.multiplexing else ', hosts\' CPU %.1f s' % (self.server.sessions_cpu() - hosts_used)
        print('--- %s: %.1f s, controller CPU %.1f s%s; %s' % (
            name, seconds, cpu, hosts_cpu, '; '.join('%s %s' % (task, span(duration)) for task, duration in tasks)))
        return Run(results, output['stats'], seconds, done.returncode, done.stderr.decode('utf-8', 'replace'))

    def close_connections(self):
        for index, name in enumerate(self.names):
            run(['ssh', '-F', '/dev/null', '-o', 'ControlPath=%s/%%C' % self.control, '-p', str(self.server.port),
                 '-O', 'exit', '%s@%s' % (pwd.getpwuid(os.geteuid()).pw_name, self.server.addresses[index])])


def span(duration):
    """A task's time from the JSON callback's ISO start and end."""
    def seconds(stamp):
        clock = stamp.rstrip('Z').split('T')[1].split(':')
        return int(clock[0]) * 3600 + int(clock[1]) * 60 + float(clock[2])
    return '%.1f s' % ((seconds(duration['end']) - seconds(duration['start'])) % 86400)


class Run:
    def __init__(self, results, stats, seconds, status, stderr):
        self.results, self.stats, self.seconds, self.status, self.stderr = results, stats, seconds, status, stderr

    def failed(self):
        return sorted(host for host, stat in self.stats.items() if stat['failures'] or stat['unreachable'])

    def changed(self):
        return sorted(host for host, stat in self.stats.items() if stat['changed'])

    def last(self, host):
        return self.results[host][-1]


SET_PLAY = '''\
- name: One baud rate for every site
  hosts: fleet
  gather_facts: false
  tasks:
    - name: Set BAUDRATE in every file of the host, or in none
      sysconv.fleet.sysconv_set:
        paths: ["{{ site_root }}/*/SYSTEM.*"]
        settings:
          BAUDRATE: 57600
        executable: "{{ sysconv }}"
'''

READ_PLAY = '''\
- name: Every site's baud rate, into facts
  hosts: fleet
  gather_facts: false
  tasks:
    - name: Read BAUDRATE (sysconv found on PATH)
      sysconv.fleet.sysconv_settings:
        paths: ["{{ site_root }}/*/SYSTEM.INI", "{{ site_root }}/*/SYSTEM.DAT"]
        keys: [BAUDRATE]
      register: read
    - name: Keep them by file
      ansible.builtin.set_fact:
        baudrates: "{{ dict(read.settings | dict2items | map(attribute='key')
                            | zip(read.settings | dict2items | map(attribute='value.BAUDRATE'))) }}"
'''

COMPLIANCE_PLAY = '''\
- name: Each site against the standard
  hosts: fleet
  gather_facts: false
  tasks:
    - name: Compare with the controller's standard, whatever the terminal's name
      sysconv.fleet.sysconv_compliance:
        paths: ["{{ site_root }}/*/SYSTEM.*"]
        standard: "{{ standard_file }}"
        ignore: [TERM_NAME]
        executable: "{{ sysconv }}"
      register: compliance
    - name: Fail the hosts that differ from the standard kept on them
      sysconv.fleet.sysconv_compliance:
        paths: ["{{ site_root }}/*/SYSTEM.*"]
        standard: "{{ host_standard }}"
        remote_src: true
        ignore: [TERM_NAME]
        fail_on_difference: true
        executable: "{{ sysconv }}"
'''

# The reading that the collection's guide gives for Windows hosts, where
# sysconv.exe runs through ansible.windows.win_command: the same JSON lines.
JSON_LINES_PLAY = '''\
- name: sysconv --json read through a command
  hosts: fleet[0]
  gather_facts: false
  tasks:
    - name: Read BAUDRATE as JSON lines
      ansible.builtin.command:
        argv: [sysconv, --get, BAUDRATE, --json, "{{ site_root }}/site01/SYSTEM.INI", "{{ site_root }}/site09/SYSTEM.DAT"]
      register: read
      changed_when: false
      failed_when: read.rc not in [0, 1]
    - name: Keep each file's settings
      ansible.builtin.set_fact:
        baudrates: "{{ read.stdout_lines | map('from_json') | items2dict(key_name='file', value_name='settings') }}"
'''

PING_PLAY = '''\
- name: Connect
  hosts: fleet
  gather_facts: false
  tasks:
    - name: Ping
      ansible.builtin.ping:
'''

COMPARE_SYSCONV_PLAY = '''\
- name: BAUDRATE with sysconv
  hosts: fleet
  gather_facts: false
  tasks:
    - name: Set BAUDRATE in every text
      sysconv.fleet.sysconv_set:
        paths: ["{{ compare_root }}/sysconv/*/SYSTEM.INI"]
        settings:
          BAUDRATE: 57600
        executable: "{{ sysconv }}"
'''

COMPARE_INI_FILE_PLAY = '''\
- name: BAUDRATE with community.general.ini_file
  hosts: fleet
  gather_facts: false
  tasks:
    - name: Find the texts
      ansible.builtin.find:
        paths: "{{ compare_root }}/ini_file"
        patterns: SYSTEM.INI
        recurse: true
      register: texts
    - name: Set BAUDRATE in each
      community.general.ini_file:
        path: "{{ item.path }}"
        section: null
        option: BAUDRATE
        value: "57600"
      loop: "{{ texts.files | sort(attribute='path') }}"
      loop_control:
        label: "{{ item.path }}"
'''


# --- the test -------------------------------------------------------------------

def missing_tools():
    missing = [tool for tool in ('ansible-playbook', 'ansible-galaxy', 'ssh', 'ssh-keygen') if not shutil.which(tool)]
    if not os.path.exists('/usr/sbin/sshd'):
        missing.append('/usr/sbin/sshd')
    return missing


def install_collection(work):
    built = run(['ansible-galaxy', 'collection', 'build', '--output-path', str(work), str(COLLECTION)])
    tarballs = list(work.glob('sysconv-fleet-*.tar.gz'))
    if built.returncode != 0 or len(tarballs) != 1:
        raise RuntimeError('ansible-galaxy collection build: ' + (built.stdout + built.stderr).decode())
    installed = run(['ansible-galaxy', 'collection', 'install', '-p', str(work / 'collections'), str(tarballs[0])])
    if installed.returncode != 0:
        raise RuntimeError('ansible-galaxy collection install: ' + (installed.stdout + installed.stderr).decode())
    return work / 'collections'


def check_read(checks, fleet, junk):
    run_ = fleet.play('read', READ_PLAY)
    checks.check('read: every host but the one with a junk file reads its sites', run_.failed() == [junk],
                 'failed: %s' % run_.failed())
    junk_result = run_.results[junk][0]
    checks.check('read: the junk host fails with sysconv\'s message, naming the file',
                 JUNK_MESSAGE in junk_result.get('msg', '') and 'site10/SYSTEM.DAT' in junk_result.get('msg', ''),
                 junk_result.get('msg'))
    wrong = {}
    for name in fleet.names:
        if name == junk:
            continue
        facts = run_.last(name).get('ansible_facts', {}).get('baudrates', {})
        expected = dict((str(site_file(fleet.root(name) / 'sites', site)), BAUDRATE_AS_MADE.get(site, '115200'))
                        for site in range(1, SITES + 1))
        if facts != expected:
            wrong[name] = facts
    checks.check('read: each host\'s facts hold the BAUDRATE of its 15 sites', not wrong, wrong)
    checks.check('read: nothing is reported changed', not run_.changed(), run_.changed())


def check_set_runs(checks, fleet, junk, locked):
    hosts = fleet.names
    before = dict((name, snapshot(fleet.root(name) / 'sites')) for name in hosts)
    changing = [str(site_file(fleet.root(hosts[0]) / 'sites', site)) for site in range(1, SITES + 1)
                if BAUDRATE_AS_MADE.get(site) != TARGET]

    check_run = fleet.play('check', SET_PLAY, '--check', '--diff')
    after = dict((name, snapshot(fleet.root(name) / 'sites')) for name in hosts)
    checks.check('check mode: no file of any host changes, and none is added', before == after,
                 [name for name in hosts if before[name] != after[name]])
    good = [name for name in hosts if name not in (junk, locked)]
    checks.check('check mode: every other host reports changed', check_run.changed() == sorted(good),
                 check_run.changed())
    first = check_run.last(hosts[0])
    checks.check('check mode: the files that would change are those not at 57600',
                 first.get('changed_files') == changing, first.get('changed_files'))
    diff = dict((entry['after_header'], (entry['before'], entry['after'])) for entry in first.get('diff', []))
    checks.check('check mode with diff: before and after of each file, as KEY=VALUE',
                 diff.get(changing[0]) == ('BAUDRATE=115200\n', 'BAUDRATE=57600\n')
                 and diff.get(str(site_file(fleet.root(hosts[0]) / 'sites', 4))) == ('BAUDRATE=9600\n', 'BAUDRATE=57600\n')
                 and len(diff) == len(changing), first.get('diff'))
    check_failing(checks, 'check mode', check_run, junk, locked)

    real = fleet.play('set', SET_PLAY)
    after_real = dict((name, snapshot(fleet.root(name) / 'sites')) for name in hosts)
    checks.check('real run: every other host reports changed', real.changed() == sorted(good), real.changed())
    check_failing(checks, 'real run', real, junk, locked)
    checks.check('real run: no file of the junk or the locked host changes',
                 before[junk] == after_real[junk] and before[locked] == after_real[locked])
    wrong = {}
    for name in good:
        values = baudrates(fleet.sysconv, fleet.root(name) / 'sites')
        if set(values.values()) != {TARGET}:
            wrong[name] = values
    checks.check('real run: every site of the other hosts reads BAUDRATE=57600', not wrong, wrong)
    rewritten, kept = [], []
    for name in good:
        for site in range(1, SITES + 1):
            path = str(site_file(fleet.root(name) / 'sites', site))
            same = before[name][path] == after_real[name][path]
            if BAUDRATE_AS_MADE.get(site) == TARGET and not same:
                rewritten.append(path)
            if BAUDRATE_AS_MADE.get(site) != TARGET and same:
                kept.append(path)
    checks.check('real run: a site at 57600 already is not rewritten (inode and times kept)', not rewritten, rewritten)
    checks.check('real run: every other site is replaced', not kept, kept)
    check_edits(checks, fleet, good[0])

    again = fleet.play('set-again', SET_PLAY)
    after_again = dict((name, snapshot(fleet.root(name) / 'sites')) for name in hosts)
    checks.check('second real run: changed=0 on every host', all(stat['changed'] == 0 for stat in again.stats.values())
                 and len(again.stats) == len(hosts), again.stats)
    checks.check('second real run: no file is rewritten (inodes, times and bytes kept)', after_real == after_again,
                 [name for name in hosts if after_real[name] != after_again[name]])
    check_failing(checks, 'second real run', again, junk, locked)


def check_failing(checks, stage, run_, junk, locked):
    checks.check('%s: exactly the junk and the locked host fail' % stage, run_.failed() == sorted([junk, locked]),
                 run_.failed())
    junk_msg = run_.last(junk).get('msg', '')
    locked_msg = run_.last(locked).get('msg', '')
    checks.check('%s: the junk host fails with sysconv\'s message' % stage,
                 JUNK_MESSAGE in junk_msg and 'site10/SYSTEM.DAT' in junk_msg, junk_msg)
    checks.check('%s: the locked host fails with sysconv\'s message' % stage,
                 LOCKED_MESSAGE in locked_msg and 'site03/SYSTEM.INI' in locked_msg, locked_msg)


def check_edits(checks, fleet, name):
    """What the set did to the texts of one host, byte for byte."""
    example = (SOURCE / 'examples' / 'SYSTEM.INI').read_bytes()
    number = int(name[1:])
    wrong = []
    for site in TEXT_SITES:
        made = site_text(example, number, site)
        now = site_file(fleet.root(name) / 'sites', site).read_bytes()
        expected = expected_edit(made, site)
        if now != expected:
            wrong.append('site %d: %r' % (site, list(difflib.diff_bytes(difflib.unified_diff, expected.splitlines(True), now.splitlines(True), n=0))[:6]))
    checks.check('real run: each text keeps every byte but the BAUDRATE value (comments, tabs, line ends, UTF-16)',
                 not wrong, '\n'.join(wrong))


def expected_edit(made, site):
    """The text as --set is to leave it with BAUDRATE=57600, worked out from
    how the site was made."""
    if site == 4:
        return made.replace(b'baudrate = 9600   ;', b'baudrate = 57600   ;')
    if site == 5:
        return made
    if site == 6:
        return made.replace(b'BAUDRATE=19200', b'BAUDRATE=57600')
    if site == 7:
        return made + b'BAUDRATE=57600\n'
    if site == 8:
        return made.replace('BAUDRATE=115200'.encode('utf-16-le'), 'BAUDRATE=57600'.encode('utf-16-le'))
    return made.replace(b'BAUDRATE=115200\t', b'BAUDRATE=57600\t')


def check_compliance(checks, fleet, junk, locked):
    compliance = fleet.play('compliance', COMPLIANCE_PLAY)
    wrong = {}
    for name in fleet.names:
        if name == junk:
            continue
        sites = DIFFERS_FROM_STANDARD if name != locked else set(
            site for site in range(1, SITES + 1) if BAUDRATE_AS_MADE.get(site) != TARGET) | DIFFERS_FROM_STANDARD
        expected = [str(site_file(fleet.root(name) / 'sites', site)) for site in sorted(sites, key=lambda s: (s not in TEXT_SITES, s))]
        listed = compliance.results[name][0].get('differing')
        if sorted(listed or []) != sorted(expected):
            wrong[name] = listed
    checks.check('compliance: each host lists exactly its sites that differ, TERM_NAME ignored', not wrong, wrong)
    first = compliance.results[fleet.names[0]][0]
    checks.check('compliance: the standard is named as the task names it', first.get('standard', {}).get('file') ==
                 str(fleet.work / 'standard.ini'), first.get('standard'))
    junk_msg = compliance.results[junk][0].get('msg', '')
    checks.check('compliance: the junk host fails with sysconv\'s message', JUNK_MESSAGE in junk_msg, junk_msg)
    failed_second = sorted(host for host, results in compliance.results.items()
                           if len(results) > 1 and results[1].get('failed'))
    checks.check('compliance: fail_on_difference fails every host that differs',
                 failed_second == sorted(name for name in fleet.names if name != junk), failed_second)


def check_guides(checks, fleet, example):
    """The README's playbook on fresh copies of every host's sites, and the
    reading of JSON lines that the Windows guide gives."""
    for name in fleet.names:
        made = fleet.root(name) / 'readme'
        make_sites(fleet.sysconv, example, made, int(name[1:]))
    playbook = (COLLECTION / 'docs' / 'fleet.yml').read_text()
    readme = fleet.play('readme', playbook, '-e', json.dumps({
        'sites': '{{ readme_root }}/*/SYSTEM.*', 'standard': str(fleet.work / 'standard.ini')}))
    checks.check("the README's playbook runs on every host", readme.status == 0 and not readme.failed(),
                 '%s %s' % (readme.failed(), readme.stderr[-2000:]))
    wrong = {}
    for name in fleet.names:
        differing = readme.results[name][3].get('differing') if len(readme.results.get(name, [])) > 3 else None
        expected = [str(site_file(fleet.root(name) / 'readme', site)) for site in sorted(DIFFERS_FROM_STANDARD)]
        if differing != expected or not readme.results[name][1].get('changed') or not readme.results[name][2].get('changed'):
            wrong[name] = differing
    checks.check("the README's playbook: check mode and the set report changes, compliance lists the sites that differ",
                 not wrong, wrong)
    lines = fleet.play('json-lines', JSON_LINES_PLAY)
    first = fleet.names[0]
    expected = dict((str(site_file(fleet.root(first) / 'sites', site)), {'BAUDRATE': TARGET}) for site in (1, 9))
    got = lines.last(first).get('ansible_facts', {}).get('baudrates') if first in lines.results else None
    checks.check('the JSON lines of sysconv --json read through a command, as the Windows guide does',
                 got == expected, got)


def compare_with_ini_file(checks, fleet, example):
    """The same BAUDRATE on the same texts, with sysconv and with ini_file;
    times and what each does to the files are shown, not tested."""
    for name in fleet.names:
        number = int(name[1:])
        for tool in ('sysconv', 'ini_file'):
            for site in TEXT_SITES:
                path = fleet.root(name) / 'compare' / tool / ('site%02d' % site) / 'SYSTEM.INI'
                path.parent.mkdir(parents=True)
                path.write_bytes(site_text(example, number, site))
    # Both plays start with the connections open (with multiplexing).
    fleet.play('connect', PING_PLAY)
    with_sysconv = fleet.play('compare-sysconv', COMPARE_SYSCONV_PLAY)
    with_ini_file = fleet.play('compare-ini_file', COMPARE_INI_FILE_PLAY)
    texts = len(fleet.names) * len(TEXT_SITES)
    print('--- the same BAUDRATE on %d hosts x %d texts (%d files), forks %s:' % (
        len(fleet.names), len(TEXT_SITES), texts, fleet.forks))
    print('    sysconv.fleet.sysconv_set       %6.1f s  (status %d, %d hosts failed)' % (
        with_sysconv.seconds, with_sysconv.status, len(with_sysconv.failed())))
    print('    community.general.ini_file      %6.1f s  (status %d, %d hosts failed)' % (
        with_ini_file.seconds, with_ini_file.status, len(with_ini_file.failed())))
    checks.check('comparison: sysconv_set sets every text of every host', not with_sysconv.failed(),
                 with_sysconv.failed())
    for host in with_ini_file.failed()[:1]:
        for result in with_ini_file.last(host).get('results', []):
            if result.get('failed'):
                why = (result.get('module_stderr') or '').strip().splitlines()[-1:] or [result.get('msg')]
                print('    ini_file fails on %s: %s' % (result.get('item', {}).get('path'), why[0]))
    name = fleet.names[0]
    print('--- what each did to the texts of %s (the lines that changed, as Python writes them):' % name)
    for site in TEXT_SITES:
        made = site_text(example, int(name[1:]), site)
        print('  site %d (%s):' % (site, SITE_KINDS[site]))
        for tool in ('sysconv', 'ini_file'):
            now = (fleet.root(name) / 'compare' / tool / ('site%02d' % site) / 'SYSTEM.INI').read_bytes()
            print('    %-8s %s' % (tool, describe_change(made, now)))
            read = run([fleet.sysconv, '--get', 'BAUDRATE', '--values',
                        str(fleet.root(name) / 'compare' / tool / ('site%02d' % site) / 'SYSTEM.INI')])
            print('             sysconv reads BAUDRATE=%s' % read.stdout.decode('utf-8', 'replace').strip())
    return with_sysconv.seconds, with_ini_file.seconds


SITE_KINDS = {1: 'tabs and a comment after the value', 2: 'CR LF line ends', 3: 'no line end after the last line',
              4: '"baudrate = 9600   ; set by hand"', 5: 'at 57600 already', 6: 'a short text, CR LF',
              7: 'no BAUDRATE line', 8: 'UTF-16 with a mark, CR LF'}


def readable(data):
    """A text's characters: UTF-16 with its mark decoded, other bytes as they are."""
    if data.startswith(b'\xff\xfe'):
        return data[2:].decode('utf-16-le', 'replace')
    return data.decode('latin-1')


def line_ends(text):
    return '%d CR LF, %d LF alone, %s' % (text.count('\r\n'), text.count('\n') - text.count('\r\n'),
                                          'ends in a line end' if text.endswith('\n') else 'no final line end')


def describe_change(before, after):
    if before == after:
        return 'unchanged (the same bytes)'
    before, after = readable(before), readable(after)
    old, new = before.splitlines(True), after.splitlines(True)
    removed, added = [], []
    for line in difflib.unified_diff(old, new, n=0):
        if line.startswith('-') and not line.startswith('---'):
            removed.append(line[1:])
        elif line.startswith('+') and not line.startswith('+++'):
            added.append(line[1:])
    summary = 'lines -%d +%d; line ends before: %s; after: %s' % (len(removed), len(added), line_ends(before), line_ends(after))
    shown = ['-%r' % line for line in removed[:2]] + ['+%r' % line for line in added[:2]]
    if len(removed) > 2 or len(added) > 2:
        shown.append('...')
    return summary + '\n             ' + '\n             '.join(shown)


def leftover_processes(work):
    marker = str(work)
    return [(pid, command) for pid, _, command in processes() if marker in command and pid != os.getpid()]


def main():
    parser = argparse.ArgumentParser(description='sysconv.fleet over real SSH')
    parser.add_argument('--sysconv', required=True)
    parser.add_argument('--collections', help='a collections path with sysconv.fleet installed (default: build and install it)')
    parser.add_argument('--hosts', type=int, default=20)
    parser.add_argument('--forks', type=int, default=10)
    parser.add_argument('--no-pipelining', dest='pipelining', action='store_false')
    parser.add_argument('--no-multiplexing', dest='multiplexing', action='store_false')
    parser.add_argument('--compare-only', action='store_true', help='only the timed comparison with ini_file')
    parser.add_argument('--keep', action='store_true', help='keep the work directory')
    options = parser.parse_args()
    checks = Checks()
    missing = missing_tools()
    if missing:
        checks.skip('sysconv.fleet over SSH', 'missing: %s; Debian packages ansible-core, ansible, openssh-server, openssh-client'
                    % ' '.join(missing))
        return checks.result()
    user = pwd.getpwuid(os.geteuid())
    if os.path.basename(user.pw_shell) in ('nologin', 'false', ''):
        checks.skip('sysconv.fleet over SSH', 'user %s has no login shell (%s), and an sshd started by an ordinary '
                    'user lets in only that user' % (user.pw_name, user.pw_shell))
        return checks.result()
    if not 2 <= options.hosts <= 250:
        parser.error('--hosts takes 2 to 250')
    sysconv = os.path.abspath(options.sysconv)
    work = pathlib.Path(tempfile.mkdtemp(prefix='sysconv-fleet.'))
    os.chmod(work, 0o755)
    addresses = ['127.0.0.%d' % (number + 1) for number in range(1, options.hosts + 1)]
    server = fleet = lock = None
    start = time.monotonic()
    try:
        collections = options.collections or install_collection(work)
        example = (SOURCE / 'examples' / 'SYSTEM.INI').read_bytes()
        junk, locked = 'h%02d' % max(2, options.hosts * 2 // 3), 'h%02d' % max(1, options.hosts // 3)
        for number in range(1, options.hosts + 1):
            root = work / 'hosts' / ('h%02d' % number)
            make_sites(sysconv, example, root / 'sites', number, junk='h%02d' % number == junk)
            (root / 'standard').mkdir()
        standard = site_text(example, 0, 5).replace(b'TERM_NAME=CLINIC 00-05', b'TERM_NAME=STANDARD')
        (work / 'standard.ini').write_bytes(standard)
        for number in range(1, options.hosts + 1):
            run([sysconv, '-o', str(work / 'hosts' / ('h%02d' % number) / 'standard' / 'SYSTEM.DAT'), str(work / 'standard.ini')])
        server = Server(work, addresses, user.pw_name, '%s:/usr/local/bin:/usr/bin:/bin' % os.path.dirname(sysconv))
        server.start()
        fleet = Fleet(work, server, options.hosts, options, collections, sysconv)
        print('--- %d hosts on %s to %s, port %d, forks %d, pipelining %s, SSH multiplexing %s' % (
            options.hosts, addresses[0], addresses[-1], server.port, options.forks, options.pipelining, options.multiplexing))
        if not options.compare_only:
            # Another program holds a record lock on one file of one host.
            lock = subprocess.Popen([sys.executable, '-c', 'import fcntl, sys\n'
                                     'f = open(sys.argv[1], "r+b")\n'
                                     'fcntl.lockf(f, fcntl.LOCK_EX)\n'
                                     'print("locked", flush=True)\n'
                                     'sys.stdin.read()\n', str(site_file(fleet.root(locked) / 'sites', 3))],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            if lock.stdout.readline().strip() != b'locked':
                raise RuntimeError('the lock holder did not take its lock')
            check_read(checks, fleet, junk)
            check_set_runs(checks, fleet, junk, locked)
            check_compliance(checks, fleet, junk, locked)
            check_guides(checks, fleet, example)
        compare_with_ini_file(checks, fleet, example)
    except RuntimeError as error:
        checks.check('the fleet runs', False, error)
    finally:
        if lock is not None:
            lock.stdin.close()
            lock.wait(10)
        if fleet is not None:
            fleet.close_connections()
        lingering = server.stop() if server is not None else []
        left = wait_for(lambda: not leftover_processes(work), 10) or leftover_processes(work)
        checks.check('no process of the test is left (sshd, its sessions, SSH masters, lock holder)',
                     left is True and not lingering, 'left: %s; sessions ended by force: %s' % (left, lingering))
        if options.keep:
            print('--- kept %s' % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print('--- in all %.1f s' % (time.monotonic() - start))
    return checks.result()


if __name__ == '__main__':
    sys.exit(main())
