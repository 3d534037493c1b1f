// nkhost as a web server, judged from outside with node's own HTTP client and raw sockets on
// loopback: its command line, its port, idle keep-alive connections, stopping, ranges, entity
// tags, compression, CORS and the viewer's address.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import zlib from "node:zlib";
import { after, before, test } from "node:test";

import { makeInstall, startHost } from "../support/host_fixture.mjs";

let home, host, tileUrl, docUrl;

// One request on its own connection; the body is kept as it came (no decoding).
function request(url, { method = "GET", headers = {}, agent = false } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers, agent }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers,
                                    body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    req.end();
  });
}

// Runs nkhost with a command line until it exits; resolves with its code and output.
function runHost(args, timeoutMs = 15000) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(home, "nkhost"), args, {
      env: { ...process.env, NORKA_HOME: home }, stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "", err = "";
    child.stdout.on("data", (d) => { out += d; });
    child.stderr.on("data", (d) => { err += d; });
    const timer = setTimeout(() => { child.kill("SIGKILL"); reject(new Error(`still running: ${args}`)); },
                             timeoutMs);
    child.on("exit", (code) => { clearTimeout(timer); resolve({ code, out, err }); });
  });
}

// A connection that asks once with keep-alive, reads the answer and then stays open, idle.
function idleKeepAlive(port, pathName) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1");
    let seen = "";
    socket.on("error", reject);
    socket.on("data", (d) => {
      seen += d.toString("latin1");
      const head = seen.indexOf("\r\n\r\n");
      const m = /content-length: (\d+)/i.exec(seen);
      if (head >= 0 && m && seen.length >= head + 4 + Number(m[1])) resolve(socket);
    });
    socket.write(`GET ${pathName} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`);
  });
}

before(async () => {
  home = makeInstall("host_http", ["--buildings", "16", "--trees", "--compiled", "--simplified"]);
  host = await startHost(home, { cesium: false });
  // A tileset document and a b3dm body of the building layer, built once so later answers come
  // from the cache.
  docUrl = `${host.base}/tiles/city/1_1_0.json`;
  const root = JSON.parse((await request(docUrl)).body.toString("utf8"));
  const walk = (tile, out) => {
    if (tile.content) out.push(tile.content.uri);
    for (const c of tile.children || []) walk(c, out);
    return out;
  };
  const child = walk(root.root, []).find((u) => u.endsWith(".json"));
  const childUrl = new URL(child, docUrl).href;
  const sub = JSON.parse((await request(childUrl)).body.toString("utf8"));
  tileUrl = new URL(walk(sub.root, []).find((u) => u.endsWith(".b3dm")), childUrl).href;
  assert.equal((await request(tileUrl)).status, 200);
});
after(async () => {
  if (host) assert.equal(await host.stop(), 0, `nkhost did not stop cleanly: ${host.stderr()}`);
});

test("bad command lines are refused before the host sets anything up", async () => {
  const cases = [
    [["--source", "city", "--port", "99999"], /bad port 99999/],
    [["--source", "city", "--port", "-1"], /bad port/],
    [["--source", "city", "--port", "80a"], /bad port/],
    [["--source", "city", "--port"], /missing value/],
    [["--port", "0"], /no --source/],
    [["--source", "a b=city"], /bad source/],
    [["--source", "city", "--bogus", "1"], /unknown option --bogus/],
    [["--source", "city", "--allow-origin", "ftp://x.org/path"], /bad origin/],
    [["--source", "city", "--viewer", path.join(home, "no-such-folder")], /no viewer folder/],
  ];
  for (const [args, message] of cases) {
    const r = await runHost(args);
    assert.equal(r.code, 2, `${args.join(" ")}: ${r.err}`);
    assert.match(r.err, message, args.join(" "));
    assert.doesNotMatch(r.out, /serving/, args.join(" "));
  }
});

test("the demo refuses bad options before it sets up or builds anything", async () => {
  const demo = path.join(import.meta.dirname, "..", "..", "scripts", "demo");
  const cases = [
    [["--port", "99999"], /bad port 99999/],
    [["--port", "http"], /bad port http/],
    [["--port"], /--port needs a value/],
    [["--buildings", "-3"], /bad building count/],
    [["--home"], /--home needs a value/],
    [["--bogus"], /unknown argument --bogus/],
    [["--port", String(host.port)], /already in use/],
  ];
  for (const [args, message] of cases) {
    const r = await new Promise((resolve) => {
      const child = spawn(demo, args, { stdio: ["ignore", "pipe", "pipe"] });
      let out = "", err = "";
      child.stdout.on("data", (d) => { out += d; });
      child.stderr.on("data", (d) => { err += d; });
      const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
      child.on("exit", (code) => { clearTimeout(timer); resolve({ code, out, err }); });
    });
    assert.ok(r.code === 1 || r.code === 2, `${args.join(" ")}: exit ${r.code} ${r.err}`);
    assert.match(r.err, message, args.join(" "));
    assert.equal(r.out, "", `${args.join(" ")}: nothing was set up`);
  }
});

test("a second host on a busy port exits with a clear message; the first keeps serving", async () => {
  const r = await runHost(["--source", "city", "--port", String(host.port)]);
  assert.notEqual(r.code, 0);
  assert.match(r.err, new RegExp(`127\\.0\\.0\\.1:${host.port}.*already in use`));
  assert.doesNotMatch(r.out, /serving/);
  assert.equal((await request(docUrl)).status, 200);
});

test("50 idle keep-alive connections do not hold up the next request", async () => {
  const sockets = [];
  try {
    for (let i = 0; i < 50; ++i) sockets.push(await idleKeepAlive(host.port, "/layers/city"));
    await request(tileUrl);  // warm
    const start = process.hrtime.bigint();
    const r = await request(tileUrl);
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    assert.equal(r.status, 200);
    assert.ok(ms < 100, `answered after ${ms.toFixed(1)} ms`);
    // The idle connections are still served too.
    sockets[0].write("GET /layers/city HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const again = await new Promise((resolve) => sockets[0].once("data", (d) => resolve(String(d))));
    assert.match(again, /^HTTP\/1\.1 200 /);
  } finally {
    for (const s of sockets) s.destroy();
  }
});

// Everything a raw connection receives for what it sends, until the host closes it.
function rawExchange(port, bytes, { halfClose = false } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1", () => {
      socket.write(bytes);
      if (halfClose) socket.end();
    });
    const chunks = [];
    socket.on("data", (d) => chunks.push(d));
    socket.on("error", reject);
    socket.on("close", () => resolve(Buffer.concat(chunks).toString("latin1")));
    socket.setTimeout(5000, () => socket.destroy());
  });
}

test("raw exchanges: pipelining, a half close, HTTP/1.0, bad and oversized requests", async () => {
  const tilePath = new URL(tileUrl).pathname;
  const whole = (await request(tileUrl)).body;
  const pipelined = await rawExchange(host.port,
      `GET /layers/city HTTP/1.1\r\nHost: x\r\n\r\nGET ${tilePath} HTTP/1.1\r\nHost: x\r\n` +
      "Connection: close\r\n\r\n");
  const answers = pipelined.split(/(?=HTTP\/1\.1 )/);
  assert.equal(answers.length, 2, pipelined.slice(0, 400));
  assert.match(answers[0], /^HTTP\/1\.1 200 [^]*"layers"/);
  assert.match(answers[1], /^HTTP\/1\.1 200 [^]*Connection: close/);
  assert.ok(answers[1].endsWith(whole.toString("latin1")), "the second answer holds the body");

  const half = await rawExchange(host.port, `GET ${tilePath} HTTP/1.1\r\nHost: x\r\n\r\n`,
                                 { halfClose: true });
  assert.ok(half.startsWith("HTTP/1.1 200 ") && half.endsWith(whole.toString("latin1")));

  const cases = [
    [`GET ${tilePath} HTTP/1.0\r\n\r\n`, /^HTTP\/1\.0 200 /],  // closed after the answer
    ["GARBAGE\r\n\r\n", /^HTTP\/1\.1 400 /],
    ["GET /layers/city HTTP/2.0\r\n\r\n", /^HTTP\/1\.1 400 /],
    ["GET /layers/city HTTP/1.1\r\nBad Header\r\n\r\n", /^HTTP\/1\.1 400 /],
    [`GET /layers/city HTTP/1.1\r\nX: ${"a".repeat(20000)}\r\n\r\n`, /^HTTP\/1\.1 413 /],
    ["POST /login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", /^HTTP\/1\.1 501 /],
    ["POST /login HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", /^HTTP\/1\.1 413 /],
  ];
  for (const [bytes, expected] of cases) {
    const answer = await rawExchange(host.port, bytes);
    assert.match(answer, expected, bytes.slice(0, 60));
  }
});

test("SIGINT stops the host within a second while a keep-alive connection is open", async () => {
  const other = await startHost(home, { cesium: false });
  const socket = await idleKeepAlive(other.port, "/layers/city");
  try {
    const start = process.hrtime.bigint();
    const exited = new Promise((resolve) => other.child.on("exit", (code, signal) => resolve(code ?? signal)));
    other.child.kill("SIGINT");
    const code = await exited;
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    assert.equal(code, 0, other.stderr());
    assert.ok(ms < 1000, `exited after ${ms.toFixed(0)} ms`);
  } finally {
    socket.destroy();
  }
});

test("a Range request is answered 206 with exactly those bytes", async () => {
  const whole = (await request(tileUrl)).body;
  const n = whole.length;
  const cases = [
    ["bytes=10-29", 206, 10, 29],
    ["bytes=0-0", 206, 0, 0],
    [`bytes=${n - 16}-`, 206, n - 16, n - 1],
    ["bytes=-16", 206, n - 16, n - 1],
    [`bytes=100-${n + 500}`, 206, 100, n - 1],
    [`bytes=${n}-`, 416],
    ["bytes=0-1,5-6", 200],  // several ranges: the whole body
    ["items=0-5", 200],
  ];
  for (const [range, status, first, last] of cases) {
    const r = await request(tileUrl, { headers: { Range: range, "Accept-Encoding": "gzip" } });
    assert.equal(r.status, status, range);
    if (status === 206) {
      assert.equal(r.headers["content-range"], `bytes ${first}-${last}/${n}`, range);
      assert.deepEqual(r.body, whole.subarray(first, last + 1), range);
    } else if (status === 416) {
      assert.equal(r.headers["content-range"], `bytes */${n}`, range);
    } else {
      assert.deepEqual(r.body, whole, range);
    }
  }
  // A range of a document the client holds in another version: the whole new one.
  const ifRange = await request(tileUrl, { headers: { Range: "bytes=0-9", "If-Range": '"stale"' } });
  assert.equal(ifRange.status, 200);
  assert.deepEqual(ifRange.body, whole);
});

test("an entity tag that the client holds is answered 304", async () => {
  for (const url of [tileUrl, docUrl, `${host.base}/layers/city`]) {
    const first = await request(url);
    const tag = first.headers.etag;
    assert.match(tag || "", /^"[0-9a-f]+"$/, `${url}: a strong tag`);
    assert.match(first.headers["cache-control"] || "", /no-cache/, url);
    const again = await request(url);
    assert.equal(again.headers.etag, tag, `${url}: the same bytes give the same tag`);
    const held = await request(url, { headers: { "If-None-Match": `"other", ${tag}` } });
    assert.equal(held.status, 304, url);
    assert.equal(held.body.length, 0, url);
    assert.equal(held.headers.etag, tag, url);
    const stale = await request(url, { headers: { "If-None-Match": '"0000"' } });
    assert.equal(stale.status, 200, url);
    assert.deepEqual(stale.body, first.body, url);
  }
});

test("text bodies are gzipped for clients that take it, binary bodies never", async () => {
  const cases = [[docUrl, true], [`${host.base}/layers/city`, true], [tileUrl, false]];
  for (const [url, compressed] of cases) {
    const plain = await request(url);
    const r = await request(url, { headers: { "Accept-Encoding": "gzip, deflate" } });
    assert.equal(r.status, 200, url);
    if (compressed) {
      assert.equal(r.headers["content-encoding"], "gzip", url);
      assert.deepEqual(zlib.gunzipSync(r.body), plain.body, url);
      assert.notEqual(r.headers.etag, plain.headers.etag, `${url}: another representation`);
      assert.match(r.headers.vary || "", /Accept-Encoding/, url);
    } else {
      assert.equal(r.headers["content-encoding"], undefined, url);
      assert.deepEqual(r.body, plain.body, url);
    }
  }
});

test("CORS: any origin by default, one origin with --allow-origin, preflights answered", async () => {
  const preflight = { "Origin": "http://elsewhere.example", "Access-Control-Request-Method": "GET",
                      "Access-Control-Request-Headers": "range, if-none-match" };
  const open = await request(docUrl, { method: "OPTIONS", headers: preflight });
  assert.equal(open.status, 204);
  assert.equal(open.headers["access-control-allow-origin"], "*");
  assert.match(open.headers["access-control-allow-methods"], /GET/);
  assert.match(open.headers["access-control-allow-headers"], /Range/);
  assert.match(open.headers["access-control-allow-headers"], /If-None-Match/);
  const get = await request(tileUrl, { headers: { Origin: "http://elsewhere.example" } });
  assert.equal(get.headers["access-control-allow-origin"], "*");
  assert.match(get.headers["access-control-expose-headers"], /ETag/);

  const narrow = await startHost(home, { cesium: false,
                                         args: ["--allow-origin", "http://maps.example:8000"] });
  try {
    const cases = [["http://maps.example:8000", "http://maps.example:8000"],
                   ["http://elsewhere.example", undefined]];
    for (const [origin, allowed] of cases) {
      const p = await request(`${narrow.base}/tiles/city/1_1_0.json`,
                              { method: "OPTIONS", headers: { ...preflight, Origin: origin } });
      assert.equal(p.status, 204, origin);
      assert.equal(p.headers["access-control-allow-origin"], allowed, origin);
      const g = await request(`${narrow.base}/layers/city`, { headers: { Origin: origin } });
      assert.equal(g.headers["access-control-allow-origin"], allowed, origin);
      assert.match(g.headers.vary || "", /Origin/, origin);
    }
  } finally {
    assert.equal(await narrow.stop(), 0);
  }
});

test("addresses: /viewer redirects to /viewer/, HEAD has no body, other methods are refused", async () => {
  {
    const r = await request(`${host.base}/viewer?source=city`);
    assert.equal(r.status, 301);
    assert.equal(r.headers.location, "/viewer/?source=city");
    const page = await request(`${host.base}/viewer/`);
    assert.equal(page.status, 200);
    assert.match(page.body.toString("utf8"), /viewer\.js/);
    for (const p of ["/viewer/../NorkaCore.json", "/viewer/%2e%2e/NorkaCore.json",
                     "/viewer/..%2fNorkaCore.json"]) {
      const { hostname, port } = new URL(host.base);
      const raw = await new Promise((resolve, reject) => {
        const req = http.request({ hostname, port, path: p, agent: false }, (res) => {
          res.resume();
          res.on("end", () => resolve(res.statusCode));
        });
        req.on("error", reject);
        req.end();
      });
      assert.equal(raw, 404, p);
    }
  }
  const head = await request(tileUrl, { method: "HEAD" });
  const whole = await request(tileUrl);
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(Number(head.headers["content-length"]), whole.body.length);
  const put = await request(tileUrl, { method: "PUT" });
  assert.equal(put.status, 405);
});
