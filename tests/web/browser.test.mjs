// The page end to end on a phone: Debian's Chromium, headless, driven by playwright-core with a
// phone's viewport, touch and device scale factor, against the built page served on 127.0.0.1.
// It loads the game and sees the title drawn at the screen's density, with its sound rendered
// behind it and its audio held until the first tap, which plays and starts the audio; pauses by
// the window losing focus, the back gesture, the pause button and a hidden tab, with no frame
// stepped while paused and the time away left out of the clocks; plays levels to their upgrade
// reveal (or gallery) with real touch taps on the answer buttons and the take button, checking
// the screenshots' pixels at the moments a player looks at; changes settings, which localStorage
// keeps apart from the progress; reloads and sees the settings kept and the next level start
// from the save; goes offline and reloads and the game still starts, and sees a new build's
// service worker replace the cached one; starts a new story from a complete story's ending,
// in one write of localStorage; and, in a normal profile, is installable as an app and starts
// from its cache on a second visit offline.
//
// CROSSROADS_WEB_LEVELS=N plays N levels (default 1; 20 is the whole story); CROSSROADS_WEB_SHOTS
// names a folder that keeps the screenshots. Screenshots of a failed run stay in a folder it names.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { isDeepStrictEqual } from "node:util";
import { chromium } from "playwright-core";

import { chromiumPath, decodePng, repoRoot, serve, siteDir } from "./support.mjs";

const storyLevels = 20;  // four characters of five levels
const levels = Math.min(storyLevels, Math.max(1, Number(process.env.CROSSROADS_WEB_LEVELS || 1)));
const phone = { viewport: { width: 360, height: 740 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const hud = "Main/HUD";

// Widgets' colours, from the content they are drawn from: the answer buttons' and the shell's.
function contentColours(file, names) {
  const colours = {};
  const walk = (node) => {
    for (const c of node.components || []) {
      if (c.type === "Image" && names.includes(node.name)) colours[node.name] = rgb(c.color);
      if (c.type === "Menus") Object.assign(colours, { on: rgb(c.onColor), off: rgb(c.offColor) });
    }
    for (const child of node.children || []) walk(child);
  };
  walk(JSON.parse(fs.readFileSync(path.join(repoRoot, "content", file), "utf8")));
  return colours;
}
const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const buttonColours = () => contentColours("main.json", ["Answer1", "Answer2"]);
const shellColours = () => contentColours("shell.json", ["Play"]);

// A screenshot's pixels, with the page's CSS boxes mapped to them.
class Shot {
  constructor(png, scale) {
    Object.assign(this, decodePng(png));
    this.scale = scale;
  }
  *box(b) {
    const x0 = Math.max(0, Math.ceil((b.x - b.width / 2) * this.scale));
    const x1 = Math.min(this.width - 1, Math.floor((b.x + b.width / 2) * this.scale) - 1);
    const y0 = Math.max(0, Math.ceil((b.y - b.height / 2) * this.scale));
    const y1 = Math.min(this.height - 1, Math.floor((b.y + b.height / 2) * this.scale) - 1);
    for (let y = y0; y <= y1; y++) {
      for (let x = x0; x <= x1; x++) {
        const i = (y * this.width + x) * 4;
        yield [this.pixels[i], this.pixels[i + 1], this.pixels[i + 2]];
      }
    }
  }
  fractionNear(b, colour, tolerance) {
    let near = 0, all = 0;
    for (const p of this.box(b)) {
      near += p.every((v, i) => Math.abs(v - colour[i]) <= tolerance);
      all++;
    }
    return all ? near / all : 0;
  }
  // Spread of the luminance and the number of distinct colours: a drawn scene has both.
  variety() {
    let sum = 0, squares = 0, n = 0;
    const seen = new Set();
    for (let i = 0; i < this.pixels.length; i += 4) {
      const [r, g, b] = [this.pixels[i], this.pixels[i + 1], this.pixels[i + 2]];
      const y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      sum += y;
      squares += y * y;
      n++;
      if (seen.size < 5000) seen.add(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    }
    const mean = sum / n;
    return { spread: Math.sqrt(Math.max(0, squares / n - mean * mean)), colours: seen.size };
  }
}

function shotsFolder() {
  if (process.env.CROSSROADS_WEB_SHOTS) {
    fs.mkdirSync(process.env.CROSSROADS_WEB_SHOTS, { recursive: true });
    return { dir: process.env.CROSSROADS_WEB_SHOTS, keep: true };
  }
  return { dir: fs.mkdtempSync(path.join(os.tmpdir(), "crossroads-browser-")), keep: false };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Reads the page without a user gesture, through the DevTools protocol (playwright's own
// evaluate and screenshot count as one, and a gesture would let the page start its audio before
// any tap): the expression's value, through JSON.
async function peeker(context, page) {
  const session = await context.newCDPSession(page);
  return async (expression) => {
    const { result, exceptionDetails } = await session.send("Runtime.evaluate",
      { expression: `JSON.stringify(${expression})`, returnByValue: true });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    return result.value === undefined ? undefined : JSON.parse(result.value);
  };
}

// Polls `read` until `done` holds for its value, which it returns; fails naming `what`.
async function until(read, done, what, timeout = 30_000) {
  const deadline = Date.now() + timeout;
  let value;
  for (;;) {
    value = await read();
    if (done(value)) return value;
    assert.ok(Date.now() < deadline, `${what} (last: ${JSON.stringify(value)})`);
    await sleep(100);
  }
}

// Waits for the page's first drawn frame; returns its time on the page's clock.
async function firstFrame(peek) {
  const state = await until(() => peek("globalThis.crossroads && { ms: crossroads.firstFrameMs, error: crossroads.error }"),
    (s) => s && (s.ms !== null || s.error), "the first frame is drawn", 60_000);
  assert.equal(state.error, null, "the page reported a failure");
  return state.ms;
}

async function takeTrace(page) {
  return page.evaluate(() => crossroads.trace.splice(0));
}

// Plays `count` levels with touch taps, as the simulated player of the window tests does: an
// answer 0.8 s after the answers appear, the take button about a second after the reveal's fade
// has cleared, a gallery entry 1 s after it shows. The first level's shots are checked.
async function playLevels(page, count, shots) {
  const colours = buttonColours();
  const scale = phone.deviceScaleFactor;
  const pending = [];  // {due, run}
  const at = (delay, run) => pending.push({ due: Date.now() + delay, run });
  const shoot = async (name) => {
    const png = await page.screenshot();
    fs.writeFileSync(path.join(shots.dir, name + ".png"), png);
    return new Shot(png, scale);
  };
  const tap = async (widget) => {
    const box = await page.evaluate((p) => crossroads.locate(p), widget);
    assert.ok(box, `${widget} is not on screen`);
    await page.touchscreen.tap(box.x, box.y);
    return box;
  };
  const expectScene = (shot, what) => {
    const { spread, colours: distinct } = shot.variety();
    assert.ok(spread > 12, `${what}: the image is nearly uniform (spread ${spread.toFixed(1)})`);
    assert.ok(distinct > 40, `${what}: too few colours for a drawn scene (${distinct})`);
  };

  let played = 0, event = -1, answered = 0, shotCount = 0, awaitingRelease = false, revealOpened = false, level = 0;
  const taps = [];  // the answer buttons tapped, in order
  const deadline = Date.now() + count * 240_000;
  while (played < count) {
    assert.ok(Date.now() < deadline, `level ${level + 1} did not end in time (event ${event})`);
    for (const r of await takeTrace(page)) {
      const first = played === 0;
      if (r.type === "scene" && r.reload >= 1) {
        played++;
        level = r.level;
        answered = 0;
      } else if (r.type === "level_event") {
        event = r.event;
        awaitingRelease = true;
      } else if (r.type === "timescale" && r.value > 0 && awaitingRelease && first) {
        awaitingRelease = false;
        // The fade gives time back at three quarters of its course; the shot is clear soon after.
        const tag = `e${event}`;
        at(1000, async () => expectScene(await shoot(`${++shotCount}-${tag}-introduction`), `${tag} introduction`));
      } else if (r.type === "choices") {
        const answer = (level + answered) % 2;  // 0,1,0 in the first level, then 1,0,1, ...
        const chosen = answer === 0 ? "Answer1" : "Answer2";
        const other = answer === 0 ? "Answer2" : "Answer1";
        const tag = `e${event}`;
        let otherBox = null;
        if (first) {
          at(600, async () => {
            // The buttons grow in by the fixed step a frame, the second a quarter second after
            // the first: on a slow machine that takes a while. They are the same size once grown.
            const locateBoth = () => page.evaluate((h) => [crossroads.locate(`${h}/Answer1`), crossroads.locate(`${h}/Answer2`)], hud);
            const boxes = await until(locateBoth, ([a, b]) => a && b && Math.abs(a.width - b.width) < 0.5,
              `${tag}: both answers are shown and grown`, 10_000);
            const shot = await shoot(`${++shotCount}-${tag}-answers`);
            expectScene(shot, `${tag} answers`);
            for (const [i, name] of ["Answer1", "Answer2"].entries()) {
              const box = boxes[i];
              if (name === other) otherBox = box;
              // Most of the button is its colour; its caption takes the rest.
              const fraction = shot.fractionNear(box, colours[name], 12);
              assert.ok(fraction > 0.5, `${tag}: ${name} drawn at its place (${fraction.toFixed(2)} of its box)`);
            }
          });
        }
        at(800, async () => {
          taps.push(chosen);
          await tap(`${hud}/${chosen}`);
          if (first) {
            at(1500, async () => {
              const shot = await shoot(`${++shotCount}-${tag}-answer${answer}`);
              expectScene(shot, `${tag} answer's first shot`);
              const left = shot.fractionNear(otherBox, colours[other], 12);
              assert.ok(left < 0.2, `${tag}: the answer not taken is still drawn (${left.toFixed(2)})`);
            });
          }
        });
        answered++;
      } else if (r.type === "tap" && "button" in r) {
        assert.equal(typeof r.button, "string", `a tap reached no button: ${JSON.stringify(r)}`);
      } else if (r.type === "tap" && "accepted" in r) {
        assert.equal(r.accepted, true, "a tap on an offered answer should be accepted");
        assert.equal(r.answer, taps[taps.length - 1] === "Answer1" ? 0 : 1);
      } else if (r.type === "timescale" && r.value > 0 && revealOpened) {
        // The reveal opens behind a full fade, whose taps never reach the game; the fade gives
        // time back as it starts to clear. The first reveal is looked at once it has cleared,
        // and each is taken a second later.
        revealOpened = false;
        if (first) at(800, async () => expectScene(await shoot(`${++shotCount}-upgrade`), "the upgrade reveal"));
        at(1800, () => tap(`${hud}/TakePanel/TakeButton`));
      } else if (r.type === "upgrade" && r.op === "show") {
        revealOpened = true;
      } else if (r.type === "gallery" && r.op === "end") {
        played++;  // the story is complete: the last gallery has nothing to unlock, no reload follows
      } else if (r.type === "gallery" && r.op === "unlock") {
        at(1000, async () => {
          if (r.character === 0) await shoot(`${++shotCount}-gallery`);
          await tap(`${hud}/Gallery/Character${r.entry + 1}/Button`);
        });
      }
    }
    for (let i = 0; i < pending.length;) {
      if (pending[i].due <= Date.now()) {
        const [due] = pending.splice(i, 1);
        await due.run();
      } else {
        i++;
      }
    }
    await sleep(40);
  }
  return shotCount;
}

test(`the page on a phone: the title, sound after the first tap, pause, ${levels} level(s) by touch, settings, ` +
  "the save after a reload, offline, a new build", { timeout: 150_000 + levels * 240_000 }, async (t) => {
    const shots = shotsFolder();
    let server = await serve(siteDir);
    const browser = await chromium.launch({
      executablePath: chromiumPath(),
      // Nothing of Chromium's own reaches for the network: this machine's is closed.
      args: ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
        "--disable-quic"],
    });
    const problems = [];
    let passed = false;
    try {
      const context = await browser.newContext(phone);
      // The page's vibrations, as the browser's vibrate call gets them.
      await context.addInitScript(() => {
        globalThis.vibrated = [];
        Object.defineProperty(navigator, "vibrate", { configurable: true, value: (pattern) => vibrated.push(pattern) > 0 });
      });
      const page = await context.newPage();
      page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
      page.on("console", (m) => {
        if (m.type() === "error") problems.push(`console error: ${m.text()}`);
      });
      const peek = await peeker(context, page);
      const shoot = async (name) =>
        new Shot(await page.screenshot({ path: path.join(shots.dir, `${name}.png`) }), phone.deviceScaleFactor);
      const state = () => peek("crossroads.state()");
      const clock = () => peek("crossroads.clock()");
      const locate = (widget) => peek(`crossroads.locate(${JSON.stringify(widget)})`);
      const tap = async (widget) => {
        const box = await until(() => locate(widget), (b) => b, `${widget} is shown`);
        await page.touchscreen.tap(box.x, box.y);
        return box;
      };
      const screen = (name, what) => until(state, (s) => s.screen === name, what, 10_000);
      // The pause button hides under a covering fade (by design): a fade that starts between
      // finding the button and the tap takes the tap, so it is tapped again once it shows.
      const tapFor = async (widget, name, what) => {
        const deadline = Date.now() + 20_000;
        for (;;) {
          await tap(widget);
          try {
            return await until(state, (s) => s.screen === name, what, 2_000);
          } catch (error) {
            if (Date.now() > deadline) throw error;
          }
        }
      };
      const colours = shellColours();

      // Load: the title's first frame, at the screen's density; its sound is rendered behind it
      // and its audio waits for a tap (read without a gesture of the test's own).
      await page.goto(server.url + "?trace");
      const firstMs = await firstFrame(peek);
      t.diagnostic(`load to first frame: ${Math.round(firstMs)} ms`);
      console.log(`# load to first frame: ${Math.round(firstMs)} ms`);
      const size = await peek("[canvas.width, canvas.height, canvas.clientWidth, canvas.clientHeight]");
      assert.deepEqual(size, [720, 1480, 360, 740], "the drawing buffer is the canvas's CSS size times the device pixel ratio");
      const title = await until(state, (s) => s.sound.ready, "the sound is rendered behind the title");
      assert.equal(title.screen, "title");
      assert.equal(title.playLabel, "Play", "a fresh save plays from the start");
      assert.equal(title.sound.context, "suspended", "no audio runs before the first tap");
      assert.equal((await clock()).frame, 0, "the game waits behind the title");

      // The first tap plays, and its handler starts the audio.
      await tap("Shell/Screens/Title/Play");
      const playing = await until(state, (s) => s.screen === "playing" && s.sound.context === "running",
        "Play starts the game and its audio");
      assert.equal(playing.sound.resumes, 1, "the tap's own handler resumed the audio");
      assert.ok((await peek("vibrated")).length >= 1, "the tap vibrated");
      await until(clock, (c) => c.frame > 0, "the game steps");

      // Pause: the window losing focus, the back gesture (the page's history entry), the pause
      // button; the back gesture resumes from the overlay, as does Resume.
      await page.evaluate(() => window.dispatchEvent(new Event("blur")));
      await screen("paused", "losing focus pauses");
      await tap("Shell/Screens/Pause/Resume");
      await screen("playing", "Resume plays on");
      await page.evaluate(() => history.back());
      await screen("paused", "the back gesture pauses play");
      const pausedAt = await clock();
      await sleep(700);
      assert.equal((await clock()).frame, pausedAt.frame, "no frame is stepped while paused");
      // Settled, the paused screen draws nothing: the phone idles until the player acts.
      const quietBefore = (await state()).frames.quiet;
      const settled = await until(state, (s) => s.frames.quiet > quietBefore + 30, "a settled pause draws nothing");
      await sleep(500);
      const later = await state();
      assert.equal(later.frames.drawn, settled.frames.drawn, "no frame is drawn on a still screen");
      assert.ok(later.frames.quiet > settled.frames.quiet, "the frames go on, quiet");
      await page.evaluate(() => history.back());
      await screen("playing", "the back gesture goes back from the overlay");
      await until(state, (s) => s.frames.drawn > later.frames.drawn + 10, "play draws again");
      await tapFor("Shell/Screens/PauseButton", "paused", "the pause button pauses");
      await tap("Shell/Screens/Pause/Resume");
      await screen("playing", "Resume plays on");

      // A hidden tab: play pauses, nothing is stepped, and once Resume is tapped the game goes
      // on from where it was, the time away left out of its clocks.
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, "hidden", { value: h, configurable: true });
        Object.defineProperty(document, "visibilityState", { value: h ? "hidden" : "visible", configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);
      await setHidden(true);
      const hiddenAt = await clock();
      await sleep(2000);
      assert.equal((await clock()).frame, hiddenAt.frame, "no frame is stepped while the tab is hidden");
      await setHidden(false);
      await sleep(500);
      assert.equal((await state()).screen, "paused", "a hidden tab pauses play");
      assert.equal((await clock()).frame, hiddenAt.frame, "the game waits on the overlay");
      const resumedAt = Date.now();
      await tap("Shell/Screens/Pause/Resume");
      await sleep(500);
      const after = await clock();
      const awake = (Date.now() - resumedAt) / 1000;
      assert.ok(after.frame > hiddenAt.frame, "the game goes on after Resume");
      assert.ok(after.real - hiddenAt.real <= awake + 0.1,
        `the time away is left out (${(after.real - hiddenAt.real).toFixed(2)} s passed in ${awake.toFixed(2)} s of play)`);
      assert.ok(after.time - hiddenAt.time <= awake + 0.1, "no game time is lost or gained");

      // Quit to title: the title again, drawn over its scene; the level left is played again from
      // its start.
      await tapFor("Shell/Screens/PauseButton", "paused", "the pause button pauses");
      await tap("Shell/Screens/Pause/Quit");
      const again = await screen("title", "Quit to title shows the title");
      assert.equal(again.playLabel, "Play", "the first level is not finished");
      await sleep(300);
      const titleShot = await shoot("title");
      const { spread } = titleShot.variety();
      assert.ok(spread > 12, `the title's scene is drawn (spread ${spread.toFixed(1)})`);
      const playDrawn = titleShot.fractionNear(await locate("Shell/Screens/Title/Play"), colours.Play, 12);
      assert.ok(playDrawn > 0.5, `the Play button is drawn at its place (${playDrawn.toFixed(2)} of its box)`);
      await takeTrace(page);  // the session left behind
      await tap("Shell/Screens/Title/Play");
      await screen("playing", "Play starts the level again");

      await playLevels(page, levels, shots);
      // The story complete, the save stays at its last level, which a reload plays again.
      const next = Math.min(levels, storyLevels - 1);
      const key = "crossroads/prefs.json";
      const saved = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);
      assert.equal(saved.level, next, "the progress is in localStorage");

      // Settings, from the pause overlay: kept under their own keys, the progress untouched; with
      // vibration off, a tap no longer vibrates.
      await tapFor("Shell/Screens/PauseButton", "paused", "the pause button pauses");
      await tap("Shell/Screens/Pause/Settings");
      await screen("settings", "Settings opens from the overlay");
      await tap("Shell/Screens/Settings/MusicToggle");
      await tap("Shell/Screens/Settings/EffectsDown");
      await tap("Shell/Screens/Settings/VibrationToggle");
      const chosen = { sfxOn: true, sfxVolume: 70, musicOn: false, musicVolume: 60, vibrationOn: false, subtitlesOn: true };
      await until(state, (s) => isDeepStrictEqual(s.settings, chosen), "the settings change");
      const vibrations = (await peek("vibrated")).length;
      await tap("Shell/Screens/Settings/Back");
      await screen("paused", "Back returns to the overlay");
      assert.equal((await peek("vibrated")).length, vibrations, "no vibration with vibration off");
      const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);
      for (const [name, value] of Object.entries({ sfxVolume: 70, musicOn: 0, vibrationOn: 0 })) {
        assert.equal(stored[name], value, `${name} is stored`);
      }
      const progressOf = (prefs) => Object.fromEntries(Object.entries(prefs).filter(([k]) => !(k in chosen)));
      assert.deepEqual(progressOf(stored), progressOf(saved), "the settings leave the progress alone");
      await tap("Shell/Screens/Pause/Resume");
      await screen("playing", "Resume plays on");

      // The service worker keeps this build once it runs.
      const cached = await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        const keys = await caches.keys();
        const files = keys.length ? (await (await caches.open(keys[0])).keys()).length : 0;
        return { keys, files };
      });
      assert.equal(cached.keys.length, 1, `one cache: ${cached.keys}`);
      assert.match(cached.keys[0], /^crossroads-[0-9a-f]{16}$/);
      assert.ok(cached.files >= 8, `the page's files are cached (${cached.files})`);

      // Reload: the title offers the next level, and Play starts it from the save.
      const expectNextLevel = async (what) => {
        await firstFrame(peek);
        const shown = await screen("title", `${what}: the title first`);
        assert.equal(shown.playLabel, `Continue: LEVEL ${next + 1}`, what);
        assert.deepEqual(shown.settings, chosen, `${what}: the settings are kept`);
        await tap("Shell/Screens/Title/Play");
        const deadline = Date.now() + 30_000;
        let trace = [];
        while (!trace.some((r) => r.type === "level_event") && Date.now() < deadline) {
          trace = trace.concat(await takeTrace(page));
          await sleep(100);
        }
        const scene = trace.find((r) => r.type === "scene");
        assert.equal(scene?.level, next, `${what}: the level after the ones played`);
        assert.equal(trace.find((r) => r.type === "level_event")?.level, `Level${(next % 5) + 1}`, what);
        // The fade from black runs by the fixed step a frame: the pause button shows once it is
        // half clear, and the shot is clear some frames later, however slow the frames.
        await until(() => locate("Shell/Screens/PauseButton"), (b) => b, `${what}: the fade clears`);
        const cleared = (await clock()).frame;
        await until(clock, (c) => c.frame >= cleared + 30, `${what}: the game steps`);
        const { spread } = (await shoot(what)).variety();
        assert.ok(spread > 12, `${what}: the scene is drawn (spread ${spread.toFixed(1)})`);
      };
      await page.reload();
      // The settings screen of the title draws what was kept: music off, effects on.
      await firstFrame(peek);
      await tap("Shell/Screens/Title/Settings");
      await screen("settings", "Settings opens from the title");
      await sleep(300);
      const settingsShot = await shoot("settings");
      for (const [toggle, colour] of [["MusicToggle", colours.off], ["EffectsToggle", colours.on], ["VibrationToggle", colours.off]]) {
        const drawn = settingsShot.fractionNear(await locate(`Shell/Screens/Settings/${toggle}`), colour, 12);
        assert.ok(drawn > 0.5, `${toggle} is drawn as kept (${drawn.toFixed(2)} of its box)`);
      }
      await tap("Shell/Screens/Settings/Back");
      await expectNextLevel("reloaded");
      assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), "the worker serves the page");

      // Offline: the server gone and the browser offline, the game still starts.
      await server.stop();
      await context.setOffline(true);
      await page.reload();
      await expectNextLevel("offline");
      assert.deepEqual(problems, [], "the page logged errors");
      assert.equal(await page.evaluate(() => fetch("not-cached").then(() => "online", () => "offline")), "offline");
      problems.length = 0;  // the refused fetch's own console line

      // A new build: its worker fills a cache of its own and deletes the old one.
      const newBuild = fs.mkdtempSync(path.join(os.tmpdir(), "crossroads-newbuild-"));
      fs.cpSync(siteDir, newBuild, { recursive: true });
      const worker = path.join(newBuild, "sw.js");
      fs.writeFileSync(worker, fs.readFileSync(worker, "utf8").replace(/const VERSION = "[^"]*"/, 'const VERSION = "0123456789abcdef"'));
      server = await serve(newBuild, server.port);
      await context.setOffline(false);
      await page.reload();
      await firstFrame(peek);
      await page.waitForFunction(async () => {
        const keys = await caches.keys();
        return keys.length === 1 && keys[0] === "crossroads-0123456789abcdef";
      }, null, { timeout: 30_000, polling: 200 });
      fs.rmSync(newBuild, { recursive: true, force: true });

      assert.deepEqual(problems, [], "the page logged errors");
      passed = true;
    } finally {
      await browser.close();
      await server.stop();
      if (!passed || shots.keep) {
        console.log(`# screenshots in ${shots.dir}`);
      } else {
        fs.rmSync(shots.dir, { recursive: true, force: true });
      }
    }
  });

// Strings cross to the page and back as their JSON, which spells a lone surrogate and a NUL as
// escapes that nothing on the way can change.
const storeItem = (page, key, value) =>
  page.evaluate(([k, v]) => localStorage.setItem(k, JSON.parse(v)), [key, JSON.stringify(value)]);
const storedItems = async (page) =>
  JSON.parse(await page.evaluate(() => JSON.stringify(Object.fromEntries(Object.entries(localStorage)))));

test("saves in localStorage as the native store keeps them; a bad page option is shown", { timeout: 180_000 }, async () => {
  const server = await serve(siteDir);
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: ["--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"] });
  const key = "crossroads/prefs.json";
  try {
    // What is stored, the level the game reads, what is moved aside (null: nothing), and the text
    // once the game has written the music setting.
    const cases = [
      // Not one JSON object: moved aside, every character kept (a NUL, a lone surrogate), and play
      // starts from the first level.
      { stored: '{"level": 3', level: 0, aside: '{"level": 3', written: '{\n  "musicOn": 0\n}\n' },
      { stored: '{"level": 2, "a\u0000b": 1 \ud800', level: 0, aside: '{"level": 2, "a\u0000b": 1 \ud800',
        written: '{\n  "musicOn": 0\n}\n' },
      // Members that are not the game's integers belong to someone else: kept as they are.
      { stored: '{"level": 2, "volume": 0.5, "name": "Ann", "big": 5000000000}', level: 2, aside: null,
        written: '{\n  "big": 5000000000,\n  "level": 2,\n  "musicOn": 0,\n  "name": "Ann",\n  "volume": 0.5\n}\n' },
      // Lone surrogates as JSON.stringify writes them (escapes), in a key and in a value.
      { stored: JSON.stringify({ level: 4, "\ud800": 1, name: "\udc00" }), level: 4, aside: null,
        written: '{\n  "level": 4,\n  "musicOn": 0,\n  "name": "\\udc00",\n  "\\ud800": 1\n}\n' },
      // A NUL and a lone surrogate as they are in the string, in a key and in a value.
      { stored: '{"level": 5, "a\u0000b": "\ud800\u0000"}', level: 5, aside: null,
        written: '{\n  "a\u0000b": "\ud800\u0000",\n  "level": 5,\n  "musicOn": 0\n}\n' },
    ];
    for (const c of cases) {
      const what = JSON.stringify(c.stored);
      const context = await browser.newContext(phone);
      const page = await context.newPage();
      await page.goto(server.url + "manifest.webmanifest");  // the origin, before the game runs
      await storeItem(page, key, c.stored);
      await page.goto(server.url + "?trace");
      const peek = await peeker(context, page);
      await firstFrame(peek);
      const trace = await takeTrace(page);
      assert.equal(trace.find((r) => r.type === "scene")?.level, c.level, what);
      const storage = await storedItems(page);
      const asides = Object.keys(storage).filter((k) => k.startsWith(key + ".corrupt-"));
      if (c.aside) {
        assert.equal(asides.length, 1, `${what}: moved aside: ${Object.keys(storage)}`);
        assert.equal(storage[asides[0]], c.aside, what);
        assert.equal(storage[key], undefined, `${what}: the bad value is not left where it was`);
      } else {
        assert.deepEqual(asides, [], what);
        assert.equal(storage[key], c.stored, `${what}: nothing is written before the game changes something`);
      }
      // A setting changed on the title writes the store.
      const tap = async (widget) => {
        const box = await until(() => peek(`crossroads.locate(${JSON.stringify(widget)})`), (b) => b, `${widget} is shown`);
        await page.touchscreen.tap(box.x, box.y);
      };
      await tap("Shell/Screens/Title/Settings");
      await until(() => peek("crossroads.state()"), (s) => s.screen === "settings", "Settings opens from the title");
      await tap("Shell/Screens/Settings/MusicToggle");
      const written = await until(async () => (await storedItems(page))[key], (v) => v !== undefined && v !== c.stored,
        `${what}: the setting is written`);
      assert.equal(written, c.written, what);
      await context.close();
    }

    // The phone takes the GPU back: the game stops where it was and the page says to reload (a
    // simulated player's run, which plays at once, so that frames were being stepped).
    {
      const context = await browser.newContext(phone);
      const page = await context.newPage();
      await page.goto(server.url + "?answers=0");
      await firstFrame(await peeker(context, page));
      await page.waitForFunction(() => crossroads.clock().frame > 0, null, { timeout: 10_000 });
      await page.evaluate(() => canvas.getContext("webgl2").getExtension("WEBGL_lose_context").loseContext());
      await page.waitForFunction(() => !document.getElementById("status").hidden, null, { timeout: 10_000 });
      assert.match(await page.textContent("#status"), /graphics were lost/);
      const lost = await page.evaluate(() => crossroads.clock().frame);
      await sleep(500);
      assert.equal(await page.evaluate(() => crossroads.clock().frame), lost, "no frame is stepped without a context");
      await context.close();
    }

    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(server.url + "?answers=0,2");
    await page.waitForFunction(() => globalThis.crossroads && crossroads.error, null, { timeout: 30_000 });
    assert.match(await page.evaluate(() => crossroads.error), /--answers takes 0 and 1/);
    assert.match(await page.textContent("#status"), /--answers takes 0 and 1/);
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
});

// A tall phone (9:19.5): the page draws to the screen's edges, no letterbox bars; the band keeps
// to the top and the answers to the bottom at the sizes of any phone, touches land on them, and
// a notch's and a home indicator's insets move them clear while the scene still fills the screen.
test("a tall phone: drawn to its edges, the band at the top and the answers at the bottom of the safe area",
  { timeout: 120_000 }, async () => {
    const tall = { ...phone, viewport: { width: 360, height: 780 } };
    const scale = tall.deviceScaleFactor;
    const shots = shotsFolder();
    const server = await serve(siteDir);
    const browser = await chromium.launch({ executablePath: chromiumPath(), args: ["--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"] });
    let passed = false;
    try {
      const context = await browser.newContext(tall);
      const page = await context.newPage();
      const peek = await peeker(context, page);
      const locate = (widget) => peek(`crossroads.locate(${JSON.stringify(widget)})`);
      const shoot = async (name) => new Shot(await page.screenshot({ path: path.join(shots.dir, `${name}.png`) }), scale);
      // Letterbox black in a row of the screenshot: the fraction of its pixels that are black.
      const blackIn = (shot, y) => {
        let black = 0;
        for (let x = 0; x < shot.width; x++) {
          const i = (y * shot.width + x) * 4;
          black += shot.pixels[i] + shot.pixels[i + 1] + shot.pixels[i + 2] < 24;
        }
        return black / shot.width;
      };
      const expectNoBars = (shot, what) => {
        assert.equal(shot.height, 780 * scale, what);
        for (const y of [0, 3, shot.height - 4, shot.height - 1]) {
          const black = blackIn(shot, y);
          assert.ok(black < 0.05, `${what}: row ${y} is letterbox black (${black.toFixed(2)} of it)`);
        }
      };
      // Canvas units are CSS pixels times two here (720 units across 360 CSS pixels).
      const topGap = (box) => box.y - box.height / 2;
      const bottomGap = (box) => 780 - (box.y + box.height / 2);

      await page.goto(server.url + "?trace");
      await firstFrame(peek);
      assert.deepEqual(await peek("[canvas.width, canvas.height]"), [720, 1560]);
      const play = await until(() => locate("Shell/Screens/Title/Play"), (b) => b, "the title's Play is shown");
      await sleep(300);
      expectNoBars(await shoot("tall-title"), "the title");
      // Play keeps its place above the bottom edge (330 units up to its centre).
      assert.ok(Math.abs(bottomGap(play) + play.height / 2 - 165) < 1, `Play at ${JSON.stringify(play)}`);
      await page.touchscreen.tap(play.x, play.y);
      await until(() => peek("crossroads.state().screen"), (s) => s === "playing", "a touch on Play starts the game");

      const both = () => Promise.all([locate(`${hud}/Answer1`), locate(`${hud}/Answer2`)]);
      const [, answer2] = await until(both, ([a, b]) => a && b && Math.abs(a.width - b.width) < 0.5 && a.width > 319,
        "both answers are shown and grown", 60_000);
      const shot = await shoot("tall-answers");
      expectNoBars(shot, "the answers");
      const colours = buttonColours();
      assert.ok(shot.fractionNear(answer2, colours.Answer2, 12) > 0.5, "the lower answer drawn at its place");
      const caption = await locate(`${hud}/Caption`);
      assert.ok(Math.abs(topGap(caption) - 8) < 1, `the caption keeps to the top edge: ${JSON.stringify(caption)}`);
      assert.ok(Math.abs(bottomGap(answer2) - 38) < 1, `the answers keep to the bottom edge: ${JSON.stringify(answer2)}`);
      assert.ok(Math.abs(answer2.width - 320) < 0.5 && Math.abs(answer2.height - 64) < 0.5, "the same size in canvas units");

      // A notch and a home indicator (what env(safe-area-inset-*) gives on such a phone).
      await page.evaluate(() => { document.getElementById("safe").style.padding = "44px 0 34px 0"; });
      const [, inset2] = await until(both, ([, b]) => b && Math.abs(bottomGap(b) - 72) < 1,
        "the answers rise above the home indicator", 10_000);
      const insetCaption = await locate(`${hud}/Caption`);
      assert.ok(Math.abs(topGap(insetCaption) - 52) < 1, `the caption drops below the notch: ${JSON.stringify(insetCaption)}`);
      const insetShot = await shoot("tall-answers-insets");
      expectNoBars(insetShot, "the answers with insets");

      // A touch on the answer where it now is reaches it; the trace's point is in canvas units,
      // 720 across and 1560 up from the bottom edge.
      await takeTrace(page);
      await page.touchscreen.tap(inset2.x, inset2.y);
      const tap = await until(async () => (await takeTrace(page)).find((r) => r.type === "tap" && "button" in r),
        (r) => r, "the touch is traced");
      assert.equal(tap.button, `${hud}/Answer2`);
      assert.ok(Math.abs(tap.y - (780 - inset2.y) * scale) < 2 && Math.abs(tap.x - inset2.x * scale) < 2,
        `the tap's canvas point: ${JSON.stringify(tap)}`);
      await context.close();
      passed = true;
    } finally {
      await browser.close();
      await server.stop();
      if (!passed || shots.keep) console.log(`# screenshots in ${shots.dir}`);
      else fs.rmSync(shots.dir, { recursive: true, force: true });
    }
  });

// A complete story's title leads to its ending; Play again asks, then resets the progress in
// localStorage in one write of its text, keeping the settings and the members that are not the
// game's, and plays the first level.
test("the ending of a complete story starts a new one in one localStorage write", { timeout: 120_000 }, async () => {
  const server = await serve(siteDir);
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: ["--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"] });
  const key = "crossroads/prefs.json";
  const complete = {
    level: 19, chGood0: 5, chBooked0: 1023, chGood1: -3, chBooked1: 63, chGood2: 1, chBooked2: 255,
    chGood3: 1, chBooked3: 127, upg0: 1, upg1: 1, upg2: 0, upg3: 0, musicVolume: 40, volume: 0.5, name: "Ann",
  };
  try {
    const context = await browser.newContext(phone);
    // Every write of the progress's text, as the page makes it.
    await context.addInitScript((k) => {
      const set = Storage.prototype.setItem;
      globalThis.progressWrites = [];
      Storage.prototype.setItem = function (name, value) {
        if (name === k) globalThis.progressWrites.push(value);
        return set.call(this, name, value);
      };
    }, key);
    const page = await context.newPage();
    await page.goto(server.url + "manifest.webmanifest");  // the origin, before the game runs
    await page.evaluate(([k, v]) => localStorage.setItem(k, v), [key, JSON.stringify(complete)]);
    await page.goto(server.url);
    const peek = await peeker(context, page);
    await firstFrame(peek);
    const state = () => peek("crossroads.state()");
    const tap = async (widget) => {
      const box = await until(() => peek(`crossroads.locate(${JSON.stringify(widget)})`), (b) => b, `${widget} is shown`);
      await page.touchscreen.tap(box.x, box.y);
    };
    assert.equal((await state()).playLabel, "The ending", "a complete story's title leads to its ending");
    await tap("Shell/Screens/Title/Play");
    await until(state, (s) => s.screen === "ending", "Play shows the ending");
    await tap("Shell/Screens/Ending/PlayAgain");
    await tap("Shell/Screens/Ending/Confirm/Panel/Yes");
    await until(state, (s) => s.screen === "playing", "Yes plays a new story");
    await until(() => peek("crossroads.clock()"), (c) => c.frame > 0, "the game steps");

    const writes = await page.evaluate(() => globalThis.progressWrites);
    assert.equal(writes.length, 1, `one write of the progress: ${writes}`);
    const saved = JSON.parse(writes[0]);
    for (const k of ["level", "chGood0", "chBooked0", "chGood1", "chGood3", "chBooked3", "upg0", "upg1"]) {
      assert.equal(saved[k], 0, `${k} is reset`);
    }
    assert.equal(saved.musicVolume, 40, "the settings are kept");
    assert.equal(saved.volume, 0.5, "what is not the game's is kept");
    assert.equal(saved.name, "Ann");
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), key), writes[0]);
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
});

// One game at a time on the save, which every tab of the origin shares: a second tab says the
// game is open elsewhere and loads nothing, and plays once the first tab has closed. Without Web
// Locks (a page over plain http) the tabs ask each other on a BroadcastChannel.
test("a second tab of the game says it is open elsewhere instead of playing", { timeout: 120_000 }, async () => {
  const server = await serve(siteDir);
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: ["--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"] });
  const openElsewhere = async (page) => {
    await page.waitForFunction(() => globalThis.crossroads && crossroads.openElsewhere === true, null, { timeout: 30_000 });
    assert.match(await page.textContent("#status"), /already open in another tab or window/);
    await sleep(1000);
    assert.equal(await page.evaluate(() => typeof Module.ccall), "undefined", "the second tab loaded the game");
    assert.equal(await page.evaluate(() => crossroads.firstFrameMs), null);
  };
  try {
    for (const withLocks of [true, false]) {
      const context = await browser.newContext(phone);
      if (!withLocks) await context.addInitScript(() => delete Navigator.prototype.locks);
      const first = await context.newPage();
      await first.goto(server.url);
      await firstFrame(await peeker(context, first));
      const second = await context.newPage();
      await second.goto(server.url);
      await openElsewhere(second);
      if (withLocks) {
        // The first tab closed, the second one plays.
        await first.close();
        await firstFrame(await peeker(context, second));
        assert.equal(await second.evaluate(() => crossroads.openElsewhere), false);
      }
      await context.close();
    }
  } finally {
    await browser.close();
    await server.stop();
  }
});

// Installable as an app. In a normal profile (a new context of the browser's is an incognito
// one, which Chromium never installs from) the page, once its worker runs, has no installability
// errors; the maskable icons are files of their own whose drawing keeps within the safe zone; and
// a second visit with the server gone and the network off starts from the worker's cache.
test("installable in a normal profile; a second visit offline starts from the cache", { timeout: 120_000 }, async () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(siteDir, "manifest.webmanifest"), "utf8"));
  assert.equal(typeof manifest.id, "string", "the manifest gives the app an id of its own");
  const maskable = manifest.icons.filter((icon) => icon.purpose === "maskable");
  assert.ok(maskable.length > 0, "maskable icons");
  for (const icon of maskable) {
    assert.ok(!manifest.icons.some((other) => other !== icon && other.src === icon.src), `${icon.src} serves one purpose`);
    const { width, height, pixels } = decodePng(fs.readFileSync(path.join(siteDir, icon.src)));
    assert.equal(`${width}x${height}`, icon.sizes, icon.src);
    // A launcher may cut away everything outside the circle of 40% of the size around the
    // centre: only the background, as in the corner, lies there.
    let drawnOutside = 0;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        if (Math.hypot(x + 0.5 - width / 2, y + 0.5 - height / 2) <= 0.4 * width) continue;
        const i = (y * width + x) * 4;
        drawnOutside += [0, 1, 2, 3].some((c) => Math.abs(pixels[i + c] - pixels[c]) > 2);
      }
    }
    assert.equal(drawnOutside, 0, `${icon.src}: pixels drawn outside the safe zone`);
  }

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "crossroads-profile-"));
  const server = await serve(siteDir);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), ...phone,
    args: ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
      "--disable-quic"],
  });
  try {
    const first = await context.newPage();
    await first.goto(server.url);
    await firstFrame(await peeker(context, first));
    // The worker is ready once its install has cached every file of the build.
    await first.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    const session = await context.newCDPSession(first);
    const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
    assert.deepEqual(installabilityErrors, [], "the browser would not install the page");
    await first.close();  // the save's lock goes with the tab

    await server.stop();
    await context.setOffline(true);
    const second = await context.newPage();
    const response = await second.goto(server.url);
    assert.ok(response.fromServiceWorker(), "the second visit's page came from the worker");
    const peek = await peeker(context, second);
    await firstFrame(peek);
    const title = await until(() => peek("crossroads.state()"), (s) => s.screen === "title", "the title offline");
    assert.equal(title.playLabel, "Play");
  } finally {
    await context.close();
    await server.stop();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

// A blind player follows the story and chooses: the page's text holds the line the subtitles
// show, read out as it changes, and while the answers are up they are real buttons, each
// tapping its answer on the canvas.
test("a screen reader hears the story and answers by the page's buttons", { timeout: 120_000 }, async () => {
  const level = JSON.parse(fs.readFileSync(path.join(repoRoot, "content", "levels", "level1.json"), "utf8"));
  const narration = level.components.find((c) => c.type === "Narration");
  const server = await serve(siteDir);
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: ["--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"] });
  try {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(server.url + "?trace");
    const peek = await peeker(context, page);
    await firstFrame(peek);
    assert.equal(await page.getAttribute("#canvas", "aria-label"), "Crossroads: the scene of the story");
    assert.equal(await page.getAttribute("#story", "aria-live"), "polite");
    const box = await until(() => peek(`crossroads.locate("Shell/Screens/Title/Play")`), (b) => b, "Play is shown");
    await page.touchscreen.tap(box.x, box.y);
    const said = () => peek(`({ story: document.getElementById("story").textContent,
      first: document.getElementById("answer1").hidden ? null : document.getElementById("answer1").textContent,
      second: document.getElementById("answer2").hidden ? null : document.getElementById("answer2").textContent })`);
    await until(said, (s) => s.story === narration.events[0], "the first event's setup line is in the page's text");
    assert.equal((await said()).first, null, "no answer button before the answers are offered");
    const offered = await until(said, (s) => s.first !== null && s.second !== null, "the answers become buttons", 60_000);
    const choices = (await peek("crossroads.trace")).filter((r) => r.type === "choices");
    assert.deepEqual([offered.first, offered.second], [choices[0].choose1, choices[0].choose2]);
    // A tap in the answers' first quarter second is not taken (as a finger's): press until one is.
    await until(async () => {
      await page.evaluate(() => document.getElementById("answer1").click());
      return peek("crossroads.trace");
    }, (t) => t.some((r) => r.type === "tap" && r.answer === 0 && r.accepted), "the page's first button takes the first answer");
    const after = await until(said, (s) => s.story === narration.outcomes[0][0], "what the answer led to is read out");
    assert.equal(after.first, null, "the buttons go with the answers");
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
});
