#!/usr/bin/env python3
"""Runs the shell and the bare web-view baseline alternately and prints one
table: start-up, memory, invoke round trips, upload throughput, and the
base64 decoder beside memcpy.

usage: run_bench.py BUILD_DIR [--runs N] [--calls N] [--burst-calls N] [--upload-mib N] [--settle S]
                     [--quick] [--no-neighbour]
       run_bench.py BUILD_DIR --ab [--runs N]       one change at a time
       run_bench.py BUILD_DIR --soak [--idle-minutes M] [--soak-calls N] [--soak-reloads N]
Needs a display (make bench starts Xvfb when there is none).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from statistics import median


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def proc_kib(pid, name, field):
    """The "field: N kB" line of /proc/<pid>/<name>, or None without one."""
    try:
        with open(f"/proc/{pid}/{name}") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def pss_kib(pid):
    """Proportional set size from smaps_rollup, or resident size without it."""
    pss = proc_kib(pid, "smaps_rollup", "Pss")
    return pss if pss is not None else rss_kib(pid)


def rss_kib(pid):
    rss = proc_kib(pid, "status", "VmRSS")
    return rss if rss is not None else 0


def uss_kib(pid):
    """Memory only this process holds (private pages), which other programs
    running at the same time cannot move, unlike PSS."""
    total = 0
    for field in ("Private_Clean", "Private_Dirty"):
        total += proc_kib(pid, "smaps_rollup", field) or 0
    return total


def process_kind(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            program = f.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return "gone"
    if "WebProcess" in program:
        return "web"
    if "NetworkProcess" in program:
        return "network"
    return "other"


def tree_memory(pid):
    """PSS and USS in KiB of the UI process and of each kind of helper."""
    out = {"ui": pss_kib(pid), "ui_uss": uss_kib(pid), "web": 0, "network": 0, "other": 0,
           "helpers_uss": 0, "web_uss": 0}
    for child in descendants(pid):
        kind = process_kind(child)
        if kind != "gone":
            out[kind] += pss_kib(child)
            private = uss_kib(child)
            out["helpers_uss"] += private
            if kind == "web":
                out["web_uss"] += private
    out["helpers"] = out["web"] + out["network"] + out["other"]
    out["all"] = out["ui"] + out["helpers"]
    return out


def start(program, args, env):
    return subprocess.Popen([program] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, text=True)


def stop(proc):
    """Closes the program's input, which ends it, and kills it if it lingers."""
    proc.stdin.close()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def read_line(proc, prefix, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            raise RuntimeError(f"{proc.args[0]} ended before printing {prefix}")
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    raise RuntimeError(f"{proc.args[0]}: no {prefix} in time")


def startup_run(program, mode, env, settle, extra=()):
    """`extra` holds program arguments, and "env:NAME=VALUE" entries for the
    program's environment."""
    env = dict(env)
    for item in extra:
        if item.startswith("env:"):
            name, _, value = item[4:].partition("=")
            env[name] = value
    extra = [item for item in extra if not item.startswith("env:")]
    begin = time.monotonic()
    proc = start(program, [mode, *extra], env)
    read_line(proc, "LOADED", 60)
    loaded_ms = (time.monotonic() - begin) * 1000
    time.sleep(settle)
    memory = tree_memory(proc.pid)
    stop(proc)
    return loaded_ms, memory["ui"], memory["helpers"], memory


def workload_run(program, args, env, timeout=600):
    """Also gives the web process's resident size when the workload starts
    and its peak while it runs: the swing is garbage the page's calls leave
    for the collector."""
    proc = start(program, args, env)
    read_line(proc, "LOADED", 60)
    web = [child for child in descendants(proc.pid) if process_kind(child) == "web"]
    web_start = sum(rss_kib(pid) for pid in web)
    hwm_start = proc_kib(proc.pid, "status", "VmHWM") or 0
    peak = [0]
    web_peak = [web_start]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_kib(proc.pid))
            web_peak[0] = max(web_peak[0], sum(rss_kib(pid) for pid in web))
            time.sleep(0.01)

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        result = json.loads(read_line(proc, "RESULT", timeout))
        result["ui_peak_growth_kib"] = (proc_kib(proc.pid, "status", "VmHWM") or 0) - hwm_start
    finally:
        done.set()
        sampler.join()
        stop(proc)
    if "error" in result:
        raise RuntimeError(f"{program} {args}: {result['error']}")
    result["peak_rss_kib"] = peak[0]
    result["web_swing_kib"] = web_peak[0] - web_start
    return result


def ratio(shell, base):
    return shell / base if base else float("nan")


class Table:
    """shell, the bare engine as it comes ("baseline") and, where measured,
    the bare engine with the platform's engine settings ("tuned"): the
    shell/baseline ratio is the goal, shell/tuned what our own code adds."""

    def __init__(self):
        self.rows = []

    def add(self, name, shell, base, unit, fmt="{:.2f}", limit="", tuned=None, paired=None):
        """`paired`, when given, is the shell/baseline figure in place of the
        ratio of the two medians (see `paired_ratio`)."""
        cell = lambda v: fmt.format(v) if v is not None else "-"
        part = lambda v: f"{ratio(shell, v):.2f}" if v else "-"
        base_ratio = f"{paired:.2f}" if paired is not None else part(base)
        self.rows.append((name, cell(shell), cell(base), cell(tuned), unit, base_ratio,
                          part(tuned), limit))

    def note(self, name, value, unit):
        self.rows.append((name, value, "-", "-", unit, "-", "-", ""))

    def render(self):
        head = ("measure", "shell", "baseline", "tuned", "unit", "shell/baseline", "shell/tuned",
                "goal")
        return render_rows(head, self.rows)


def render_rows(head, rows):
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    out = [line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def base64_rows(build, table, quick):
    program = os.path.join(build, "bench-base64")
    args = [program, "--benchmark_format=json"]
    if quick:
        args.append("--benchmark_min_time=0.05")
    data = json.loads(subprocess.run(args, check=True, capture_output=True, text=True).stdout)
    speed = {b["name"]: b["bytes_per_second"] / 1e9 for b in data["benchmarks"]}
    for size, label in ((65536, "64 KiB"), (1048576, "1 MiB"), (4194304, "4 MiB")):
        decode = speed[f"BM_Base64Decode/{size}"]
        copy = speed[f"BM_Memcpy/{size}"]
        table.add(f"base64 decode {label} (vs memcpy)", decode, copy, "GB/s out")
    table.add("base64 decode 1 MiB, line-wrapped (vs memcpy)",
              speed["BM_Base64DecodeWrapped/1048576"], speed["BM_Memcpy/1048576"], "GB/s out")


# The baseline with the platform's engine settings: what the settings save
# alone, so that shell/tuned is what our own code costs.
TUNED = ["engine=chosen"]


def mib(kib):
    return kib / 1024


def spread(values):
    return f"{mib(min(values)):.1f}-{mib(max(values)):.1f}"


def paired_ratio(shell, base):
    """The median of the shell/baseline ratios of runs made back to back, and
    their lowest and highest. This machine's speed drifts by a quarter within
    minutes, for both programs alike: two runs made one after the other see
    the same machine, two medians of runs minutes apart need not."""
    pairs = sorted(ratio(s, b) for s, b in zip(shell, base))
    return median(pairs), pairs[0], pairs[-1]


def rounds(count, programs):
    """The programs in turn, `count` times, every other round in reverse
    order, so that none always runs just after the same other one."""
    for i in range(count):
        yield from (programs if i % 2 == 0 else programs[::-1])


def memory_rows(table, label, samples, programs):
    pick = lambda name, key: median(s[3][key] for s in samples[name])
    three = lambda key: [mib(pick(name, key)) if name in samples else None for name in programs]
    for key, what, limit in (("ui", "PSS UI process", "<= 1.00"),
                             ("web", "PSS web process", ""),
                             ("network", "PSS network process", ""),
                             ("all", "PSS all processes", "<= 0.85"),
                             ("ui_uss", "private UI process", ""),
                             ("helpers_uss", "private helper processes", "")):
        shell, base, tuned = three(key)
        table.add(f"{what}, {label}", shell, base, "MiB", "{:.1f}", limit, tuned)


def main_table(opts, env, scratch, table):
    shell = os.path.join(opts.build, "bench-shell")
    base = os.path.join(opts.build, "bench-baseline")
    programs = (("shell", shell, []), ("baseline", base, []), ("tuned", base, TUNED))
    names = [name for name, _, _ in programs]
    # The upload and burst figures take half as many runs as start-up.
    half_runs = max(1, opts.runs // 2)
    spreads = []

    # Start-up and memory, alternating, after one unmeasured run of each.
    for mode, label in (("startup-local", "start page (local scheme)"),
                        ("startup-https", "https page (base URI)")):
        for _, program, extra in programs:
            startup_run(program, mode, env, 0, extra)
        samples = {name: [] for name in names}
        for _ in range(opts.runs):
            for name, program, extra in programs:
                samples[name].append(startup_run(program, mode, env, opts.settle, extra))
        pick = lambda name: median(s[0] for s in samples[name])
        table.add(f"start-up to load finished, {label}", pick("shell"), pick("baseline"), "ms",
                  "{:.0f}", "<= 1.05", pick("tuned"))
        memory_rows(table, label, samples, names)
        spreads.append((label, {name: spread([s[3]["all"] for s in samples[name]])
                                for name in names}))

    # Invoke round trips, also against the engine alone: the bare window
    # answering the relay's own message as it is, which is what the
    # engine's own channel costs with no work of ours on either side.
    # They take as many runs as start-up: one awaited call is a short
    # round trip, and a run of them moves with the machine.
    alone = ("engine alone", base, ["with=engine-alone"])
    # The shell's host API and relay in front of a handler that answers
    # with next to nothing: what the page's side of our path costs alone,
    # the floor for any native handler of ours.
    page_path = ("page path", base, ["with=page-path"])
    inv = {name: [] for name in names + [alone[0], page_path[0]]}
    for name, program, extra in rounds(opts.runs, (programs[0], alone, page_path) + programs[1:]):
        inv[name].append(workload_run(program, ["invoke", f"calls={opts.calls}", *extra], env))
    paired = []
    group = inv["shell"][0]["group"]
    for kind in ("sequential", "concurrent"):
        for stat in ("median_ms", "p99_ms"):
            s, b, t = (median([r[kind][stat] for r in inv[name]]) * 1000 for name in names)
            table.add(f"invoke {opts.calls} {kind}, per call {stat[:-3]}", s, b, "us", "{:.0f}",
                      "<= 1.2", t)
        s, b, t = (median([r[kind]["total_ms"] for r in inv[name]]) for name in names)
        table.add(f"invoke {opts.calls} {kind}, all calls", s, b, "ms", "{:.0f}", "<= 1.2", t)
    for kind, stat, goal in (("sequential", "median_ms", "<= 1.1"), ("sequential", "p99_ms", ""),
                             ("concurrent", "median_ms", ""), ("concurrent", "p99_ms", "")):
        s, e = ([r[kind][stat] * 1000 for r in inv[name]] for name in ("shell", alone[0]))
        table.add(f"invoke {opts.calls} {kind}, per call {stat[:-3]} (vs engine alone)",
                  median(s), median(e), "us", "{:.0f}", goal, paired=paired_ratio(s, e)[0])
    for kind, goal in (("sequential", "<= 1.1"), ("concurrent", "<= 1.0")):
        s, e = ([r[kind]["total_ms"] for r in inv[name]] for name in ("shell", alone[0]))
        pair = paired_ratio(s, e)
        name = f"invoke {opts.calls} {kind}, all calls (vs engine alone)"
        table.add(name, median(s), median(e), "ms", "{:.0f}", goal, paired=pair[0])
        paired.append((name, pair))
        p = [r[kind]["total_ms"] for r in inv[page_path[0]]]
        pair = paired_ratio(p, e)
        name = f"invoke {opts.calls} {kind}, all calls, page path alone (vs engine alone)"
        table.add(name, median(p), median(e), "ms", "{:.0f}", paired=pair[0])
        paired.append((name, pair))

    # A burst of awaited calls: how far the web process swings before its
    # collector runs, against the engine alone doing the same calls.
    burst = {name: [] for name in ("shell", alone[0])}
    for _ in range(half_runs):
        for name, program, extra in (programs[0], alone):
            burst[name].append(workload_run(program, ["burst", f"calls={opts.burst_calls}", *extra],
                                            env))
    table.add(f"web process swing over {opts.burst_calls} calls (vs engine alone)",
              max(r["web_swing_kib"] for r in burst["shell"]) / 1024,
              max(r["web_swing_kib"] for r in burst[alone[0]]) / 1024, "MiB", "{:.1f}", "<= 2.0")

    # One request five times the size limit, from the panel and from an
    # origin the shell refuses: answered at once, the UI process's peak
    # (its high-water mark since the page loaded) not following it.
    for mode, label in (("oversize", "panel"), ("oversize-refused", "refused origin")):
        r = workload_run(shell, [mode], env)
        if r["answer"].get("value") != "host request too large":
            raise RuntimeError(f"shell {mode}: answered {r['answer']}")
        table.note(f"300 MiB request from the {label}: UI peak growth",
                   f"{r['ui_peak_growth_kib'] / 1024:.1f}", "MiB")
        table.note(f"300 MiB request from the {label}: answered after", f"{r['ms']:.0f}", "ms")

    # Uploads: the shell against the bare engine as it comes.
    total = opts.upload_mib << 20
    # An upload run on this kind of machine now and then comes out a
    # third slower for either program; three runs or more keep one such
    # run out of the median.
    for piece, label in ((1 << 20, "1 MiB"), (64 << 10, "64 KiB"), (4 << 20, "4 MiB")):
        up = {name: [] for name in names[:2] + [alone[0]]}
        for name, program, extra in rounds(half_runs, (programs[0], alone, programs[1])):
            r = workload_run(program, ["upload", f"piece={piece}", f"total={total}"], env)
            if name == "shell" and r["received"] != total:
                raise RuntimeError(f"shell received {r['received']} of {total} bytes")
            up[name].append(r)
            shutil.rmtree(os.path.join(scratch, "orvane-qaltis", "update"), ignore_errors=True)
        table.add(f"upload {opts.upload_mib} MiB in {label} pieces",
                  median([r["mb_per_s"] for r in up["shell"]]),
                  median([r["mb_per_s"] for r in up["baseline"]]), "MB/s", "{:.1f}", ">= 0.8")
        s, e = ([r["mb_per_s"] for r in up[name]] for name in ("shell", alone[0]))
        pair = paired_ratio(s, e)
        name = f"upload {opts.upload_mib} MiB in {label} pieces (vs engine alone)"
        table.add(name, median(s), median(e), "MB/s", "{:.1f}", ">= 0.95", paired=pair[0])
        paired.append((name, pair))
        table.add(f"UI peak RSS during upload, {label} pieces",
                  max(r["peak_rss_kib"] for r in up["shell"]) / 1024,
                  max(r["peak_rss_kib"] for r in up["baseline"]) / 1024, "MiB", "{:.0f}")
    # The same upload at a quarter of the size: the peak must not follow it.
    small = total // 4
    r = workload_run(shell, ["upload", f"piece={1 << 20}", f"total={small}"], env)
    shutil.rmtree(os.path.join(scratch, "orvane-qaltis", "update"), ignore_errors=True)
    table.note(f"shell UI peak RSS, {opts.upload_mib // 4} MiB in 1 MiB pieces",
               f"{r['peak_rss_kib'] / 1024:.0f}", "MiB")

    base64_rows(opts.build, table, opts.quick)
    update_verify_rows(opts.build, table, opts.upload_mib, opts.quick)
    footer = [f"runs per start-up figure: {opts.runs} (memory {opts.settle:.1f} s after load); "
              f"invoke runs: {opts.runs}; upload runs per piece size: {half_runs}; "
              f"invoke timing groups of {group} calls (page clock step "
              f"{inv['shell'][0]['clock_step_ms']:.3f} ms)"]
    footer.append("vs engine alone: shell/baseline is the median of the ratios of runs made "
                  "back to back (the other columns are medians); lowest-highest pair:")
    for name, (_, low, high) in paired:
        footer.append(f"  {name}: {low:.2f}-{high:.2f}")
    for label, by_name in spreads:
        footer.append(f"PSS all processes, {label}, lowest-highest run: " +
                      ", ".join(f"{name} {value}" for name, value in by_name.items()) + " MiB")
    return footer


# One change at a time against the bare engine: each of the shell's own
# parts added to it, each engine setting alone, and then together.
AB_VARIANTS = (
    ("bare engine, default context", "baseline", []),
    ("+ a web context of its own", "baseline", ["engine=context"]),
    ("+ host API script", "baseline", ["with=host-api"]),
    ("+ relay script and its world", "baseline", ["with=relay"]),
    ("+ desktop bridge script", "baseline", ["with=bridge"]),
    ("+ all three scripts", "baseline", ["with=host-api+relay+bridge"]),
    ("+ local scheme", "baseline", ["with=scheme"]),
    ("+ all shell parts", "baseline", ["with=host-api+relay+bridge+scheme"]),
    ("cache model document viewer", "baseline", ["engine=cache-viewer"]),
    ("cache model document browser", "baseline", ["engine=cache-browser"]),
    ("page cache off", "baseline", ["engine=no-page-cache"]),
    ("memory pressure (400 MiB, 0.25/0.5, 5 s)", "baseline", ["engine=pressure"]),
    ("memory pressure (100 MiB, 0.2/0.4, 2 s)", "baseline", ["engine=pressure-strict"]),
    ("acceleration on demand", "baseline", ["engine=accel-on-demand"]),
    ("acceleration never", "baseline", ["engine=accel-never"]),
    # Not a setting of the engine's API: its environment, read by its web
    # process; measured for comparison only.
    ("engine env: CPU painting (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)", "baseline",
     ["env:WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"]),
    ("chosen settings", "baseline", TUNED),
    ("chosen settings + all shell parts", "baseline",
     TUNED + ["with=host-api+relay+bridge+scheme"]),
    ("shell", "shell", []),
    ("shell, engine env: CPU painting", "shell", ["env:WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"]),
    ("chosen settings, engine env: CPU painting", "baseline",
     TUNED + ["env:WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"]),
    ("bare engine, default-sized window", "baseline", ["with=plain-window"]),
    ("bare engine, page without a script", "baseline", ["with=scriptless-page"]),
    ("bare engine, default-sized window, page without a script", "baseline",
     ["with=plain-window+scriptless-page"]),
)


def ab_table(opts, env):
    """Start-up memory of each variant on the https page, alternating run by
    run. Private (USS) figures are what only that program's processes hold:
    other programs on the machine shift PSS, not these."""
    programs = {"baseline": os.path.join(opts.build, "bench-baseline"),
                "shell": os.path.join(opts.build, "bench-shell")}
    samples = {label: [] for label, _, _ in AB_VARIANTS}
    for label, program, extra in AB_VARIANTS[:1]:
        startup_run(programs[program], "startup-https", env, 0, extra)
    for _ in range(opts.runs):
        for label, program, extra in AB_VARIANTS:
            samples[label].append(startup_run(programs[program], "startup-https", env,
                                              opts.settle, extra)[3])
    base = {key: median(m[key] for m in samples[AB_VARIANTS[0][0]])
            for key in ("all", "web_uss")}
    rows = []
    for label, _, _ in AB_VARIANTS:
        m = {key: median(x[key] for x in samples[label])
             for key in ("all", "ui", "web", "network", "ui_uss", "web_uss", "helpers_uss")}
        rows.append((label, f"{mib(m['all']):.1f}", f"{m['all'] / base['all']:.2f}",
                     f"{mib(m['ui']):.1f}", f"{mib(m['web']):.1f}", f"{mib(m['network']):.1f}",
                     f"{mib(m['ui_uss']):.1f}", f"{mib(m['web_uss']):.1f}",
                     f"{mib(m['web_uss'] - base['web_uss']):+.1f}",
                     f"{mib(min(x['web_uss'] for x in samples[label])):.1f}",
                     spread([x["all"] for x in samples[label]])))
    # The web process's private memory comes in two levels about 9 MiB
    # apart, decided once per process and kept for its life, in every
    # variant; the lowest run shows the lower level wherever one run had it.
    head = ("variant (https page)", "PSS all", "vs bare", "PSS UI", "PSS web", "PSS network",
            "private UI", "private web", "private web vs bare", "private web lowest run",
            "PSS all lowest-highest")
    return [render_rows(head, rows),
            f"\nMiB, medians of {opts.runs} alternating runs, {opts.settle:.1f} s after load"]


def slope(points):
    """Least-squares growth per step of (step, value) points."""
    n = len(points)
    if n < 2:
        return 0.0
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    den = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / den if den else 0.0


def soak_run(program, args, env):
    """Runs a soak workload; gives the memory sampled at each round."""
    proc = start(program, args, env)
    read_line(proc, "LOADED", 60)
    rounds = []
    try:
        while True:
            line = proc.stdout.readline()
            if not line:
                raise RuntimeError(f"{program} {args}: ended in round {len(rounds)}")
            if line.startswith("RESULT"):
                break
            if line.startswith("ROUND"):
                # The program waits for this line; let the engine's own
                # work of the round (answers, paints) settle first.
                time.sleep(0.5)
                rounds.append(tree_memory(proc.pid))
                proc.stdin.write("\n")
                proc.stdin.flush()
    finally:
        stop(proc)
    return rounds


def soak_tables(opts, env):
    shell = os.path.join(opts.build, "bench-shell")
    base = os.path.join(opts.build, "bench-baseline")
    programs = (("shell", shell, []), ("baseline", base, []), ("tuned", base, TUNED))
    rows = []

    # Idle: the three side by side for the whole time, so the wait is paid
    # once; each sampled at the same moments.
    idle = []
    for name, program, extra in programs:
        proc = start(program, ["startup-https", *extra], env)
        read_line(proc, "LOADED", 60)
        idle.append((name, proc))
    try:
        time.sleep(opts.settle)
        first = {name: tree_memory(proc.pid) for name, proc in idle}
        time.sleep(opts.idle_minutes * 60)
        last = {name: tree_memory(proc.pid) for name, proc in idle}
    finally:
        for _, proc in idle:
            stop(proc)
    for key, what in (("all", "PSS all processes"), ("ui", "PSS UI process"),
                      ("ui_uss", "private UI process"), ("web_uss", "private web process")):
        cells = []
        for name, _, _ in programs:
            cells.append(f"{mib(first[name][key]):.1f} -> {mib(last[name][key]):.1f}")
        rows.append((f"{what}, idle {opts.idle_minutes:g} min (run side by side)", *cells,
                     f"{last['shell'][key] / last['baseline'][key]:.2f}"))

    # Invokes and reloads, one program after another.
    for mode, extra_args, per, unit in (
            ("soak-invoke", [f"calls={opts.soak_calls}"], 10000, "10,000 invokes"),
            ("soak-reload", [f"reloads={opts.soak_reloads}"], 10, "reload"),
            ("soak-navigate", [f"reloads={opts.soak_reloads}"], 10, "navigation")):
        result = {}
        for name, program, extra in programs:
            result[name] = soak_run(program, [mode, *extra_args, *extra], env)
        for key, what in (("all", "PSS all processes"), ("ui_uss", "private UI process"),
                          ("web_uss", "private web process")):
            cells = [f"{mib(result[name][0][key]):.1f} -> {mib(result[name][-1][key]):.1f}"
                     for name, _, _ in programs]
            total = opts.soak_calls if mode == "soak-invoke" else opts.soak_reloads
            steps = {"soak-invoke": "invokes", "soak-reload": "reloads",
                     "soak-navigate": "navigations between two addresses"}[mode]
            rows.append((f"{what}, {total} {steps}", *cells,
                         f"{result['shell'][-1][key] / result['baseline'][-1][key]:.2f}"))
        for name, _, _ in programs:
            points = [(i, r["ui_uss"]) for i, r in enumerate(result[name])]
            # Per round: 10,000 invokes, or `per` loads.
            growth = slope(points) if mode == "soak-invoke" else slope(points) / per
            rows.append((f"UI process growth per {unit}, {name}", f"{growth:+.0f} KiB",
                         "", "", ""))
    head = ("soak", "shell", "baseline", "tuned", "shell/baseline at end")
    return [render_rows(head, rows),
            "\nMiB, first sample -> last sample; growth: least-squares slope of the UI "
            "process's private memory over the rounds (after a warm-up round)"]


def update_verify_rows(build, table, upload_mib, quick):
    # Install with a release key: the answer time for a staged installer of
    # the upload size, and the verifier reading the whole file itself.
    args = [os.path.join(build, "bench-update-verify"), f"--mib={upload_mib}",
            f"--runs={1 if quick else 5}"]
    r = json.loads(subprocess.run(args, check=True, capture_output=True, text=True).stdout)
    for key, label in (("install_prehashed_ms", "install answer, prehashed signature"),
                       ("install_legacy_ms", "install answer, legacy signature"),
                       ("verify_prehashed_ms", "verify by reading the file, prehashed"),
                       ("verify_legacy_ms", "verify by reading the file, legacy")):
        table.add(f"{label}, {upload_mib} MiB", r[key], None, "ms", "{:.1f}",
                  "< 1000" if key.startswith("install_prehashed") else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", "7")))
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--burst-calls", type=int, default=150000)
    parser.add_argument("--upload-mib", type=int, default=256)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after load when start-up memory is taken")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--ab", action="store_true",
                        help="only the table of one change at a time")
    parser.add_argument("--soak", action="store_true",
                        help="only the memory-over-time table")
    parser.add_argument("--idle-minutes", type=float, default=10)
    parser.add_argument("--soak-calls", type=int, default=100000)
    parser.add_argument("--soak-reloads", type=int, default=100)
    parser.add_argument("--no-neighbour", action="store_true",
                        help="no bare engine window kept open beside the measured programs")
    opts = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="orvane-bench-")
    env = dict(os.environ, TMPDIR=scratch, XDG_CACHE_HOME=scratch)
    # A page's memory counts a shared library's pages as the program's own
    # while no other process maps that library, and as shared as soon as one
    # does: whether other programs on the machine use the engine at that
    # moment would otherwise move every figure by half (measured: 110-170
    # against 245-267 MiB for the same runs). A bare engine window kept open
    # for the whole run maps them throughout; it is nobody's child, so no
    # figure counts it. It runs from a copy of the baseline's executable, so
    # that it shares the engine with both programs and neither's own code.
    neighbour = None
    if not opts.no_neighbour:
        program = os.path.join(scratch, "bench-neighbour")
        shutil.copy2(os.path.join(opts.build, "bench-baseline"), program)
        neighbour = start(program, ["startup-local"], env)
    try:
        if neighbour:
            read_line(neighbour, "LOADED", 60)
        if opts.ab:
            print("\n".join(ab_table(opts, env)))
            return
        if opts.soak:
            print("\n".join(soak_tables(opts, env)))
            return
        table = Table()
        footer = main_table(opts, env, scratch, table)
    finally:
        if neighbour:
            stop(neighbour)
        shutil.rmtree(scratch, ignore_errors=True)
    print(table.render())
    print()
    print("\n".join(footer))


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as error:
        print(f"bench: {error}", file=sys.stderr)
        sys.exit(1)
