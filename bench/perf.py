#!/usr/bin/env python3
"""Every performance figure of the game in one run, each printed beside its target.

    python3 bench/perf.py [BUILD_DIR] [--quick] [--skip-window]

BUILD_DIR is the default preset's build folder (build/default). Run it under an X server for
the window rows (scripts/bench.sh starts Xvfb); the memory row always uses SDL's offscreen
driver. Nothing here asserts a figure: a missed target is printed as such and the exit status
stays 0 (1 only when a program fails to run).

Rows:
  - headless real-time factor: the 20-level story (`--levels 20`, a save folder on disk) and
    one level alone, as whole processes (start-up included): simulated seconds per wall second.
  - instructions per steady-state frame (callgrind): game_bench at two run lengths; their
    difference cancels the start-up. Also with 2x and 4x the level's objects.
  - heap allocations per steady-state frame, headless (game_bench) and in the window
    (window_bench, over the same frames of the first level; its whole level beside it).
  - a reload of the main scene: time, instructions (callgrind, two reload counts), allocations;
    also with 2x and 4x the objects.
  - the window frame at 720x1280 under llvmpipe with 2 threads, beside glmark2's build scene at
    the same size in the same run (before and after the game's frames).
  - exec to the first drawn frame, beside an empty SDL2+GL program, runs interleaved, as whole
    processes (exec to exit): the title's first frame, what a player gets (`--title --frames
    1`), and a scripted run's, which plays at once (`--frames 1`).
  - the resident memory of a whole first level in the window under SDL's offscreen driver.
"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "content")
FRAME_RUNS = (1200, 2400)  # frames of the first level: the difference is mid-level play
RELOAD_RUNS = (10, 20)
SCALES = (1, 2, 4)

rows = []  # (what, figure, target, met or None)


def row(what, figure, target, met=None):
    rows.append((what, figure, target, met))
    mark = "" if met is None else ("  met" if met else "  NOT MET")
    print(f"  {what}: {figure}  (target {target}){mark}", flush=True)


def run(cmd, env=None, check=True, timeout=1800):
    result = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} exited {result.returncode}: {result.stderr.strip()[-400:]}")
    return result


def figures(text):
    """The "name value" lines a bench program prints."""
    out = {}
    for line in text.splitlines():
        name, _, value = line.partition(" ")
        try:
            out[name] = float(value)
        except ValueError:
            out[name] = value
    return out


def scaled_content(scale, tmp):
    """A copy of the content in which every stage of every level holds its props and
    characters `scale` times (the copies idle: the scripts know only the originals)."""
    if scale == 1:
        return CONTENT
    folder = os.path.join(tmp, f"content-x{scale}")
    if os.path.isdir(folder):
        return folder
    shutil.copytree(CONTENT, folder)
    levels = os.path.join(folder, "levels")
    for name in sorted(os.listdir(levels)):
        if not re.fullmatch(r"level\d+\.json", name):
            continue
        path = os.path.join(levels, name)
        with open(path) as f:
            level = json.load(f)
        for stage in level.get("children", []):
            if not str(stage.get("name", "")).startswith("Stage"):
                continue
            originals = stage.get("children", [])
            copies = []
            for k in range(1, scale):
                for child in originals:
                    copy = json.loads(json.dumps(child))
                    stem = os.path.splitext(os.path.basename(child.get("instance", "")))[0]
                    copy["name"] = f"{child.get('name', stem)} copy{k}"
                    copies.append(copy)
            stage["children"] = originals + copies
        with open(path, "w") as f:
            json.dump(level, f)
    return folder


def callgrind_instructions(cmd, tmp):
    out = os.path.join(tmp, "callgrind.out")
    run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + cmd)
    with open(out) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    raise RuntimeError("callgrind wrote no total")


def headless_rtf(build, tmp, levels, runs, save_parent=None):
    binary = os.path.join(build, "crossroads")
    trace = os.path.join(tmp, "rtf-trace.jsonl")
    save = os.path.join(save_parent or tmp, f"crossroads-rtf-save-{os.getpid()}")
    shutil.rmtree(save, ignore_errors=True)
    run([binary, "play", "--headless", "--levels", str(levels), "--save-dir", save, "--trace", trace])
    with open(trace) as f:
        last = json.loads(f.readlines()[-1])
    simulated = last["real"]
    walls = []
    for _ in range(runs):
        shutil.rmtree(save, ignore_errors=True)
        start = time.perf_counter()
        run([binary, "play", "--headless", "--levels", str(levels), "--save-dir", save])
        walls.append(time.perf_counter() - start)
    shutil.rmtree(save, ignore_errors=True)
    wall = statistics.median(walls)
    return simulated / wall, simulated, wall


def ratio_text(values):
    base = values[0]
    return ", ".join(f"{s}x: {v / base:.2f}" for s, v in zip(SCALES, values))


def headless_rows(build, tmp, quick):
    game_bench = os.path.join(build, "bench", "game_bench")
    print("headless", flush=True)
    # The save folder where temporary files go (on disk here), and on a memory file system: every
    # preferences write is flushed to the disk (fsync) before it counts, which a disk pays for.
    memory = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    for levels, target, parent in ((20, 10000, None), (20, None, memory), (1, None, None)):
        if levels == 20 and target is None and not parent:
            continue
        rtf, simulated, wall = headless_rtf(build, tmp, levels, 3 if quick else 7, parent)
        what = "headless real-time factor, " + ("the 20-level story" if levels == 20 else "one level alone")
        if parent:
            what += f" (save folder in {parent})"
        row(what, f"{rtf:,.0f} ({simulated:.0f} s played in {wall * 1000:.0f} ms)",
            "at least 10,000" if target else "(no target of its own)", rtf >= target if target else None)

    have_valgrind = shutil.which("valgrind") is not None
    frame_instructions, reload_instructions, reload_ms = [], [], []
    for scale in SCALES if not quick else (1,):
        content = scaled_content(scale, tmp)
        frames = figures(run([game_bench, "frames", str(FRAME_RUNS[1]), "--content", content]).stdout)
        reloads = figures(run([game_bench, "reloads", "40", "--content", content]).stdout)
        reload_ms.append(reloads["ms_per_reload_median"])
        if scale == 1:
            row("heap allocations per steady-state frame, headless", f"{frames['allocs_per_frame']:.2f}", "0",
                frames["allocs_per_frame"] == 0)
            row("a reload of the main scene, time (median of 40)",
                f"{reloads['ms_per_reload_median']:.3f} ms (worst {reloads['ms_per_reload_worst']:.3f} ms)",
                "at most 0.33 ms", reloads["ms_per_reload_median"] <= 0.33)
            row("a reload of the main scene, allocations", f"{reloads['allocs_per_reload']:,.0f}", "(none set)")
        if have_valgrind:
            short, long = (callgrind_instructions([game_bench, "frames", str(n), "--content", content], tmp)
                           for n in FRAME_RUNS)
            per_frame = (long - short) / (FRAME_RUNS[1] - FRAME_RUNS[0])
            frame_instructions.append(per_frame)
            short, long = (callgrind_instructions([game_bench, "reloads", str(n), "--content", content], tmp)
                           for n in RELOAD_RUNS)
            per_reload = (long - short) / (RELOAD_RUNS[1] - RELOAD_RUNS[0])
            reload_instructions.append(per_reload)
            if scale == 1:
                row("instructions per steady-state frame (callgrind)", f"{per_frame:,.0f}", "at most 20,000",
                    per_frame <= 20000)
                row("a reload of the main scene, instructions (callgrind)", f"{per_reload:,.0f}", "(none set)")
        print(f"    {scale}x objects: {frames['objects']:.0f} objects", flush=True)
    if not have_valgrind:
        row("instructions per steady-state frame (callgrind)", "not measured: valgrind is missing", "at most 20,000")
    if len(frame_instructions) == len(SCALES):
        row("frame instructions with 1x, 2x, 4x the objects", ratio_text(frame_instructions),
            "linear or better (2x: 2.00, 4x: 4.00 at most)",
            frame_instructions[1] <= 2.0 * frame_instructions[0] * 1.05
            and frame_instructions[2] <= 4.0 * frame_instructions[0] * 1.05)
        row("reload instructions with 1x, 2x, 4x the objects", ratio_text(reload_instructions),
            "linear or better (2x: 2.00, 4x: 4.00 at most)",
            reload_instructions[1] <= 2.0 * reload_instructions[0] * 1.05
            and reload_instructions[2] <= 4.0 * reload_instructions[0] * 1.05)
    if len(reload_ms) == len(SCALES):
        row("reload time with 1x, 2x, 4x the objects", ratio_text(reload_ms), "linear or better")


def glmark2_frame_ms(env):
    result = run(["glmark2", "-s", "720x1280", "-b", "build"], env=env)
    match = re.search(r"FrameTime:\s*([\d.]+)\s*ms", result.stdout)
    if not match:
        raise RuntimeError("glmark2 printed no frame time")
    return float(match.group(1))


def window_rows(build, tmp, quick):
    window_bench = os.path.join(build, "bench", "window_bench")
    if not os.path.exists(window_bench):
        row("window rows", "not measured: built without the window", "")
        return
    # The steady-state stretch is game_bench's (the second half of its frames); a quick run
    # stops at its end.
    steady_arg = ["--steady", str(FRAME_RUNS[1])]
    frames_arg = steady_arg + (["--frames", str(FRAME_RUNS[1])] if quick else [])
    env = dict(os.environ, LP_NUM_THREADS="2", LIBGL_ALWAYS_SOFTWARE="1")
    env.pop("SDL_VIDEODRIVER", None)
    print("window (llvmpipe, 2 threads)", flush=True)
    if os.environ.get("DISPLAY"):
        have_glmark2 = shutil.which("glmark2") is not None
        before = glmark2_frame_ms(env) if have_glmark2 else None
        window = figures(run([window_bench] + frames_arg, env=env).stdout)
        after = glmark2_frame_ms(env) if have_glmark2 else None
        p50, p99 = window["frame_p50_ms"], window["frame_p99_ms"]
        row("window frame at 720x1280, p50 / p99", f"{p50:.2f} ms / {p99:.2f} ms over {window['frames']:.0f} frames",
            "p99 under 10 ms", p99 < 10.0)
        if have_glmark2:
            glmark = (before + after) / 2
            row("window frame beside glmark2's build scene (720x1280)",
                f"{p50 / glmark:.2f} times ({p50:.2f} ms against {glmark:.2f} ms)", "at most 2 times",
                p50 / glmark <= 2.0)
        else:
            row("window frame beside glmark2's build scene", "not measured: glmark2 is missing", "at most 2 times")
        row("heap allocations per steady-state frame, window",
            f"{window['allocs_per_frame']:.3f} over frames {window['steady_frames']} as headless "
            f"(after the first second of {'a run of' if quick else 'the whole level,'} {window['frames']:.0f} frames, "
            f"events included: {window['level_allocs_per_frame']:.3f}; "
            f"Mesa's shader compiler: {window['driver_allocs_per_frame']:.2f}, "
            f"{window['level_driver_allocs_per_frame']:.1f} over those)",
            "0 (Mesa's own aside)", window["allocs_per_frame"] == 0)
        row("memory of a window run under Xvfb",
            f"{window['rss_after_1s_mb']:.0f} MB after 1 s, {window['rss_end_mb']:.0f} MB at the end", "(the yardstick)")

        # What a player launching the game gets first is the title: its first drawn frame is
        # the row (the sound bank and most glyphs are made behind it). A scripted run plays at
        # once, so its first frame is play's, which waits for the whole bank: shown beside it.
        crossroads = os.path.join(build, "crossroads")
        empty = os.path.join(build, "bench", "empty_gl")
        save = os.path.join(tmp, "exec-save")
        first = [crossroads, "play", "--window", "--frames", "1", "--fixed-frame", "--save-dir", save]
        title, scripted, bare = [], [], []
        for _ in range(5 if quick else 11):
            for cmd, times in ((first[:2] + ["--title"] + first[2:], title), (first, scripted), ([empty], bare)):
                shutil.rmtree(save, ignore_errors=True)
                start = time.perf_counter()
                run(cmd, env=env)
                times.append(time.perf_counter() - start)
        title_ms, scripted_ms = statistics.median(title) * 1000, statistics.median(scripted) * 1000
        bare_ms = statistics.median(bare) * 1000
        row("exec to the first drawn frame, the title (--title --frames 1)",
            f"{title_ms:.0f} ms against {bare_ms:.0f} ms for an empty SDL+GL program ({title_ms / bare_ms:.2f} times)",
            "at most 2 times", title_ms <= 2 * bare_ms)
        row("exec to the first drawn frame of a scripted run (play at once, --frames 1)",
            f"{scripted_ms:.0f} ms ({scripted_ms / bare_ms:.2f} times the empty program)", "(beside it)")
    else:
        row("window frame, glmark2, exec to first frame", "not measured: no X server (run scripts/bench.sh)", "")

    offscreen = dict(env, SDL_VIDEODRIVER="offscreen")
    offscreen.pop("DISPLAY", None)
    memory = figures(run([window_bench] + frames_arg, env=offscreen).stdout)
    growth = memory["rss_end_mb"] - memory["rss_after_1s_mb"]
    row("memory of a window run under SDL's offscreen driver",
        f"{memory['rss_after_1s_mb']:.0f} MB after 1 s, {memory['rss_end_mb']:.0f} MB after {memory['frames']:.0f} frames "
        f"(peak {memory['rss_peak_mb']:.0f} MB)", "flat, as under Xvfb", growth < 16.0)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build", "default"))
    if not os.path.exists(os.path.join(build, "crossroads")):
        print(f"perf: no crossroads in {build}: build the default preset first", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="crossroads-perf-") as tmp:
        try:
            headless_rows(build, tmp, quick)
            if "--skip-window" not in sys.argv:
                window_rows(build, tmp, quick)
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            print(f"perf: {e}", file=sys.stderr)
            return 1
    width = max(len(r[0]) for r in rows)
    print("\n" + "What".ljust(width) + " | Figure | Target")
    for what, figure, target, met in rows:
        status = "" if met is None else (" (met)" if met else " (not met)")
        print(f"{what.ljust(width)} | {figure} | {target}{status}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
