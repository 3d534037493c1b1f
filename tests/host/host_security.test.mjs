// nkhost with the library's security check on: a data source without anonymous read (its tiles
// and its objects' attributes), and the projects of a depot whose rule is the same, are served
// only to a JWT that grants read (from the "access_token" cookie or an Authorization: Bearer
// header), the login form's POST sets that cookie HttpOnly and SameSite=Strict, and neither the
// access token nor the JWT lands in the host's output or the install folder's logs.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";

import { makeInstall, securedRegistry, startHost } from "../support/host_fixture.mjs";

const kAlice = "alice-token-7f3e91";  // may read the city
const kBob = "bob-token-c42d07";      // may read nothing

let home, host, registry, urls, aliceJwt, bobJwt;

function request(url, { method = "GET", headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers, agent: false }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers,
                                    body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

function login(token) {
  return request(`${host.base}/login`, {
    method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ token }).toString(),
  });
}

function cookieJwt(response) {
  const line = (response.headers["set-cookie"] || [])[0] || "";
  return /^access_token=([^;]+)/.exec(line)?.[1];
}

// A JWT of the right form for alice, signed with a key the host does not hold.
function forgedJwt() {
  const part = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
  const head = `${part({ typ: "JWT", alg: "HS256" })}.${part({ user: "alice", iat: Math.floor(Date.now() / 1000) })}`;
  const mac = crypto.createHmac("sha256", "not-the-host-key-0123456789").update(head).digest("base64url");
  return `${head}.${mac}`;
}

before(async () => {
  registry = securedRegistry({
    access: { anonymous: "none", authenticated: "none", users: { alice: "read" } },
    users: [{ user: "alice", token: kAlice }, { user: "bob", token: kBob }],
  });
  home = makeInstall("host_security", ["--buildings", "9", "--compiled"], { registry });
  host = await startHost(home, { cesium: false });

  const alice = await login(kAlice);
  assert.equal(alice.status, 200, alice.body.toString());
  aliceJwt = cookieJwt(alice);
  bobJwt = cookieJwt(await login(kBob));
  assert.ok(aliceJwt && bobJwt);

  // Every URL a viewer of the city asks: the layer list, each layer's documents and bodies.
  const auth = { Cookie: `access_token=${aliceJwt}` };
  urls = [`${host.base}/layers/city`];
  const list = JSON.parse((await request(urls[0], { headers: auth })).body.toString("utf8"));
  const docs = [];
  const walkLayers = (layers) => {
    for (const l of layers || []) { if (l.layers) walkLayers(l.layers); else if (l.uri) docs.push(new URL(l.uri, host.base).href); }
  };
  walkLayers(list.layers);
  while (docs.length > 0 && urls.length < 40) {
    const url = docs.shift();
    urls.push(url);
    const doc = JSON.parse((await request(url, { headers: auth })).body.toString("utf8"));
    const walk = (tile) => {
      if (tile.content) {
        const u = new URL(tile.content.uri, url).href;
        if (u.endsWith(".json")) docs.push(u); else urls.push(u);
      }
      for (const c of tile.children || []) walk(c);
    };
    walk(doc.root);
  }
  assert.ok(urls.some((u) => u.endsWith(".b3dm")), "the crawl reached bodies");
  // The attributes of an object of the source, and the projects of the depot under the same rule.
  urls.push(`${host.base}/attrs/city?geoClass=1&objId=1`, `${host.base}/prj/list/demo`,
            `${host.base}/prj/layer/demo/city-centre`,
            `${host.base}/poi/demo?q=${encodeURIComponent("金桥")}`);
});
after(async () => {
  if (host) assert.equal(await host.stop(), 0, `nkhost did not stop cleanly: ${host.stderr()}`);
});

test("the login sets an HttpOnly, SameSite=Strict cookie and keeps the JWT out of the body", async () => {
  const r = await login(kAlice);
  assert.equal(r.status, 200);
  const line = r.headers["set-cookie"][0];
  assert.match(line, /^access_token=[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+; /);
  assert.match(line, /; HttpOnly/);
  assert.match(line, /; SameSite=Strict/);
  assert.match(line, /; Path=\//);
  assert.equal(r.headers["cache-control"], "no-store");
  const body = JSON.parse(r.body.toString("utf8"));
  assert.equal(body.Error.ErrorCode, 0);
  assert.ok(!r.body.toString().includes(cookieJwt(r)), "the JWT is not in the body");

  const cases = [
    [{ token: "wrong-token-000000" }, 401],
    [{ token: "" }, 400],
    [{ other: kAlice }, 400],
  ];
  for (const [form, status] of cases) {
    const bad = await request(`${host.base}/login`, {
      method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams(form).toString(),
    });
    assert.equal(bad.status, status, JSON.stringify(form));
    assert.equal(bad.headers["set-cookie"], undefined, JSON.stringify(form));
  }
  const json = await request(`${host.base}/login`, {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ token: kAlice }),
  });
  assert.equal(json.status, 400);
});

test("every URL of the source and the depot: 401 without a JWT, 403 for one that grants nothing, 200 for alice", async () => {
  const tampered = aliceJwt.slice(0, -2) + (aliceJwt.at(-2) === "A" ? "B" : "A") + aliceJwt.at(-1);
  const cases = [
    ["no credentials", {}, 401],
    ["a cookie of another name", { Cookie: `session=${aliceJwt}` }, 401],
    ["a forged JWT", { Cookie: `access_token=${forgedJwt()}` }, 403],
    ["alice's JWT with a changed signature", { Cookie: `access_token=${tampered}` }, 403],
    ["not a JWT", { Authorization: "Bearer not-a-jwt" }, 403],
    ["bob's valid JWT", { Cookie: `access_token=${bobJwt}` }, 403],
    ["alice's cookie", { Cookie: `theme=dark; access_token=${aliceJwt}` }, 200],
    ["alice's bearer header", { Authorization: `Bearer ${aliceJwt}` }, 200],
  ];
  for (const [what, headers, status] of cases) {
    for (const url of urls) {
      const r = await request(url, { headers });
      assert.equal(r.status, status, `${what}: ${url}`);
      if (status === 401) assert.equal(r.headers["www-authenticate"], "Bearer", url);
      if (status === 200) {
        assert.ok(r.body.length > 0, url);
        assert.match(r.headers["cache-control"], /private/, `${url}: not for shared caches`);
      } else {
        assert.equal(JSON.parse(r.body.toString("utf8")).Error.ErrorCode, 2, url);
      }
    }
  }
});

test("a depot added to the registry while the host runs is served under its own rule", async () => {
  const late = { name: "late", path: "depot/", desc: "Added later",
                 dataSourceAccess: { anonymous: "none", users: { alice: "read" } } };
  const file = path.join(home, "NorkaCore.json");
  fs.writeFileSync(file, JSON.stringify({ ...registry, depots: [...registry.depots, late] }, null, 2),
                   { mode: 0o600 });
  try {
    for (const url of [`${host.base}/poi/late?q=${encodeURIComponent("金桥")}`,
                       `${host.base}/prj/list/late`]) {
      assert.equal((await request(url)).status, 401, url);
      const r = await request(url, { headers: { Cookie: `access_token=${aliceJwt}` } });
      assert.equal(r.status, 200, `${url}: ${r.body}`);
    }
  } finally {
    fs.writeFileSync(file, JSON.stringify(registry, null, 2), { mode: 0o600 });
  }
});

test("neither the access tokens nor the JWTs are written anywhere", async () => {
  const secrets = [kAlice, kBob, aliceJwt, bobJwt];
  const texts = [host.stderr()];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile()) texts.push(fs.readFileSync(p, "latin1"));
    }
  };
  walk(home);
  for (const s of secrets)
    for (const t of texts) assert.ok(!t.includes(s), "a secret was written out");
});
