// The browser build's figures, in one run:
// - the real-time factor of the headless core as WebAssembly under node against the native
//   build, on the same level (bench/headless_rtf.cpp, built both ways), run in turn, pair by pair;
// - the page's download size, raw and compressed (gzip -9 and brotli), file by file;
// - the time from page load to the first drawn frame in headless Chromium on a phone's viewport,
//   the first visit and a visit served by the service worker (reported, not asserted).
// Usage: node bench/web_bench.mjs [--pairs N]   (after scripts/build-web.sh and the default build)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

import { chromiumPath, repoRoot, serve, siteDir } from "../tests/web/support.mjs";

const pairs = Number(process.argv[process.argv.indexOf("--pairs") + 1]) || 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function rtf(command) {
  const result = spawnSync(command[0], [...command.slice(1), "--runs", "5"], { encoding: "utf8" });
  if (result.status !== 0) throw new Error(`${command.join(" ")}: ${result.stderr}`);
  return JSON.parse(result.stdout);
}

const native = [path.join(repoRoot, "build", "default", "bench", "headless_rtf")];
const wasm = [process.execPath, path.join(repoRoot, "build", "web", "bench", "headless_rtf.js")];
const ratios = [], nativeRtf = [], wasmRtf = [], nativeReload = [], wasmReload = [];
let frames = 0;
for (let i = 0; i < pairs; i++) {
  const a = rtf(native), b = rtf(wasm);
  nativeRtf.push(a.rtf);
  wasmRtf.push(b.rtf);
  ratios.push(a.rtf / b.rtf);
  nativeReload.push(a.reload_seconds * 1000);
  wasmReload.push(b.reload_seconds * 1000);
  frames = a.frames;
}
console.log(`headless core, the first level (${frames} frames at 60 Hz), ${pairs} pairs of 5 runs:`);
console.log(`  native      real-time factor ${median(nativeRtf).toFixed(0)} (median of pairs)`);
console.log(`  WebAssembly real-time factor ${median(wasmRtf).toFixed(0)} under node ${process.version}`);
console.log(`  of which the reload at the level's end: native ${median(nativeReload).toFixed(2)} ms, WebAssembly ${median(wasmReload).toFixed(2)} ms`);
console.log(`  WebAssembly is ${median(ratios).toFixed(2)} times slower (pairs: ${ratios.map((r) => r.toFixed(2)).join(", ")})`);

let raw = 0, gzip = 0, brotli = 0;
const rows = [];
const walk = (dir) => {
  for (const name of fs.readdirSync(dir).sort()) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isDirectory()) {
      walk(full);
      continue;
    }
    const data = fs.readFileSync(full);
    const g = zlib.gzipSync(data, { level: 9 }).length;
    const b = zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    raw += data.length;
    gzip += g;
    brotli += b;
    rows.push(`  ${path.relative(siteDir, full).padEnd(22)} ${(data.length / 1024).toFixed(0).padStart(6)} KiB ${(g / 1024).toFixed(0).padStart(6)} KiB gzip ${(b / 1024).toFixed(0).padStart(6)} KiB brotli`);
  }
};
walk(siteDir);
console.log(`the page (${siteDir}):`);
rows.forEach((row) => console.log(row));
console.log(`  ${"all".padEnd(22)} ${(raw / 1024).toFixed(0).padStart(6)} KiB ${(gzip / 1024).toFixed(0).padStart(6)} KiB gzip ${(brotli / 1024).toFixed(0).padStart(6)} KiB brotli`);

const { chromium } = await import(path.join(repoRoot, "tests", "web", "node_modules", "playwright-core", "index.mjs"));
const server = await serve(siteDir);
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  args: ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"],
});
const firstVisit = [], workerVisit = [];
for (let i = 0; i < 3; i++) {
  const context = await browser.newContext({ viewport: { width: 360, height: 740 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  for (const list of [firstVisit, workerVisit]) {
    if (list === workerVisit) {
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.reload();
    } else {
      await page.goto(server.url);
    }
    await page.waitForFunction(() => globalThis.crossroads && crossroads.firstFrameMs !== null, null, { timeout: 60_000 });
    list.push(await page.evaluate(() => crossroads.firstFrameMs));
  }
  await context.close();
}
await browser.close();
await server.stop();
console.log(`load to first frame in headless Chromium (${os.cpus().length} cores, software WebGL), phone viewport 360x740 at 2x:`);
console.log(`  first visit ${median(firstVisit).toFixed(0)} ms, from the service worker ${median(workerVisit).toFixed(0)} ms (median of 3)`);
