// One source of game logic, two targets: the headless core compiled to WebAssembly and run
// under node plays to the same trace as the native runner, byte for byte (same answers, same
// frame time), and refuses bad content with the same line and exit status.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { repoRoot, nativeCommand, nodeCommand } from "./support.mjs";

function play(command, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "crossroads-trace-"));
  const trace = path.join(dir, "trace.jsonl");
  const result = spawnSync(command[0], [...command.slice(1), "play", "--headless", "--save-dir", path.join(dir, "save"),
    "--trace", trace, ...args], { encoding: "utf8", timeout: 120_000 });
  const out = { status: result.status, stdout: result.stdout, stderr: result.stderr,
    trace: fs.existsSync(trace) ? fs.readFileSync(trace, "utf8") : "" };
  fs.rmSync(dir, { recursive: true, force: true });
  return out;
}

const cases = [
  { name: "the first level, answers 0,1,0", args: ["--answers", "0,1,0", "--levels", "1"] },
  // A whole character: four upgrades, the gallery, the next character's first level.
  { name: "six levels from seed 11 at 30 fps", args: ["--seed", "11", "--levels", "6", "--fps", "30"] },
];

for (const c of cases) {
  test(`WebAssembly plays ${c.name} to the native trace`, () => {
    const native = play(nativeCommand(), c.args);
    const wasm = play(nodeCommand(), c.args);
    assert.equal(native.status, 0, native.stderr);
    assert.equal(wasm.status, 0, wasm.stderr);
    assert.equal(wasm.stdout, native.stdout);
    const nativeLines = native.trace.split("\n");
    const wasmLines = wasm.trace.split("\n");
    assert.ok(nativeLines.length > 100, "the native trace is too short to compare");
    for (let i = 0; i < Math.max(nativeLines.length, wasmLines.length); i++) {
      // The first difference, not a wall of text.
      assert.equal(wasmLines[i], nativeLines[i], `trace line ${i + 1} differs`);
    }
  });
}

test("WebAssembly refuses bad content with the native line and status", () => {
  const content = fs.mkdtempSync(path.join(os.tmpdir(), "crossroads-content-"));
  fs.cpSync(path.join(repoRoot, "content"), content, { recursive: true });
  const level = path.join(content, "levels", "level1.json");
  fs.writeFileSync(level, fs.readFileSync(level, "utf8").replace('"pathWays"', '"pathWayz"'));
  try {
    const native = play(nativeCommand(), ["--levels", "1", "--content", content]);
    const wasm = play(nodeCommand(), ["--levels", "1", "--content", content]);
    assert.equal(native.status, 1);
    assert.match(native.stderr, /content: levels\/level1\.json/);
    assert.equal(wasm.status, native.status);
    assert.equal(wasm.stderr, native.stderr);
  } finally {
    fs.rmSync(content, { recursive: true, force: true });
  }
});
