#!/usr/bin/env python3
"""Runs the shell and the bare web-view baseline alternately and prints one
table: start-up, memory, invoke round trips, upload throughput, and the
base64 decoder beside memcpy.

usage: run_bench.py BUILD_DIR [--runs N] [--calls N] [--upload-mib N] [--quick]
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


def startup_run(program, mode, env, settle):
    begin = time.monotonic()
    proc = start(program, [mode], env)
    read_line(proc, "LOADED", 60)
    loaded_ms = (time.monotonic() - begin) * 1000
    time.sleep(settle)
    ui = pss_kib(proc.pid)
    helpers = sum(pss_kib(p) for p in descendants(proc.pid))
    stop(proc)
    return loaded_ms, ui, helpers


def workload_run(program, args, env, timeout=600):
    proc = start(program, args, env)
    read_line(proc, "LOADED", 60)
    peak = [0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_kib(proc.pid))
            time.sleep(0.01)

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        result = json.loads(read_line(proc, "RESULT", timeout))
    finally:
        done.set()
        sampler.join()
        stop(proc)
    if "error" in result:
        raise RuntimeError(f"{program} {args}: {result['error']}")
    result["peak_rss_kib"] = peak[0]
    return result


def ratio(shell, base):
    return shell / base if base else float("nan")


class Table:
    def __init__(self):
        self.rows = []

    def add(self, name, shell, base, unit, fmt="{:.2f}", limit=""):
        self.rows.append((name, fmt.format(shell), fmt.format(base) if base is not None else "-",
                          unit, f"{ratio(shell, base):.2f}" if base else "-", limit))

    def note(self, name, value, unit):
        self.rows.append((name, value, "-", unit, "-", ""))

    def render(self):
        head = ("measure", "shell", "baseline", "unit", "shell/baseline", "goal")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(len(head))]
        line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
        out = [line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
        out += [line(r) for r in self.rows]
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
    parser.add_argument("--upload-mib", type=int, default=256)
    parser.add_argument("--quick", action="store_true")
    opts = parser.parse_args()
    shell = os.path.join(opts.build, "bench-shell")
    base = os.path.join(opts.build, "bench-baseline")
    programs = (("shell", shell), ("baseline", base))
    # The invoke and upload figures take half as many runs as start-up.
    half_runs = max(1, opts.runs // 2)

    scratch = tempfile.mkdtemp(prefix="orvane-bench-")
    env = dict(os.environ, TMPDIR=scratch, XDG_CACHE_HOME=scratch)
    table = Table()
    try:
        # Start-up and memory, alternating, after one unmeasured run of each.
        for mode, label in (("startup-local", "start page (local scheme)"),
                            ("startup-https", "https page (base URI)")):
            for _, program in programs:
                startup_run(program, mode, env, 0)
            samples = {name: [] for name, _ in programs}
            for _ in range(opts.runs):
                for name, program in programs:
                    samples[name].append(startup_run(program, mode, env, 1.0))
            pick = lambda name, i: median([s[i] for s in samples[name]])
            table.add(f"start-up to load finished, {label}", pick("shell", 0), pick("baseline", 0),
                      "ms", "{:.0f}", "<= 1.10")
            table.add(f"PSS UI process, {label}", pick("shell", 1) / 1024,
                      pick("baseline", 1) / 1024, "MiB", "{:.1f}", "<= 1.10")
            table.add(f"PSS helper processes, {label}", pick("shell", 2) / 1024,
                      pick("baseline", 2) / 1024, "MiB", "{:.1f}", "<= 1.10")
            table.add(f"PSS all processes, {label}", (pick("shell", 1) + pick("shell", 2)) / 1024,
                      (pick("baseline", 1) + pick("baseline", 2)) / 1024, "MiB", "{:.1f}",
                      "<= 1.10")

        # Invoke round trips.
        inv = {name: [] for name, _ in programs}
        for _ in range(half_runs):
            for name, program in programs:
                inv[name].append(workload_run(program, ["invoke", f"calls={opts.calls}"], env))
        group = inv["shell"][0]["group"]
        for kind in ("sequential", "concurrent"):
            for stat in ("median_ms", "p99_ms"):
                s = median([r[kind][stat] for r in inv["shell"]]) * 1000
                b = median([r[kind][stat] for r in inv["baseline"]]) * 1000
                table.add(f"invoke {opts.calls} {kind}, per call {stat[:-3]}", s, b, "us", "{:.0f}",
                          "<= 1.5")
            s = median([r[kind]["total_ms"] for r in inv["shell"]])
            b = median([r[kind]["total_ms"] for r in inv["baseline"]])
            table.add(f"invoke {opts.calls} {kind}, all calls", s, b, "ms", "{:.0f}", "<= 1.5")

        # Uploads.
        total = opts.upload_mib << 20
        # An upload run on this kind of machine now and then comes out a
        # third slower for either program; three runs or more keep one such
        # run out of the median.
        for piece, label in ((1 << 20, "1 MiB"), (64 << 10, "64 KiB"), (4 << 20, "4 MiB")):
            up = {name: [] for name, _ in programs}
            for _ in range(half_runs):
                for name, program in programs:
                    r = workload_run(program, ["upload", f"piece={piece}", f"total={total}"], env)
                    if name == "shell" and r["received"] != total:
                        raise RuntimeError(f"shell received {r['received']} of {total} bytes")
                    up[name].append(r)
                    shutil.rmtree(os.path.join(scratch, "orvane-qaltis", "update"), ignore_errors=True)
            table.add(f"upload {opts.upload_mib} MiB in {label} pieces",
                      median([r["mb_per_s"] for r in up["shell"]]),
                      median([r["mb_per_s"] for r in up["baseline"]]), "MB/s", "{:.1f}", ">= 0.8")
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
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(table.render())
    print(f"\nruns per start-up figure: {opts.runs}; invoke runs: {half_runs}; "
          f"upload runs per piece size: {half_runs}; "
          f"invoke timing groups of {group} calls (page clock step "
          f"{inv['shell'][0]['clock_step_ms']:.3f} ms)")


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as error:
        print(f"bench: {error}", file=sys.stderr)
        sys.exit(1)
