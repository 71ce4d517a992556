// What the browser test and the node trace test share: where the builds are, a static server
// for the page, Chromium from the system, and PNG pixels.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

// The native runner (CROSSROADS_NATIVE) and the WebAssembly one under node (CROSSROADS_NODE_JS).
export function nativeCommand() {
  return [process.env.CROSSROADS_NATIVE || path.join(repoRoot, "build", "default", "crossroads")];
}
export function nodeCommand() {
  return [process.execPath, process.env.CROSSROADS_NODE_JS || path.join(repoRoot, "build", "web", "crossroads.js")];
}
export const siteDir = process.env.CROSSROADS_SITE || path.join(repoRoot, "build", "web", "site");

// Chromium from the system: CROSSROADS_CHROMIUM, else chromium (Debian) or chromium-browser on PATH.
export function chromiumPath() {
  if (process.env.CROSSROADS_CHROMIUM) return process.env.CROSSROADS_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error("no chromium on PATH (scripts/install-deps.sh web installs Debian's; or set CROSSROADS_CHROMIUM)");
}

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json", ".png": "image/png", ".data": "application/octet-stream",
};

// A static server of `dir` on 127.0.0.1 (a free port, or `port`); stop() drops every
// connection, as a network gone would.
export async function serve(dir, port = 0) {
  const server = http.createServer((request, response) => {
    let file = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    if (file.endsWith("/")) file += "index.html";
    const full = path.join(dir, path.normalize(file));
    if (!full.startsWith(dir)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(full, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "content-type": types[path.extname(full)] || "application/octet-stream" });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    port: server.address().port,
    stop: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// Decodes the PNG screenshots Chromium takes (8-bit RGB or RGBA, not interlaced) to RGBA rows.
export function decodePng(buffer) {
  let offset = 8;
  let width = 0, height = 0, colourType = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const kind = buffer.toString("latin1", offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("only 8-bit, non-interlaced PNGs");
      colourType = body[9];
    } else if (kind === "IDAT") {
      data.push(body);
    } else if (kind === "IEND") {
      break;
    }
    offset += 12 + length;
  }
  const channels = colourType === 6 ? 4 : colourType === 2 ? 3 : 0;
  if (!channels) throw new Error(`PNG colour type ${colourType} is not RGB or RGBA`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels] : 0;
      const b = previous[x];
      const c = x >= channels ? previous[x - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[x] = (row[x] + add) & 255;
    }
    for (let x = 0; x < width; x++) {
      pixels[(y * width + x) * 4] = row[x * channels];
      pixels[(y * width + x) * 4 + 1] = row[x * channels + 1];
      pixels[(y * width + x) * 4 + 2] = row[x * channels + 2];
      pixels[(y * width + x) * 4 + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    previous = row;
  }
  return { width, height, pixels };
}
