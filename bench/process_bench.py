#!/usr/bin/env python3
"""Whole-process benchmark of sysconv.

Times complete runs of the executable, start-up included, against yardsticks
run in turn with it (A B A B ...), and prints the median ratios as a table:

  * the bundled example converted in each direction, against cp of the same
    file (for scale: a conversion syncs its output and its directory, which
    cp does not), and against durable_copy (statically linked, as sysconv
    is) replacing the conversion's output with its own bytes, the least a
    durable replacement of that file does (goal: ratio at most 1.05);
  * a 64 MiB text form (the canonical text repeated) converted to SYSTEM.DAT,
    against an inih-based program that only counts the pairs of the same file
    (goal: ratio at most 0.2; skipped without libinih-dev), and against the
    core's reader alone, bench/reader_only.cpp, which reads the file with
    read_text_form in 64 KiB blocks, ignores its messages and writes
    nothing: a conversion also reports what a check of the text finds, and
    this shows what that costs (goal: ratio at most 1.5; skipped, and said
    so, when reader_only is not built: see --reader);
  * the peak memory of the 64 MiB conversion against the example's (goal:
    within 1 MiB);
  * the floor of any reading of a text: bench/line_count.c, which reads a
    file in 64 KiB blocks and counts its line ends with memchr. Against it,
    the 64 MiB text, one line of 64 MiB (TERM_NAME= and letters) and 1 GiB
    of zero bytes converted to SYSTEM.DAT (goal: ratio at most 1.5, for the
    one line at most 1.3), and a sparse file of 4 GiB, which reads as zero
    bytes (for scale);
  * the peak memory of converting and of checking (--check) the long line,
    the zero bytes and the sparse file, against the example's conversion
    (goal for each: within 1 MiB);
  * 1000 example-sized texts converted in one run, against 1000 runs of one
    file each (goal: ratio at most 0.25) and against bench/durable_copy.c,
    the least work a durable copy of the files does (goal: ratio at most
    1.15); every output of the one run is durable before it ends. For scale,
    the same run against one cp -r of the same files into an empty
    directory, which syncs nothing, and durable_copy against cp -r. And the
    run's peak memory against a run of 550 files (goal: within 1 MiB);
  * the fleet commands: --set of one setting on 1000 SYSTEM.DAT files in one
    run against the conversion of 1000 texts in one run over the SYSTEM.DAT
    files of an earlier run, since --set too replaces every file (goal:
    ratio at most 1.3; --set leaves a file that already holds its value
    alone, so each of its runs starts from the files as converted); the
    same --set against durable_copy run over the 1000 files
    themselves (goal: ratio at most 1.25), each copied through a temporary file renamed over it, the
    least a durable replacement of 1000 files does (what --set adds to that:
    reading each file as a settings document, planning its edit, taking its
    lock), and that copy against the same into an empty directory, which
    shows what replacing a file costs beyond making one; --get on the
    1000 files against --check of them, --diff of two files against
    --check of the two, and --diff of one standard against the 1000 files in
    one run against --check of them (goal for each: ratio at most 1.2); the
    peak memory of --get, --set and --diff STANDARD on 1000 files against
    550 (goal: within 1 MiB).

Wall times come from a monotonic clock around spawning and reaping each
process. Everything runs on one processor (--cpu), so that both commands of
a pair find it in the same state. Peak memory comes from /usr/bin/time, which forks from a small
process of its own; the kernel's figure for a child of this script would
include this script's own memory. Linux only.

  bench/process_bench.py [--sysconv build/sysconv] [--reader PATH]
                         [--runs 15] [--dir DIR] [--cpu N] [--check]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent
PROJECT_DIR = BENCH_DIR.parent
EXAMPLE = PROJECT_DIR / "examples" / "SYSTEM.INI"
MIB = 1024 * 1024
LARGE_SIZE = 64 * MIB
ZERO_SIZE = 1024 * MIB
SPARSE_SIZE = 4096 * MIB


class Run:
    def __init__(self, wall, cpu, peak_kib):
        self.wall = wall
        self.cpu = cpu
        self.peak_kib = peak_kib


def run_once(argv, statuses=(0,)):
    """Runs argv to its end with stdin and stdout on /dev/null; a Run."""
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
    ]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in statuses:
        sys.exit(f"{' '.join(argv)} failed with status {code}")
    return Run(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)


def alternate(a, b, runs):
    """Runs a and b in turn, after one warm-up run of each; two lists."""
    return alternate_statuses(a, (0,), b, (0,), runs)


def alternate_statuses(a, a_statuses, b, b_statuses, runs):
    """As alternate(), for commands that may end with the statuses given."""
    run_once(a, a_statuses)
    run_once(b, b_statuses)
    runs_a, runs_b = [], []
    for _ in range(runs):
        runs_a.append(run_once(a, a_statuses))
        runs_b.append(run_once(b, b_statuses))
    return runs_a, runs_b


def write_long_inputs(work):
    """The texts of odd shape: one line of 64 MiB, 1 GiB of zero bytes, and
    a sparse file of 4 GiB that holds no byte on disk; with each, a short
    text that must convert to the same SYSTEM.DAT."""
    letters = b"abcdefghijklmnopqrstuvwxyz" * (MIB // 26 + 1)
    with open(work / "LONG.INI", "wb") as out:
        out.write(b"TERM_NAME=")
        for _ in range(LARGE_SIZE // MIB):
            out.write(letters[:MIB])
        out.write(b"\n")
    (work / "LONG_SHORT.INI").write_bytes(b"TERM_NAME=" + letters[:41] + b"\n")
    block = bytes(MIB)
    with open(work / "ZERO.INI", "wb") as out:
        for _ in range(ZERO_SIZE // MIB):
            out.write(block)
    with open(work / "SPARSE.INI", "wb") as out:
        out.truncate(SPARSE_SIZE)
    (work / "EMPTY.INI").write_bytes(b"")
    # Written out before anything is timed, so that no timing meets it.
    os.sync()
    return {"LONG.INI": "LONG_SHORT.INI", "ZERO.INI": "EMPTY.INI", "SPARSE.INI": "EMPTY.INI"}


def converts_alike(sysconv, work, source, short):
    """Whether two texts convert to the same SYSTEM.DAT, with the same
    messages but for the names and for the lines on what is stored
    otherwise than written ("Line N: ..."), which tell a long text's cut."""
    outputs = []
    for name in (source, short):
        out = subprocess.run([str(sysconv), name], capture_output=True, cwd=work)
        if out.returncode != 0:
            return False
        stem = name[:-len(".INI")]
        said = [line for line in out.stdout.replace(stem.encode(), b"NAME").splitlines() if not line.startswith(b"Line ")]
        outputs.append((said, (work / f"{stem}.DAT").read_bytes()))
    return outputs[0] == outputs[1]


def timed(setup, command):
    """Runs setup() untimed, then command(), which returns the wall time."""
    setup()
    return command()


def alternate_timed(a, b, runs):
    """As alternate(), for (setup, command) pairs whose commands time themselves."""
    timed(*a)
    timed(*b)
    walls_a, walls_b = [], []
    for _ in range(runs):
        walls_a.append(Run(timed(*a), 0, 0))
        walls_b.append(Run(timed(*b), 0, 0))
    return walls_a, walls_b


def median_ratio(runs_a, runs_b):
    # Pair by pair, so that a drift in the machine's speed cancels out.
    return statistics.median(x.wall / y.wall for x, y in zip(runs_a, runs_b))


def median_wall(runs):
    return statistics.median(r.wall for r in runs)


def peak_kib(argv, runs, statuses=(0,), setup=None):
    """The median peak resident memory of argv, in KiB, and how it was had;
    setup(), if given, runs untimed before each run."""
    setup = setup or (lambda: None)
    time_program = shutil.which("time") or "/usr/bin/time"
    if os.access(time_program, os.X_OK):
        peaks = []
        for _ in range(runs):
            setup()
            out = subprocess.run([time_program, "-f", "%M", *argv], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
            if out.returncode not in statuses:
                sys.exit(f"{' '.join(argv)} failed with status {out.returncode}")
            peaks.append(int(out.stderr.split()[-1]))
        return statistics.median(peaks), None
    peaks = [timed(setup, lambda: run_once(argv, statuses).peak_kib) for _ in range(runs)]
    return statistics.median(peaks), "no /usr/bin/time (apt-get install time): peaks include this script's own memory"


def small_file_sync_time(directory, runs):
    """What writing, syncing and renaming a small file costs here."""
    times = []
    temporary, target = directory / "sync.tmp", directory / "sync.dat"
    for _ in range(runs + 1):
        start = time.perf_counter()
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(fd, bytes(912))
        os.fsync(fd)
        os.close(fd)
        os.rename(temporary, target)
        times.append(time.perf_counter() - start)
    return statistics.median(times[1:])


def build_yardstick(directory, name, flags=()):
    """The path of bench/NAME.c built into directory, or the reason it cannot be built."""
    compiler = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        return None, "no C compiler found"
    program = directory / name
    build = subprocess.run([compiler, "-O2", "-o", str(program), str(BENCH_DIR / f"{name}.c"), *flags],
                           capture_output=True, text=True)
    if build.returncode != 0:
        return None, f"{name}.c did not build:\n" + build.stderr
    return program, None


def build_inih_counter(directory):
    """The pair counter's path, or the reason it cannot be built."""
    if shutil.which("pkg-config") is None:
        return None, "pkg-config is not installed"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "inih"], capture_output=True, text=True)
    if flags.returncode != 0:
        return None, "libinih-dev is not installed (apt-get install libinih-dev)"
    return build_yardstick(directory, "inih_count", flags.stdout.split())


def default_executable():
    # Older build trees keep the executable beside its sources.
    for candidate in (PROJECT_DIR / "build" / "sysconv", PROJECT_DIR / "build" / "src" / "sysconv"):
        if candidate.exists():
            return candidate
    return PROJECT_DIR / "build" / "sysconv"


def default_reader(sysconv):
    """reader_only in the build tree of the executable, at its top or (older
    trees) beside its sources."""
    candidates = [sysconv.parent / "bench" / "reader_only", sysconv.parent.parent / "bench" / "reader_only"]
    for candidate in candidates:
        if candidate.exists():
            return candidate
    return candidates[0]


def file_system_of(directory):
    for command in (["findmnt", "-no", "FSTYPE", "--target"], ["stat", "-f", "-c", "%T"]):
        if shutil.which(command[0]):
            result = subprocess.run([*command, str(directory)], capture_output=True, text=True)
            if result.stdout.strip():
                return result.stdout.strip()
    return "an unknown file system"


def verdict(ok):
    return "ok" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sysconv", help="the executable to measure (default: build/sysconv)")
    parser.add_argument("--reader",
                        help="the reader alone, built with the benchmarks (default: bench/reader_only "
                             "in the executable's build tree)")
    parser.add_argument("--runs", type=int, default=15, help="timed runs of each command (default: 15)")
    parser.add_argument("--dir", help="where to make the temporary work directory (default: the system's)")
    parser.add_argument("--cpu", type=int,
                        help="run everything on this processor (default: the first one this script may use; "
                             "-1 leaves the choice to the scheduler)")
    parser.add_argument("--check", action="store_true", help="exit with status 1 when a goal is missed")
    args = parser.parse_args()

    sysconv = Path(args.sysconv or default_executable()).resolve()
    if not os.access(sysconv, os.X_OK):
        sys.exit(f"{sysconv} is not an executable; build it first or give --sysconv")
    reader = Path(args.reader or default_reader(sysconv)).resolve()
    reader_reason = None
    if not os.access(reader, os.X_OK):
        reader_reason = (f"{reader} is not an executable; configure with -DSYSCONV_BENCH=ON and build, "
                         "or give --reader")
        reader = None
    cp = shutil.which("cp")
    # One processor for both commands of a pair: a short run that the
    # scheduler moves to an idle processor pays for waking it up, which a
    # long one hardly notices, and the ratio would measure that.
    cpu = min(os.sched_getaffinity(0)) if args.cpu is None else args.cpu
    if cpu >= 0:
        os.sched_setaffinity(0, {cpu})

    with tempfile.TemporaryDirectory(prefix="sysconv-bench-", dir=args.dir) as name:
        work = Path(name)
        os.chdir(work)
        canonical = EXAMPLE.read_bytes()
        (work / "SYSTEM.INI").write_bytes(canonical)
        copies = -(-LARGE_SIZE // len(canonical))
        with open(work / "LARGE.INI", "wb") as large_text:
            for _ in range(copies):
                large_text.write(canonical)
        large_size = (work / "LARGE.INI").stat().st_size

        # One run of each conversion first, to have SYSTEM.DAT and to see
        # that the large text reads as the example does, without a message.
        for source in ("SYSTEM.INI", "LARGE.INI"):
            out = subprocess.run([str(sysconv), source], capture_output=True)
            if out.returncode != 0 or out.stdout:
                sys.exit(f"converting {source} gave status {out.returncode} and {out.stdout!r}")
        if (work / "LARGE.DAT").read_bytes() != (work / "SYSTEM.DAT").read_bytes():
            sys.exit("LARGE.DAT differs from SYSTEM.DAT")

        rows = []
        goals = []

        # A row of two timed commands: their median walls in milliseconds to
        # `digits` places and the median ratio of the first to the second,
        # judged against `goal` (the most it may be) where there is one.
        def timed_row(what, measured, yardstick, digits, goal=None):
            ratio = median_ratio(measured, yardstick)
            judged = ""
            if goal is not None:
                goals.append(ratio <= goal)
                judged = verdict(goals[-1])
            rows.append((what, f"{median_wall(measured) * 1e3:.{digits}f} ms",
                         f"{median_wall(yardstick) * 1e3:.{digits}f} ms", f"{ratio:.2f}",
                         f"<= {goal:.2f}" if goal is not None else "", judged))

        # For scale: a durable conversion syncs its output and its
        # directory, which cp does not, and on a journalling file system
        # that sync is most of the time.
        to_binary, cp_text = alternate([str(sysconv), "SYSTEM.INI"], [cp, "SYSTEM.INI", "copy.INI"], args.runs)
        timed_row("example text -> SYSTEM.DAT vs cp", to_binary, cp_text, 2)

        to_text, cp_binary = alternate([str(sysconv), "SYSTEM.DAT"], [cp, "SYSTEM.DAT", "copy.DAT"], args.runs)
        timed_row("example SYSTEM.DAT -> text vs cp", to_text, cp_binary, 2)
        # The floor of a durable conversion: a static program that reads
        # the file it replaces, writes it anew, syncs it and renames it over
        # the old one, as each conversion replaces its output.
        durable_copy, reason = build_yardstick(work, "durable_copy", ("-static",))
        if durable_copy is None:
            sys.exit(reason)
        to_binary, least = alternate([str(sysconv), "SYSTEM.INI"], [str(durable_copy), "SYSTEM.DAT"], args.runs)
        timed_row("example text -> SYSTEM.DAT vs durable copy of SYSTEM.DAT", to_binary, least, 2, 1.05)
        to_text, least = alternate([str(sysconv), "SYSTEM.DAT"], [str(durable_copy), "SYSTEM.INI.decompiled"],
                                   args.runs)
        timed_row("example SYSTEM.DAT -> text vs durable copy of the text", to_text, least, 2, 1.05)

        counter, inih_reason = build_inih_counter(work)
        large_command = [str(sysconv), "LARGE.INI"]
        if counter is not None:
            large, inih = alternate(large_command, [str(counter), "LARGE.INI"], args.runs)
            timed_row("64 MiB text -> SYSTEM.DAT vs inih", large, inih, 1, 0.2)
            rows.append(("  throughput", f"{large_size / MIB / median_wall(large):.0f} MiB/s",
                         f"{large_size / MIB / median_wall(inih):.0f} MiB/s", "", "", ""))
        else:
            large = [run_once(large_command) for _ in range(args.runs)]
            rows.append(("64 MiB text -> SYSTEM.DAT", f"{median_wall(large) * 1e3:.1f} ms", "", "", "", ""))
            rows.append(("  throughput", f"{large_size / MIB / median_wall(large):.0f} MiB/s", "", "", "", ""))
        # A conversion reports what a check of its text finds, so it reads
        # each line for the check as well: what that costs beyond reading.
        if reader is not None:
            large, alone = alternate(large_command, [str(reader), "LARGE.INI"], args.runs)
            timed_row("64 MiB text -> SYSTEM.DAT vs reader alone", large, alone, 1, 1.5)
        else:
            rows.append(("64 MiB text -> SYSTEM.DAT vs reader alone", "", "", "", "<= 1.50", "skipped"))

        large_peak, peak_note = peak_kib(large_command, args.runs)
        example_peak, _ = peak_kib([str(sysconv), "SYSTEM.INI"], args.runs)
        growth_kib = large_peak - example_peak
        goals.append(growth_kib <= 1024)
        rows.append(("peak memory, 64 MiB vs example", f"{large_peak / 1024:.2f} MiB", f"{example_peak / 1024:.2f} MiB",
                     f"{growth_kib / 1024:+.2f} MiB", "<= +1 MiB", verdict(goals[-1])))

        # Against the floor of any reading: the file's bytes read and their
        # line ends counted. The odd texts take fewer runs: they are large.
        line_count, failure = build_yardstick(work, "line_count")
        if line_count is None:
            sys.exit(failure)
        shorts = write_long_inputs(work)
        for source, short in shorts.items():
            if not converts_alike(sysconv, work, source, short):
                sys.exit(f"{source} does not convert as {short} does")
        big_runs = max(3, args.runs // 5)
        floors = [("64 MiB text", "LARGE.INI", args.runs, 1.5),
                  ("one line of 64 MiB", "LONG.INI", args.runs, 1.3),
                  ("1 GiB of zero bytes", "ZERO.INI", big_runs, 1.5),
                  ("4 GiB sparse file", "SPARSE.INI", big_runs, None)]
        for what, source, runs, goal in floors:
            converted, counted = alternate([str(sysconv), source], [str(line_count), source], runs)
            timed_row(f"{what} -> SYSTEM.DAT vs line count", converted, counted, 1, goal)
        for what, source in (("one line of 64 MiB", "LONG.INI"), ("1 GiB of zero bytes", "ZERO.INI"),
                             ("4 GiB sparse file", "SPARSE.INI")):
            for mode, options in (("", []), (" --check", ["--check"])):
                # A check that finds something ends with status 1.
                peak, _ = peak_kib([str(sysconv), *options, source], big_runs, statuses=(0, 1))
                growth_kib = peak - example_peak
                goals.append(growth_kib <= 1024)
                rows.append((f"peak memory, {what}{mode} vs example", f"{peak / 1024:.2f} MiB",
                             f"{example_peak / 1024:.2f} MiB", f"{growth_kib / 1024:+.2f} MiB", "<= +1 MiB",
                             verdict(goals[-1])))
        for source in (*shorts, *set(shorts.values())):
            (work / source).unlink()

        # A fleet: 1000 texts converted by one run, into an empty directory.
        fleet = work / "fleet"
        fleet.mkdir()
        sources = []
        for i in range(1000):
            sources.append(str(fleet / f"T{i:04}.INI"))
            Path(sources[-1]).write_bytes(canonical)
        out = work / "out"

        def empty_out():
            os.chdir(work)
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir()
            os.chdir(out)

        def no_out():
            os.chdir(work)
            shutil.rmtree(out, ignore_errors=True)

        def one_run(files):
            return lambda: run_once([str(sysconv), *files]).wall

        def one_run_of(program):
            return lambda: run_once([str(program), *sources]).wall

        def separate_runs():
            return sum(run_once([str(sysconv), source]).wall for source in sources)

        def copy_tree():
            return run_once([cp, "-r", str(fleet), str(out)]).wall

        fleet_runs = max(3, args.runs // 5)
        batch, separate = alternate_timed((empty_out, one_run(sources)), (empty_out, separate_runs), fleet_runs)
        timed_row("1000 texts in one run vs 1000 runs", batch, separate, 0, 0.25)
        batch, copies_made = alternate_timed((empty_out, one_run(sources)), (no_out, copy_tree), args.runs)
        # For scale: cp syncs nothing, and what a sync costs differs from
        # one day to the next; the goal is against the least a durable copy
        # of the same files does, with one sync of the file system and one
        # of the directory.
        timed_row("1000 texts in one run vs cp -r", batch, copies_made, 0)
        batch, least = alternate_timed((empty_out, one_run(sources)), (empty_out, one_run_of(durable_copy)), args.runs)
        timed_row("1000 texts in one run vs durable copy", batch, least, 0, 1.15)
        least, copies_made = alternate_timed((empty_out, one_run_of(durable_copy)), (no_out, copy_tree), args.runs)
        timed_row("  durable copy vs cp -r", least, copies_made, 0)
        empty_out()
        fleet_peak, _ = peak_kib([str(sysconv), *sources], args.runs)
        empty_out()
        hundred_peak, _ = peak_kib([str(sysconv), *sources[:550]], args.runs)
        growth_kib = fleet_peak - hundred_peak
        goals.append(growth_kib <= 1024)
        rows.append(("peak memory, 1000 texts vs 550", f"{fleet_peak / 1024:.2f} MiB", f"{hundred_peak / 1024:.2f} MiB",
                     f"{growth_kib / 1024:+.2f} MiB", "<= +1 MiB", verdict(goals[-1])))
        os.chdir(work)

        # The fleet commands on 1000 SYSTEM.DAT files: --set changes each in
        # place, against converting 1000 texts in one run; --get reads each,
        # against --check of the same files; --diff of two files against
        # --check of the two.
        terminals = work / "terminals"
        terminals.mkdir()
        binary = (work / "SYSTEM.DAT").read_bytes()
        dats = []
        for i in range(1000):
            dats.append(str(terminals / f"T{i:04}.DAT"))
            Path(dats[-1]).write_bytes(binary)
        os.sync()
        # --set replaces each file it changes; so does the conversion it is
        # measured against, of 1000 texts over the SYSTEM.DAT files an
        # earlier run wrote. (Replacing a file costs a journal more than
        # making a new one: on ext4 here, twice as much.)
        set_all = [str(sysconv), "--set", "BAUDRATE=57600", *dats]
        empty_out()
        one_run(sources)()

        def replacing_out():
            os.chdir(out)

        def as_converted():
            # --set leaves a file that already holds its value as it is:
            # each run starts from the files as converted, so that it
            # replaces every one.
            os.chdir(work)
            for name in dats:
                Path(name).write_bytes(binary)
            os.sync()

        set_run = (as_converted, lambda: run_once(set_all).wall)
        batch, changed = alternate_timed((replacing_out, one_run(sources)), set_run, args.runs)
        timed_row("--set on 1000 SYSTEM.DAT vs 1000 texts converted over theirs", changed, batch, 0, 1.3)
        # The least a durable replacement of the 1000 files does: each
        # copied over itself, through a temporary file renamed over it. For
        # scale, as is that copy against the same into an empty directory.
        def in_terminals():
            os.chdir(terminals)

        copy_over = (in_terminals, lambda: run_once([str(durable_copy), *dats]).wall)
        changed, least = alternate_timed(set_run, copy_over, args.runs)
        timed_row("--set on 1000 SYSTEM.DAT vs durable copy over them", changed, least, 0, 1.25)
        replaced, made = alternate_timed(copy_over, (empty_out, lambda: run_once([str(durable_copy), *dats]).wall),
                                         args.runs)
        timed_row("  durable copy over existing files vs durable copy into an empty directory", replaced, made, 0)
        os.chdir(work)
        read_all, checked = alternate([str(sysconv), "--get", "BAUDRATE,TRACK_HZ", *dats],
                                      [str(sysconv), "--check", *dats], args.runs)
        timed_row("--get on 1000 SYSTEM.DAT vs --check", read_all, checked, 0, 1.2)
        # Two files that differ: --diff ends with status 1.
        # BAUDRATE changed in its own line, so that the standard has no
        # finding to tell on standard error.
        other = canonical.replace(b"\nBAUDRATE=115200", b"\nBAUDRATE=9600", 1)
        assert other != canonical
        (work / "other.INI").write_bytes(other)
        compared, checked = alternate_statuses([str(sysconv), "--diff", dats[0], "other.INI"], (1,),
                                               [str(sysconv), "--check", dats[0], "other.INI"], (0, 1), args.runs)
        timed_row("--diff of two files vs --check of them", compared, checked, 2, 1.2)
        # One standard against the 1000 files in one run, against --check of
        # them (each file differs from it).
        against, checked = alternate_statuses([str(sysconv), "--diff", "other.INI", *dats], (1,),
                                              [str(sysconv), "--check", *dats], (0, 1), args.runs)
        timed_row("--diff STANDARD over 1000 files vs --check of them", against, checked, 0, 1.2)
        for what, command, statuses, setup in (("--get", ["--get", "BAUDRATE"], (0,), None),
                                               ("--set", ["--set", "BAUDRATE=57600"], (0,), as_converted),
                                               ("--diff STANDARD", ["--diff", "other.INI"], (1,), None)):
            all_peak, _ = peak_kib([str(sysconv), *command, *dats], args.runs, statuses, setup)
            some_peak, _ = peak_kib([str(sysconv), *command, *dats[:550]], args.runs, statuses, setup)
            growth_kib = all_peak - some_peak
            goals.append(growth_kib <= 1024)
            rows.append((f"peak memory, {what} on 1000 vs 550", f"{all_peak / 1024:.2f} MiB",
                         f"{some_peak / 1024:.2f} MiB", f"{growth_kib / 1024:+.2f} MiB", "<= +1 MiB",
                         verdict(goals[-1])))

        sync = small_file_sync_time(work, args.runs)
        file_system = file_system_of(work)

    print(f"sysconv whole-process benchmark: {args.runs} alternating runs each, medians")
    print(f"executable: {sysconv}")
    print(f"reader alone: {reader if reader is not None else 'not found'}")
    print(f"processor: {cpu if cpu >= 0 else 'any, as the scheduler chooses'}")
    print(f"large text: {large_size} bytes ({copies} copies of {EXAMPLE.name})")
    print(f"work directory on {file_system}; writing, syncing and renaming a 912-byte file there takes "
          f"{sync * 1e3:.2f} ms, which every conversion pays for its durable output")
    print()
    header = ("measurement", "sysconv", "yardstick", "ratio", "goal", "")
    widths = [max(len(str(row[i])) for row in [header, *rows]) for i in range(len(header))]
    for row in [header, *rows]:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
    if counter is None:
        print()
        print(f"inih comparison skipped: {inih_reason}")
    if reader is None:
        print()
        print(f"comparison with the reader alone skipped: {reader_reason}")
    if peak_note:
        print(peak_note)
    if args.check and not all(goals):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
