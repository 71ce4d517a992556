// The page as scripts/serve-web.sh serves it: the precompressed form a browser accepts, each
// file's own type, and answers a phone may keep but must revalidate.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";
import zlib from "node:zlib";

import { repoRoot, siteDir } from "./support.mjs";

async function startServer() {
  const child = spawn("python3", [path.join(repoRoot, "scripts", "web_serve.py"), siteDir, "0", "127.0.0.1"],
                      { stdio: ["ignore", "pipe", "inherit"] });
  const port = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const match = out.match(/on 127\.0\.0\.1:(\d+)/);
      if (match) resolve(Number(match[1]));
    });
    child.on("exit", (code) => reject(new Error(`web_serve.py exited with ${code}: ${out}`)));
  });
  return { url: `http://127.0.0.1:${port}/`, stop: () => child.kill() };
}

// The raw bytes, as the phone downloads them (fetch would decode them).
function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({
        status: response.statusCode,
        headers: { get: (name) => response.headers[name.toLowerCase()] ?? null },
        body: Buffer.concat(chunks),
      }));
    }).on("error", reject);
  });
}

test("the page is served precompressed, typed, and revalidated by its ETag", async () => {
  const server = await startServer();
  try {
    const wasm = fs.readFileSync(path.join(siteDir, "crossroads.wasm"));
    for (const name of ["crossroads.js", "crossroads.wasm", "crossroads.data", "index.html", "sw.js"]) {
      assert.ok(fs.existsSync(path.join(siteDir, name + ".br")), `${name}.br is built`);
      assert.ok(fs.existsSync(path.join(siteDir, name + ".gz")), `${name}.gz is built`);
    }
    const cases = [
      { accept: "gzip, deflate, br", coding: "br", decode: zlib.brotliDecompressSync },
      { accept: "gzip", coding: "gzip", decode: zlib.gunzipSync },
      { accept: "br;q=0, gzip;q=0.5", coding: "gzip", decode: zlib.gunzipSync },
      { accept: "", coding: null, decode: (b) => b },
    ];
    const tags = new Set();
    for (const c of cases) {
      const r = await get(server.url + "crossroads.wasm", { "accept-encoding": c.accept });
      assert.equal(r.status, 200, c.accept);
      assert.equal(r.headers.get("content-type"), "application/wasm");
      assert.equal(r.headers.get("content-encoding"), c.coding, c.accept);
      assert.equal(r.headers.get("vary"), "Accept-Encoding");
      assert.equal(r.headers.get("cache-control"), "no-cache");
      assert.ok(c.decode(r.body).equals(wasm), `${c.accept}: the body is the program`);
      if (c.coding === "br") assert.ok(r.body.length < wasm.length / 2, "brotli at least halves the program");
      tags.add(r.headers.get("etag"));

      const again = await get(server.url + "crossroads.wasm",
                              { "accept-encoding": c.accept, "if-none-match": r.headers.get("etag") });
      assert.equal(again.status, 304, `${c.accept}: unchanged, not sent again`);
      assert.equal(again.body.length, 0);
    }
    assert.equal(tags.size, 3, "each form has its own tag");

    const page = await get(server.url, { "accept-encoding": "br" });
    assert.equal(page.headers.get("content-type"), "text/html; charset=utf-8");
    assert.equal(page.headers.get("content-encoding"), "br");
    const icon = JSON.parse((await get(server.url + "manifest.webmanifest")).body).icons[0].src;
    const png = await get(server.url + icon, { "accept-encoding": "br, gzip" });
    assert.equal(png.status, 200);
    // A form is built only where it saves a twentieth; where none was, the file goes as it is.
    const packed = fs.existsSync(path.join(siteDir, icon + ".br"));
    assert.equal(png.headers.get("content-encoding"), packed ? "br" : null, icon);
    for (const outside of ["../README.md", "%2e%2e/README.md", "nothing.js"]) {
      assert.equal((await get(server.url + outside)).status, 404, outside);
    }
  } finally {
    server.stop();
  }
});
