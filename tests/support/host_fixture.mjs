// The host of the end-to-end and browser tests: an install folder with the library, a registry
// and a generated city, and nkhost serving it on 127.0.0.1 (a free port). Everything lives in the
// test's work folder; nothing outside it is touched.
//
// Environment (set by tests/CMakeLists.txt): NK_BIN_DIR (the build's install folder), NK_NPM_DIR
// (scripts/npm with its node_modules), NK_WORK_DIR (this test's folder).
import { spawn, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { createRequire } from "node:module";

export const binDir = mustEnv("NK_BIN_DIR");
export const npmDir = mustEnv("NK_NPM_DIR");
export const workDir = mustEnv("NK_WORK_DIR");
// npm packages of scripts/npm, loaded as CommonJS from there.
export const requireTool = createRequire(path.join(npmDir, "package.json"));

function mustEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the test through ctest)`);
  return value;
}

// The projects and the place search of the demo depot (scripts/demo-depot), as scripts/demo
// installs them.
export const demoDepotDir = path.join(npmDir, "..", "demo-depot");
// The registry entry of that depot, installed as "depot/"; access is its "dataSourceAccess".
export function demoDepotEntry(access = { anonymous: "read" }) {
  return { name: "demo", path: "depot/", desc: "Demo projects", dataSourceAccess: access };
}

// A fresh install folder: links to the build's libraries, programs and viewer, the city database
// and a registry naming it, with a tile cache folder and the demo depot's projects and place
// search in "depot/".
// registry, when given, replaces the registry (see securedRegistry); the default one registers
// the demo depot.
export function makeInstall(name, cityArgs, { registry: ownRegistry } = {}) {
  const home = path.join(workDir, name);
  fs.rmSync(home, { recursive: true, force: true });
  fs.mkdirSync(path.join(home, "data"), { recursive: true });
  fs.mkdirSync(path.join(home, "cache"), { recursive: true });
  for (const entry of fs.readdirSync(binDir)) {
    if (entry.endsWith(".so") || entry === "nkhost" || entry === "viewer") {
      fs.symlinkSync(path.join(binDir, entry), path.join(home, entry));
    }
  }
  const city = spawnSync(path.join(binDir, "nkmodeldb"),
      ["city", path.join(home, "data", "city.nkd"), ...cityArgs], { encoding: "utf8" });
  if (city.status !== 0) throw new Error(`nkmodeldb city failed: ${city.stderr}${city.stdout}`);
  fs.mkdirSync(path.join(home, "depot"));
  // The project files and the folders of what their scenes keep (labels, roam paths).
  // Not the place search's sources and its template: make-places writes query/ below.
  const notCopied = new Set(["README.md", "make-places", "places.sql", "query"]);
  for (const entry of fs.readdirSync(demoDepotDir)) {
    if (!notCopied.has(entry)) fs.cpSync(path.join(demoDepotDir, entry), path.join(home, "depot", entry), { recursive: true });
  }
  const places = spawnSync(path.join(demoDepotDir, "make-places"),
      [path.join(home, "data", "city.nkd"), path.join(home, "depot")], { encoding: "utf8" });
  if (places.status !== 0) throw new Error(`make-places failed: ${places.stderr}${places.stdout}`);
  const registry = ownRegistry || {
    format: "NorkaCore-registry", version: 1, cachePath: "cache/",
    diagnostics: { debugLog: "file", trace: false },
    depots: [demoDepotEntry()],
    dataSources: [{ name: "city", path: "data/city.nkd", access: { anonymous: "read" } }],
  };
  fs.writeFileSync(path.join(home, "NorkaCore.json"), JSON.stringify(registry, null, 2),
                   { mode: 0o600 });
  return home;
}

// A registry with security on: the data source "city" and the demo depot with the given access
// rule, and one access token per user, stored as the core keeps them (salted PBKDF2 hash and a
// one-byte hint).
export function securedRegistry({ access, users }) {
  const iterations = 1000;  // the stored count; small keeps the logins of a test fast
  const hintSalt = crypto.randomBytes(16);
  const accessTokens = users.map(({ user, token, admin = false }) => {
    const salt = crypto.randomBytes(16);
    const key = crypto.pbkdf2Sync(token, salt, iterations, 32, "sha256");
    const hint = crypto.createHash("sha256").update(Buffer.concat([hintSalt, Buffer.from(token)]))
        .digest()[0].toString(16).padStart(2, "0");
    return { user, admin, expiry: null,
             hash: `pbkdf2-sha256$${iterations}$${salt.toString("base64")}$${key.toString("base64")}`,
             hint };
  });
  return {
    format: "NorkaCore-registry", version: 1, cachePath: "cache/",
    security: { enabled: true, jwtKey: crypto.randomBytes(24).toString("hex"),
                tokenIterations: iterations, hintSalt: hintSalt.toString("base64") },
    diagnostics: { debugLog: "file", trace: false },
    depots: [demoDepotEntry(access)],
    dataSources: [{ name: "city", path: "data/city.nkd", access }],
    accessTokens,
  };
}

// Starts nkhost for the install folder; resolves once it listens. args are added to the command
// line; port 0 picks a free one.
export async function startHost(home, { cesium = true, args: extra = [], port: wanted = 0 } = {}) {
  const args = ["--source", "city", "--port", String(wanted), "--viewer", path.join(home, "viewer"),
                ...extra];
  if (cesium) args.push("--cesium", path.join(npmDir, "node_modules", "cesium", "Build", "Cesium"));
  const child = spawn(path.join(home, "nkhost"), args, {
    env: { ...process.env, NORKA_HOME: home }, stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const port = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`nkhost did not start: ${stderr}`)), 20000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /serving http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`nkhost exited with ${code}: ${stderr}`));
    });
  });
  const base = `http://127.0.0.1:${port}`;
  return {
    base, port, child,
    stderr: () => stderr,
    // Stops the host with SIGTERM; resolves with its exit code.
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) { resolve(child.exitCode); return; }
      child.removeAllListeners("exit");
      child.on("exit", (code, signal) => resolve(code ?? signal));
      child.kill("SIGTERM");
    }),
  };
}

// GET of a URL with its bytes and the headers the tests read.
export async function get(url) {
  const response = await fetch(url);
  const bytes = Buffer.from(await response.arrayBuffer());
  return {
    url, status: response.status, bytes,
    type: response.headers.has("x-norka-type") ? Number(response.headers.get("x-norka-type")) : -1,
    mime: (response.headers.get("content-type") || "").split(";")[0],
  };
}

// GET of a path sent exactly as written (fetch would resolve "." and ".." first).
export function getRaw(base, rawPath) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const req = http.request({ hostname, port, path: rawPath, method: "GET" }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ url: rawPath, status: res.statusCode,
                                    bytes: Buffer.concat(chunks),
                                    mime: (res.headers["content-type"] || "").split(";")[0] }));
    });
    req.on("error", reject);
    req.end();
  });
}

// The root tileset URLs of every layer of the data source, for one variant letter.
export async function rootUrls(base, variant) {
  const list = JSON.parse((await get(`${base}/layers/city`)).bytes.toString("utf8"));
  const out = [];
  const walk = (layers) => {
    for (const layer of layers || []) {
      if (layer.layers) walk(layer.layers);
      else if (layer.uri) out.push(new URL(variant ? layer.uri.replace(/\.json$/, `_ver${variant}.json`) : layer.uri, base).href);
    }
  };
  walk(list.layers);
  return out;
}

// A second source beside the city for the search and the object lists: a package folder
// "data/district.nkx" with a generated district of 8 buildings in its layer database (register
// it as "district.nkx" and serve it as district=district.nkx/district.nkd), and the host's lists
// folder, whose object lists name objects by "名称". Answers {districtDb, lists}.
export function addDistrict(home, center) {
  const districtDb = path.join(home, "data", "district.nkx", "district.nkd");
  fs.mkdirSync(path.dirname(districtDb));
  const made = spawnSync(path.join(binDir, "nkmodeldb"),
      ["city", districtDb, "--buildings", "8", "--seed", "7", "--center", center],
      { encoding: "utf8" });
  if (made.status !== 0) throw new Error(`nkmodeldb city failed: ${made.stderr}${made.stdout}`);
  const lists = path.join(home, "lists");
  fs.mkdirSync(path.join(lists, "objlists"), { recursive: true });
  fs.writeFileSync(path.join(lists, "objlists", "config.json"), '{"NameFieldAlias":"名称"}');
  return { districtDb, lists };
}
