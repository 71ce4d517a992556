#!/usr/bin/python3
"""Makes the frames of a blind reading: for each of the 15 dilemmas (five levels, three events)
the frame just before its answer buttons appear, and for each of its two answers a frame a second
after the answer's consequence has played its last beat, with the interface (the top band;
the tapped answer, which stays up while its consequence plays) painted over and the
subtitles off, so that only the scene tells the story.

The outcome frames of an event are named A and B in an order drawn from the seed, so a reader
cannot tell the kind answer by its name; key.json (kept out of the reader's folder) says which is
which. The reader's folder holds only the pictures and readme.txt with the reader's task.

Usage: scripts/story_frames.py [--binary build/default/crossroads] [--out build/story_frames]
                               [--seed N] [--jobs N]
Needs a display or SDL's offscreen driver (set here when no DISPLAY is set) and Debian's
python3-pil.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

LEVELS = 5
EVENTS = 3
FPS = 60
BAND = 150  # the interface band at the top of the 720x1280 canvas, in canvas units
# The answer buttons, first and second (canvas units from the bottom left): the tapped one stays
# up while its consequence plays.
ANSWERS = [(40, 226, 680, 354), (40, 76, 680, 204)]
FADE_FRAMES = 205  # a full fade to black and clear again: 200 fixed steps, and a few frames to settle

READER_TASK = """You are shown pictures from a small story game for phones, one scene at a time.
Each scene stops on a dilemma: the player gets a kind and an unkind answer.
For each dilemma picture (LnEm_dilemma.png) say what the dilemma is about: who needs what, what
is at stake, and what the kind answer would be. Give your confidence: 0 (no idea), 1 (a guess),
2 (fairly sure) or 3 (sure).
For each outcome picture (LnEm_outcome_A.png and _B.png, the two answers of that dilemma in an
unknown order) say what happened and whether it followed the kind or the unkind answer, with the
same confidence scale.
"""


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def save_dir(level):
    d = tempfile.mkdtemp(prefix="story-frames-")
    with open(os.path.join(d, "prefs.json"), "w") as f:
        # The subtitles off: the picture alone is read.
        json.dump({"level": level, "subtitlesOn": 0}, f)
    return d


def trace(binary, level, answers):
    d = save_dir(level)
    try:
        out = os.path.join(d, "..", os.path.basename(d) + ".jsonl")
        run([binary, "play", "--headless", "--save-dir", d, "--answers", answers, "--levels", "1", "--trace", out])
        with open(out) as f:
            records = [json.loads(line) for line in f]
        os.remove(out)
        return records
    finally:
        shutil.rmtree(d, ignore_errors=True)


def dilemma_frames(records):
    """The frame before each event's answer buttons appear."""
    return [r["frame"] - 1 for r in records if r["type"] == "choices"]


def outcome_frame(records, event):
    """A second after the last beat of the answer to `event`, past any fade that covers it and
    before the fade that ends the event."""
    taps = [r for r in records if r["type"] == "tap" and r.get("accepted")]
    start = taps[event]["frame"]
    end = None
    for r in records:
        if r["frame"] <= start:
            continue
        if (r["type"] == "level_event") or (r["type"] == "stage" and r.get("id") == 3):
            end = r["frame"]
            break
    if end is None:
        end = records[-1]["frame"]
    # A beat: something the script makes happen (an animation played or triggered, a reaction, a
    # camera command); the interface's own animations and the controllers' state changes are not.
    beats = [r for r in records if start <= r["frame"] < end and not r.get("object", "").startswith("Main/")
             and (r["type"] in ("emoji", "camera") or (r["type"] == "anim" and r.get("op") in ("play", "trigger")))]
    fades = [r["frame"] for r in records if r["type"] == "fade" and start <= r["frame"] < end]
    last = beats[-1]["frame"] if beats else start
    frame = last + FPS
    for f in fades:
        if f <= frame < f + FADE_FRAMES and f + FADE_FRAMES < end:
            frame = f + FADE_FRAMES
    # The fade that closes the event starts at `end` or just before it.
    closing = [f for f in fades if f > last]
    limit = (closing[-1] if closing else end) - 2
    return min(frame, limit)


def screenshot(binary, level, answers, frame, path, tapped):
    d = save_dir(level)
    env = dict(os.environ)
    if not env.get("DISPLAY"):
        env["SDL_VIDEODRIVER"] = "offscreen"
    try:
        run([binary, "play", "--window", "--save-dir", d, "--answers", answers, "--fixed-frame", "--frames",
             str(frame), "--screenshot", path], env=env)
    finally:
        shutil.rmtree(d, ignore_errors=True)
    image = Image.open(path).convert("RGB")
    scale = image.width / 720.0
    draw = ImageDraw.Draw(image)
    grey = (128, 128, 128)
    draw.rectangle([0, 0, image.width, int(BAND * scale)], fill=grey)
    if tapped is not None:
        x0, y0, x1, y1 = ANSWERS[tapped]
        draw.rectangle([int(x0 * scale), image.height - int(y1 * scale), int(x1 * scale),
                            image.height - int(y0 * scale)], fill=grey)
    image.save(path)


def answers_with(event, answer):
    return ",".join(str(answer if e == event else 0) for e in range(EVENTS))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default="build/default/crossroads")
    ap.add_argument("--out", default="build/story_frames")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    reader = os.path.join(args.out, "reader")
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(reader)
    rng = random.Random(args.seed)
    shots, key = [], {}
    for level in range(LEVELS):
        kind = trace(binary, level, "0,0,0")
        for event, frame in enumerate(dilemma_frames(kind)):
            name = f"L{level + 1}E{event + 1}"
            shots.append((level, "0,0,0", frame, os.path.join(reader, f"{name}_dilemma.png"), None))
            order = [0, 1]
            rng.shuffle(order)
            key[name] = {"A": order[0], "B": order[1], "frames": {}}
            for label, answer in zip("AB", order):
                answers = answers_with(event, answer)
                records = kind if answer == 0 else trace(binary, level, answers)
                f = outcome_frame(records, event)
                key[name]["frames"][label] = {"answers": answers, "frame": f}
                shots.append((level, answers, f, os.path.join(reader, f"{name}_outcome_{label}.png"), answer))
            key[name]["dilemma"] = {"answers": "0,0,0", "frame": frame}
    print(f"{len(shots)} frames to draw", flush=True)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        done = 0
        for _ in pool.map(lambda s: screenshot(binary, *s), shots):
            done += 1
            print(f"\r{done}/{len(shots)}", end="", flush=True)
    print()
    with open(os.path.join(reader, "readme.txt"), "w") as f:
        f.write(READER_TASK)
    with open(os.path.join(args.out, "key.json"), "w") as f:
        json.dump(key, f, indent=1)
    print(f"reader's folder: {reader}; answer key: {os.path.join(args.out, 'key.json')}")


if __name__ == "__main__":
    try:
        main()
    except subprocess.CalledProcessError as e:
        sys.exit(f"story_frames: {' '.join(e.cmd)} failed:\n{e.stderr}")
