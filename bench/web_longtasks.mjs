// The page's main-thread freezes, as a phone would feel them: Debian's Chromium, headless, on a
// 390x844 touch viewport at 3x, the page loaded and left on its title for a while, then Play
// tapped and the first level left to run; every task over 50 ms (a PerformanceObserver for long
// tasks) counted, summed and the worst reported, for the title and for play, at full speed and
// with the CPU slowed 4x (DevTools' Emulation.setCPUThrottlingRate, the usual stand-in for a
// mid-range phone); and the main thread's busy time over 5 s of play against 5 s paused.
// Reported, not asserted.
// Usage: node bench/web_longtasks.mjs [--title-seconds S] [--play-seconds S]   (after scripts/build-web.sh)
import path from "node:path";

import { chromiumPath, repoRoot, serve, siteDir } from "../tests/web/support.mjs";

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const titleSeconds = arg("--title-seconds", 15);
const playSeconds = arg("--play-seconds", 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const { chromium } = await import(path.join(repoRoot, "tests", "web", "node_modules", "playwright-core", "index.mjs"));
const server = await serve(siteDir);
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  args: ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"],
});

function summary(tasks) {
  const total = tasks.reduce((sum, t) => sum + t.duration, 0);
  const worst = tasks.reduce((max, t) => Math.max(max, t.duration), 0);
  return `${String(tasks.length).padStart(3)} tasks over 50 ms, ${(total / 1000).toFixed(2)} s in all, the worst ${worst.toFixed(0)} ms`;
}

for (const rate of [1, 4]) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.addInitScript(() => {
    globalThis.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) globalThis.longTasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: "longtask", buffered: true });
  });
  const session = await context.newCDPSession(page);
  await session.send("Emulation.setCPUThrottlingRate", { rate });
  await page.goto(server.url);
  await page.waitForFunction(() => globalThis.crossroads && crossroads.firstFrameMs !== null, null, { timeout: 120_000 });
  const firstFrame = await page.evaluate(() => crossroads.firstFrameMs);
  await sleep(titleSeconds * 1000);
  const title = await page.evaluate(() => longTasks.splice(0));
  const soundReady = await page.evaluate(() => crossroads.state().sound.ready);
  // Play: the button's box, from the page's own hook.
  const box = await page.evaluate(() => crossroads.locate("Shell/Screens/Title/Play"));
  const tapAt = performance.now();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForFunction(() => crossroads.state().screen === "playing", null, { timeout: 60_000 });
  const answered = performance.now() - tapAt;
  await sleep(playSeconds * 1000);
  const play = await page.evaluate(() => longTasks.splice(0));
  // The main thread's busy time (DevTools' TaskDuration) over the same stretch playing and paused.
  await session.send("Performance.enable");
  const busy = async (seconds) => {
    const metric = async () => (await session.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
    const before = await metric();
    await sleep(seconds * 1000);
    return (await metric()) - before;
  };
  const playingBusy = await busy(5);
  await page.evaluate(() => window.dispatchEvent(new Event("blur")));
  await page.waitForFunction(() => crossroads.state().screen === "paused");
  await sleep(1500);  // the pause's screen settles
  const pausedBusy = await busy(5);
  console.log(`CPU ${rate}x: first frame at ${firstFrame.toFixed(0)} ms; sound ${soundReady ? "ready" : "not ready"} after the title's ${titleSeconds} s`);
  console.log(`  title (${titleSeconds} s): ${summary(title)}`);
  console.log(`  Play tapped: playing after ${answered.toFixed(0)} ms (as seen from the test)`);
  console.log(`  play (${playSeconds} s): ${summary(play)}`);
  console.log(`  main thread busy over 5 s: playing ${(playingBusy * 1000).toFixed(0)} ms, paused ${(pausedBusy * 1000).toFixed(0)} ms ` +
              `(${(100 * pausedBusy / playingBusy).toFixed(0)}% of playing)`);
  for (const t of [...title, ...play].sort((a, b) => b.duration - a.duration).slice(0, 5)) {
    console.log(`    ${t.duration.toFixed(0).padStart(5)} ms at ${(t.start / 1000).toFixed(2)} s`);
  }
  await context.close();
}
await browser.close();
await server.stop();
