"""The program side by side with a bare WebKitGTK program: both started alternately, interleaved
over rounds, under the display the caller provides (xvfb-run -a dbus-run-session). Prints, for each
measure, the median and the spread (lowest–highest) of both and of their ratio program / bare.

Usage: compare.py <build dir> <build dir with automation> [--rounds N]
Start-up and memory come from the first build (started directly); the in-page measures from the
second one under WebDriver, both programs running at once and taking turns sample by sample."""

import argparse
import collections
import os
import re
import signal
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
from desktop_support import Driver, PrivateHome, require_display  # noqa: E402

SETTLE_S = 10  # memory is read this long after the start
# The in-page measures start once the page's start-up work is over (the program's first update check
# comes 4 s after its page is up): they time calls and files, not what runs beside them at start.
IN_PAGE_SETTLE_S = 6
# The in-page measures run in both programs at once, taking turns sample by sample, and each ratio
# is the median of the ratios of neighbouring samples: the load of the machine moves both alike.
# Sequential round trips: a sample is a block of calls. A collection of the page's heap or a timer
# of the page lands in one sample instead of moving the whole figure.
CALLS = 200
CALL_BLOCKS = 10
# After the driver's pause the first 100 ms or so of calls take up to twice as long as the rest, as
# the machine wakes up: each sequential measure first runs its call untimed this long, so that the
# side that was idle longer is not the slower one.
WARM_MS = 200
BURST = 5000  # concurrent calls
BURSTS = 5
# The page's clock moves in steps of a millisecond: a sample of the large arguments times several
# calls, and one of all files at once several passes in a row.
JSON_CALLS = 3
RAW_CALLS = 5
BIG_SAMPLES = 8
FILE_PASSES = 10
ALL_AT_ONCE_BLOCK = 10
# One start varies by a fifth with the machine's load: a round times three starts of each side, the
# two sides taking turns, and keeps each side's median.
START_PASSES = 3

# Readies the page's measures (window.__bench) and warms each of them up once.
IN_PAGE_SETUP = """
var done = arguments[arguments.length - 1], files = arguments[0], C = arguments[1];
(async function () {
  var I = window.__LUMIVANE_INTERNALS__;
  async function each(n, call) {
    var t = performance.now();
    for (var i = 0; i < n; i++) await call(i);
    return (performance.now() - t) / n;
  }
  async function burst(n, call) {
    var calls = [], t = performance.now();
    for (var i = 0; i < n; i++) calls.push(call(i));
    await Promise.all(calls);
    return n / ((performance.now() - t) / 1000);
  }
  var ready = function () { return I.invoke("page_ready"); };
  var handlers = window.webkit && window.webkit.messageHandlers;
  // The engine's own reply: null for null, and the same call as the bridge writes it, answered with
  // the same text, without the page extension and the host's checks.
  var engine = handlers && handlers.bench, carrier = handlers && handlers.bench_call;
  var post = engine && function () { return engine.postMessage(null); };
  var nextCall = 1;
  var carry = carrier && function () {
    var name = "page_ready";
    return carrier.postMessage(nextCall++ + " " + name.length + " " + name + JSON.stringify({})).then(function (text) {
      var json = text.slice(text.indexOf(" ") + 2);
      return json && json !== "null" ? JSON.parse(json) : null;
    });
  };
  // About 1 MiB of task-like records, and 1 MiB of raw bytes.
  var tasks = [], size = 2;
  for (var n = 0; size < 1048576; n++) {
    var task = {id: "task-" + n, title: "Task number " + n + " with a title", done: n % 3 === 0,
                tags: ["home", "work"], due: 1700000000000 + n * 60000, notes: null};
    tasks.push(task);
    size += JSON.stringify(task).length + 1;
  }
  var big = {tasks: tasks};
  var raw = new Uint8Array(1048576);
  for (var b = 0; b < raw.length; b++) raw[b] = b & 255;
  function get(path) { return fetch(path, {cache: "no-store"}).then(function (r) { return r.arrayBuffer(); }); }
  var sequential = [["seq_us", ready], ["engine_seq_us", post], ["carry_seq_us", carry]].filter(function (m) { return m[1]; });
  var concurrent = [["burst_per_s", ready], ["engine_burst_per_s", post]].filter(function (m) { return m[1]; });
  var phases = {
    // A sample times one measure: a side that offers one measure and a side that offers three are
    // timed alike, each measure right after a pause for the driver.
    seq: async function (only) {
      var out = {};
      for (var m of sequential.filter(function (m) { return m[0] === only; })) {
        for (var w = performance.now(); performance.now() - w < C.warm_ms;) await m[1]();
        out[m[0]] = 1000 * await each(C.calls, m[1]);
      }
      return out;
    },
    burst: async function (only) {
      var out = {};
      for (var m of concurrent.filter(function (m) { return m[0] === only; }))
        out[m[0]] = await burst(C.burst, m[1]);
      return out;
    },
    json: async function () { return {json_ms: await each(C.json_calls, function () { return I.invoke("page_ready", big); })}; },
    raw: async function () { return {raw_ms: await each(C.raw_calls, function () { return I.invoke("page_ready", raw); })}; },
    files_seq: async function () { return {files_seq_ms: await each(1, async function () { for (var f of files) await get(f); })}; },
    files_all: async function () { return {files_all_ms: await each(C.block, function () { return Promise.all(files.map(get)); })}; }
  };
  await each(100, ready);
  if (post) await each(100, post);
  if (carry) await each(100, carry);
  for (var m of concurrent) await burst(C.burst, m[1]);
  await I.invoke("page_ready", big);
  await I.invoke("page_ready", raw);
  await Promise.all(files.map(get));
  window.__bench = phases;
  return {};
})().then(done, function (e) { done({error: String(e)}); });
"""

# A sample runs in a task of the page's own, after the driver's evaluation of this script has ended:
# calls made while the driver evaluates a script run several times slower (a burst of 5000 bridge
# calls took four times as long), and the page never runs its calls that way.
IN_PAGE_SAMPLE = """
var done = arguments[arguments.length - 1], phase = arguments[0], only = arguments[1];
setTimeout(function () {
  window.__bench[phase](only).then(done, function (e) { done({error: String(e)}); });
}, 0);
"""

# The measures of a phase that a sample times one by one, in turns; the bare alone offers the
# engine's own reply.
PHASE_MEASURES = {
    "seq": ["seq_us", "engine_seq_us", "carry_seq_us"],
    "burst": ["burst_per_s", "engine_burst_per_s"],
}

# phase, samples of each side in a round
PHASES = [
    ("seq", CALL_BLOCKS),
    ("burst", BURSTS),
    ("json", BIG_SAMPLES),
    ("raw", BIG_SAMPLES),
    ("files_seq", FILE_PASSES),
    ("files_all", FILE_PASSES),
]


def dist_files(dist):
    found = []
    for root, _, names in os.walk(dist):
        for name in names:
            found.append("/" + os.path.relpath(os.path.join(root, name), dist).replace(os.sep, "/"))
    return sorted(found)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def pss_kib(pid):
    total = 0
    for process in descendants(pid):
        try:
            with open(f"/proc/{process}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def mapped_frames(pid):
    """The physical frames of a process's resident pages (/proc/<pid>/pagemap; they read as 0
    without CAP_SYS_ADMIN), or None when they cannot be read."""
    frames = []
    areas, rss = [], None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            found = re.match(r"^([0-9a-f]+)-([0-9a-f]+) ", line)
            if found:
                areas.append([int(found.group(1), 16), int(found.group(2), 16), 0])
            elif line.startswith("Rss:"):
                areas[-1][2] = int(line.split()[1])
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end, rss in areas:
            if not rss:
                continue
            pagemap.seek(start // 4096 * 8)
            for (entry,) in struct.iter_unpack("<Q", pagemap.read((end - start) // 4096 * 8)):
                if entry >> 63:
                    frames.append(entry & ((1 << 55) - 1))
    if frames and not any(frames):
        return None
    return frames


def own_pss_kib(pid):
    """PSS counted among the program's own processes only: a page shared with them is divided
    among them, a page shared with other programs on the machine counts whole. Unlike PSS, it does
    not move with what else runs on the machine. None without the rights to read frames."""
    per_process = []
    for process in descendants(pid):
        try:
            frames = mapped_frames(process)
        except OSError:
            continue
        if frames is None:
            return None
        per_process.append(frames)
    users = collections.Counter(frame for frames in per_process for frame in frames)
    return sum(4 / users[frame] for frames in per_process for frame in frames)


def session_alive(pgid):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.getpgid(int(entry)) == pgid:
                    return True
            except OSError:
                pass
    return False


def start_up(launch, probe, program, home, settle=True):
    probe_file = os.path.join(home.path, "probe")
    if os.path.exists(probe_file):
        os.remove(probe_file)
    env = dict(home.env, LD_PRELOAD=probe, LUMIVANE_BENCH_PROBE=probe_file)
    launched = subprocess.run([launch, program], env=env, capture_output=True, text=True, timeout=90)
    facts = dict(line.split() for line in launched.stdout.splitlines() if line.strip())
    pid, exec_at = int(facts["pid"]), int(facts["exec"])
    result = {"map_ms": (int(facts["map"]) - exec_at) / 1e6 if "map" in facts else None}
    deadline = time.monotonic() + 60
    page_ready = None
    while page_ready is None and time.monotonic() < deadline:
        if os.path.exists(probe_file):
            with open(probe_file) as f:
                for line in f:
                    if line.startswith("page_ready"):
                        page_ready = int(line.split()[1])
        time.sleep(0.01)
    result["page_ready_ms"] = (page_ready - exec_at) / 1e6 if page_ready else None
    if settle:
        rest = exec_at / 1e9 + SETTLE_S - time.clock_gettime(time.CLOCK_MONOTONIC)
        if rest > 0:
            time.sleep(rest)
        result["pss_mib"] = pss_kib(pid) / 1024
        own = own_pss_kib(pid)
        result["own_pss_mib"] = own / 1024 if own is not None else None
    try:
        os.killpg(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    deadline = time.monotonic() + 20
    while session_alive(pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    if session_alive(pid):
        os.killpg(pid, signal.SIGKILL)
    return result


def checked(answer):
    if "error" in answer:
        raise RuntimeError(f"in-page measure failed: {answer['error']}")
    return answer


def in_page(programs, homes, order, files):
    """Both programs at once, taking turns sample by sample. Each side's median sample, and for
    each pair of keys the median ratio of the program's sample to the bare's next to it."""
    drivers = {}
    try:
        for who in order:
            drivers[who] = Driver(programs[who], homes[who])
            drivers[who].start()
            drivers[who].wait_for("return !!window.__LUMIVANE_INTERNALS__ && document.readyState === 'complete'",
                                  timeout=30)
        time.sleep(IN_PAGE_SETTLE_S)
        settings = {"calls": CALLS, "warm_ms": WARM_MS, "burst": BURST, "json_calls": JSON_CALLS,
                    "raw_calls": RAW_CALLS, "block": ALL_AT_ONCE_BLOCK}
        for who in order:
            checked(drivers[who].execute_async(IN_PAGE_SETUP, files, settings))
        samples = {who: collections.defaultdict(list) for who in order}
        turn = 0
        for phase, count in PHASES:
            measures = PHASE_MEASURES.get(phase, [None])
            for k in range(count):
                # The sample's number turns the order of the measures.
                for n in range(len(measures)):
                    only = measures[(n + k) % len(measures)]
                    for who in (order if turn % 2 == 0 else order[::-1]):
                        for key, value in checked(drivers[who].execute_async(IN_PAGE_SAMPLE, phase, only)).items():
                            samples[who][key].append(value)
                    turn += 1
    finally:
        for driver in drivers.values():
            driver.close()
    medians = {who: {key: statistics.median(values) for key, values in samples[who].items()} for who in order}
    pairs = {}
    for _, _, mine, theirs in MEASURES:
        program, bare = samples["program"].get(mine), samples["bare"].get(theirs)
        if program and bare and len(program) == len(bare) and all(bare):
            pairs[(mine, theirs)] = statistics.median(a / b for a, b in zip(program, bare))
    return medians, pairs


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None, None, None
    return statistics.median(values), min(values), max(values)


# measure, unit, whether lower is better, the program's key, the bare's key
MEASURES = [
    ("exec → page_ready", "ms", "page_ready_ms", "page_ready_ms"),
    ("exec → first map", "ms", "map_ms", "map_ms"),
    ("total PSS after 10 s", "MiB", "pss_mib", "pss_mib"),
    ("PSS among its own processes", "MiB", "own_pss_mib", "own_pss_mib"),
    ("sequential IPC (vs bare bridge)", "µs", "seq_us", "seq_us"),
    ("sequential IPC (vs engine reply)", "µs", "seq_us", "engine_seq_us"),
    ("sequential IPC (vs engine, same call)", "µs", "seq_us", "carry_seq_us"),
    ("concurrent IPC (vs bare bridge)", "calls/s", "burst_per_s", "burst_per_s"),
    ("concurrent IPC (vs engine reply)", "calls/s", "burst_per_s", "engine_burst_per_s"),
    ("1 MiB JSON argument", "ms", "json_ms", "json_ms"),
    ("1 MiB raw argument", "ms", "raw_ms", "raw_ms"),
    ("all files, one at a time", "ms", "files_seq_ms", "files_seq_ms"),
    ("all files, all at once", "ms", "files_all_ms", "files_all_ms"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("automation_build")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--dist", default=os.path.join(HERE, "..", "web", "dist"))
    options = parser.parse_args()
    require_display()
    files = dist_files(options.dist)
    plain = {"program": os.path.join(options.build, "src", "lumivane"),
             "bare": os.path.join(options.build, "bench", "lumivane_bare")}
    driven = {"program": os.path.join(options.automation_build, "src", "lumivane"),
              "bare": os.path.join(options.automation_build, "bench", "lumivane_bare")}
    launch = os.path.join(options.build, "bench", "lumivane_bench_launch")
    probe = os.path.join(options.build, "bench", "liblumivane_bench_probe.so")

    rounds = []
    for n in range(options.rounds):
        order = ["program", "bare"] if n % 2 == 0 else ["bare", "program"]
        row = {}
        homes = {who: PrivateHome() for who in order}
        try:
            # A first start makes the profile; the measured ones are a user's usual start.
            for who in order:
                start_up(launch, probe, plain[who], homes[who], settle=False)
            starts = {who: [] for who in order}
            for p in range(START_PASSES):
                for who in (order if p % 2 == 0 else order[::-1]):
                    starts[who].append(start_up(launch, probe, plain[who], homes[who], settle=False))
            for who in order:
                row[who] = start_up(launch, probe, plain[who], homes[who])
                for key in ("map_ms", "page_ready_ms"):
                    row[who][key] = summary([start[key] for start in starts[who]])[0]
            medians, row["pairs"] = in_page(driven, homes, order, files)
            for who in order:
                row[who].update(medians[who])
        finally:
            for home in homes.values():
                home.remove()
        rounds.append(row)
        print(f"round {n + 1}: " + ", ".join(f"{who} {row[who]}" for who in order)
              + ", ratios " + ", ".join(f"{mine}/{theirs} {value:.4g}" for (mine, theirs), value in row["pairs"].items()),
              file=sys.stderr, flush=True)

    print(f"{len(rounds)} interleaved rounds; median (lowest–highest)")
    print(f"{'measure':36} {'program':>24} {'bare':>24} {'program / bare':>22}")
    for name, unit, mine, theirs in MEASURES:
        program = summary([r["program"].get(mine) for r in rounds])
        bare = summary([r["bare"].get(theirs) for r in rounds])
        # In-page measures: the round's median ratio of neighbouring samples; start-up and memory:
        # the ratio of the round's figures.
        ratios = summary([r["pairs"][(mine, theirs)] if (mine, theirs) in r["pairs"]
                          else r["program"].get(mine) / r["bare"][theirs] for r in rounds
                          if r["program"].get(mine) and r["bare"].get(theirs)])
        if program[0] is None or bare[0] is None:
            continue

        def cell(s):
            return f"{s[0]:.4g} ({s[1]:.4g}–{s[2]:.4g})"
        print(f"{name:36} {cell(program) + ' ' + unit:>24} {cell(bare) + ' ' + unit:>24} {cell(ratios):>22}")


if __name__ == "__main__":
    main()
