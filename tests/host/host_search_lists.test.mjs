// nkhost's routes over the search across sources, the object lists of a source's layers and the
// saved query configurations, asked with curl on loopback and judged with tools we did not
// write: the items of a search are the rows the sqlite3 shell finds in each source's database
// (their "datasource" indices and the source list read with jq); a layer's object list holds
// the ids the shell lists; a configuration comes back as it was saved. Reads follow a source's
// read rule, writes its write rule (401 without a login, 403 for one without the right), and
// bad input answers 4xx with nothing written.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { sqlite } from "../support/city_facts.mjs";
import { addDistrict, makeInstall, securedRegistry, startHost } from "../support/host_fixture.mjs";

const kWriter = "writer-token-5b1e07";  // may write both sources
const kReader = "reader-token-93ac4d";  // may read them (the "authenticated" level)

let home, host, cityDb, districtDb, lists, writerJwt, readerJwt;

// curl's answer: {status, body, type}; args are curl's own.
function curl(url, ...args) {
  const run = spawnSync("curl", ["-s", "-g", "-o", "-", "-w", "\n%{http_code} %{content_type}",
                                 ...args, url], { encoding: "utf8" });
  assert.equal(run.status, 0, `curl ${url}: ${run.stderr}`);
  const cut = run.stdout.lastIndexOf("\n");
  const [status, type = ""] = run.stdout.slice(cut + 1).split(" ");
  return { status: Number(status), body: run.stdout.slice(0, cut), type: type.split(";")[0] };
}
const jq = (filter, text) => {
  const run = spawnSync("jq", ["-c", filter], { input: text, encoding: "utf8" });
  assert.equal(run.status, 0, `jq ${filter}: ${run.stderr}`);
  return JSON.parse(run.stdout);
};
const as = (jwt) => (jwt ? ["-H", `Cookie: access_token=${jwt}`] : []);
const search = (query, jwt) =>
  curl(`${host.base}/query/search?${new URLSearchParams(query)}`, ...as(jwt));
const postJson = (url, body, jwt, type = "application/json") =>
  curl(url, "-X", "POST", "-H", `Content-Type: ${type}`, "--data-binary", body, ...as(jwt));

function login(token) {
  const r = spawnSync("curl", ["-s", "-o", "/dev/null", "-D", "-", "--data-urlencode", `token=${token}`,
                               `${host.base}/login`], { encoding: "utf8" });
  return /access_token=([^;\r\n]+)/.exec(r.stdout)?.[1];
}

before(async () => {
  // The city ("city") and a district kept as a package ("district.nkx"), its layer database in
  // it; the district is closed to anonymous callers.
  const registry = securedRegistry({
    access: { anonymous: "read", users: { writer: "write" } },
    users: [{ user: "writer", token: kWriter }, { user: "reader", token: kReader }],
  });
  registry.dataSources.push({ name: "district.nkx", path: "data/district.nkx",
                              access: { anonymous: "none", users: { writer: "write" } } });
  home = makeInstall("host_search_lists", ["--buildings", "12", "--trees"], { registry });
  cityDb = path.join(home, "data", "city.nkd");
  ({ districtDb, lists } = addDistrict(home, "120.12,30.25"));
  host = await startHost(home, { cesium: false, args: [
    "--source", "district=district.nkx/district.nkd", "--lists", lists] });
  writerJwt = login(kWriter);
  readerJwt = login(kReader);
  assert.ok(writerJwt && readerJwt);
});
after(async () => {
  if (host) assert.equal(await host.stop(), 0, `nkhost did not stop cleanly: ${host.stderr()}`);
});

// {alias: ids} of a search answer, by its "datasources" and each item's "datasource".
function idsBySource(body) {
  return jq('[.datasources as $d | .objs[] | {s: $d[.datasource], id: .objId}] | ' +
            'group_by(.s) | map({key: .[0].s, value: (map(.id) | sort)}) | from_entries', body);
}
const shellIds = (db, where) =>
  sqlite(db, `SELECT OBJID FROM C_BUILDING WHERE ${where} ORDER BY OBJID`).map((r) => r.OBJID);

test("a search finds in each source what the shell finds there, listed by alias", () => {
  const cases = [
    // [condition with aliases, the same on the columns, who asks, sources]
    ["^高度$ > 30", "HEIGHT > 30", writerJwt, null],
    ["^名称$ LIKE '%学校%'", "BLDNAME LIKE '%学校%'", readerJwt, "district,city"],
    ["^层数$ >= 3 AND ^用途$ = '住宅'", "FLOORS >= 3 AND USAGE = '住宅'", writerJwt, "city"],
  ];
  for (const [where, columns, jwt, sources] of cases) {
    const r = search({ where, max: "200", ...(sources ? { sources } : {}) }, jwt);
    assert.equal(r.status, 200, `${where}: ${r.body}`);
    assert.equal(r.type, "application/json");
    assert.equal(jq(".Error.ErrorCode", r.body), 0);
    const expected = {};
    for (const [alias, db] of [["city", cityDb], ["district", districtDb]]) {
      if (sources && !sources.split(",").includes(alias)) continue;
      const ids = shellIds(db, columns);
      if (ids.length > 0) expected[alias] = ids;
    }
    assert.ok(Object.keys(expected).length > 0, `${where}: the shell finds nothing`);
    assert.deepEqual(idsBySource(r.body), expected, where);
    // Only sources that added items are listed, and never by their data-source names.
    assert.deepEqual(jq(".datasources | sort", r.body), Object.keys(expected).sort(), where);
    // An item's extent is the one stored where one is stored.
    for (const item of jq("[.datasources as $d | .objs[] | {s: $d[.datasource], id: .objId, e: .extent}]", r.body)) {
      const [row] = sqlite(item.s === "city" ? cityDb : districtDb,
          `SELECT EXTENTW w, EXTENTS s, EXTENTE e, EXTENTN n FROM C_BUILDING WHERE OBJID = ${item.id}`);
      if (row.w !== null) assert.deepEqual(item.e.slice(0, 4), [row.w, row.s, row.e, row.n], `${item.s} ${item.id}`);
    }
  }
  // Anonymous callers search what they may read: the city only.
  const open = search({ where: "^高度$ > 0", max: "200" });
  assert.equal(open.status, 200, open.body);
  assert.deepEqual(jq(".datasources", open.body), ["city"]);
  assert.deepEqual(idsBySource(open.body), { city: shellIds(cityDb, "HEIGHT > 0") });
  // "max" bounds each class: the city's 12 buildings and the district's 8, 5 of each.
  const few = search({ where: "^高度$ > 0", max: "5" }, readerJwt);
  assert.deepEqual(jq("[.objs | group_by(.datasource)[] | length]", few.body), [5, 5]);
});

test("a search refuses bad input and a missing login before the library is asked", () => {
  const cases = [
    [{}, null, 400],
    [{ where: "" }, null, 400],
    [{ where: "^高度$ > 1\u0001" }, null, 400],
    [{ where: "x".repeat(4097) }, null, 400],
    [{ where: "^高度$ > 1", max: "0" }, null, 400],
    [{ where: "^高度$ > 1", max: "201" }, null, 400],
    [{ where: "^高度$ > 1", max: "1e2" }, null, 400],
    [{ where: "^高度$ > 1", sources: "nosuch" }, null, 404],
    [{ where: "^高度$ > 1", sources: "city,,district" }, writerJwt, 404],
    [{ where: "^高度$ > 1", sources: "district" }, null, 401],
    [{ where: "^高度$ > 1", sources: "city,district" }, null, 401],
    [{ where: "^高度$ > 1", sources: "district" }, "not-a-jwt", 403],
    // The library's own guard: a second statement.
    [{ where: "^高度$ > 1; DROP TABLE C_BUILDING" }, writerJwt, 403],
  ];
  for (const [query, jwt, status] of cases) {
    const r = search(query, jwt);
    assert.equal(r.status, status, `${JSON.stringify(query)}: ${r.body}`);
  }
  assert.equal(sqlite(cityDb, "SELECT count(*) n FROM C_BUILDING")[0].n, 12);
  const unknown = search({ where: "^没有$ > 1" }, writerJwt);
  assert.notEqual(unknown.status, 200, unknown.body);
  assert.notEqual(jq(".Error.ErrorCode", unknown.body), 0);
});

test("a layer's object list is made by a writer and read by readers; it holds the stored objects", () => {
  const url = `${host.base}/objlist/district`;
  assert.equal(curl(url, ...as(readerJwt)).status, 404, "no list before one is made");
  assert.equal(curl(url, "-X", "POST").status, 401);
  assert.equal(curl(url, "-X", "POST", ...as(readerJwt)).status, 403);
  assert.ok(!fs.existsSync(path.join(lists, "objlists", "district.json")));
  const made = curl(url, "-X", "POST", ...as(writerJwt));
  assert.equal(made.status, 200, made.body);
  assert.equal(curl(url).status, 401, "anonymous callers may not read the district");
  const r = curl(url, ...as(readerJwt));
  assert.equal(r.status, 200, r.body);
  assert.equal(r.body, made.body);
  const classId = sqlite(districtDb, "SELECT OBJID FROM NK_DATACLASS WHERE TYPE = 'BUILDING'")[0].OBJID;
  const leaf = jq(`[.. | objects | select(.geoClassId? == ${classId})] | first`, r.body);
  assert.equal(leaf.objsCount, 8);
  const rows = sqlite(districtDb, "SELECT OBJID id, BLDNAME name FROM C_BUILDING ORDER BY OBJID");
  assert.deepEqual(leaf.objs.map((o) => ({ id: o.objId, name: o.name })).sort((a, b) => a.id - b.id), rows);
  assert.equal(jq(".NameFieldAlias", r.body), "名称");

  // The city is a plain database, whose tileset addresses do not name it: no list is made.
  const city = curl(`${host.base}/objlist/city`, "-X", "POST", ...as(writerJwt));
  assert.equal(city.status, 409, city.body);
  const bad = [
    ["/objlist/nosuch", 404], ["/objlist/", 400], ["/objlist/city/x", 400], ["/objlist/%2e%2e", 400],
  ];
  for (const [p, status] of bad) assert.equal(curl(`${host.base}${p}`, "-X", "POST", ...as(writerJwt)).status, status, p);
  assert.equal(curl(`${host.base}/objlist/city`, "-X", "PUT").status, 405);
});

test("a query configuration round-trips; writes need the write right; bad names are refused", () => {
  const doc = { info: { cfgName: "tall" }, geoClassType: "BUILDING", where: "HEIGHT > 60" };
  const url = `${host.base}/query/config/city`;
  assert.equal(postJson(url, JSON.stringify(doc)).status, 401);
  assert.equal(postJson(url, JSON.stringify(doc), readerJwt).status, 403);
  assert.equal(curl(`${url}/tall`).status, 404);
  const saved = postJson(url, JSON.stringify(doc), writerJwt);
  assert.equal(saved.status, 200, saved.body);
  assert.equal(jq(".Error.ErrorCode", saved.body), 0);
  // Anonymous callers may read the city and so its configurations.
  const back = curl(`${url}/tall`);
  assert.equal(back.status, 200, back.body);
  assert.deepEqual(jq(".", back.body), doc);
  assert.deepEqual(jq(".", fs.readFileSync(path.join(lists, "queries", "city", "tall.json"), "utf8")), doc);
  // Saved again under the same name: the second document whole.
  const second = { ...doc, where: "FLOORS > 10" };
  assert.equal(postJson(url, JSON.stringify(second), writerJwt).status, 200);
  assert.deepEqual(jq(".", curl(`${url}/tall`).body), second);

  const cases = [
    [JSON.stringify({ info: { cfgName: "../outside" } }), 400],
    [JSON.stringify({ info: { cfgName: ".." } }), 400],
    [JSON.stringify({ info: { cfgName: "a\\b" } }), 400],
    [JSON.stringify({ info: { cfgName: "" } }), 400],
    [JSON.stringify({ info: "tall" }), 400],
    [JSON.stringify({ where: "x" }), 400],
    ['{"info":', 400],
    ["", 400],
  ];
  for (const [body, status] of cases) assert.equal(postJson(url, body, writerJwt).status, status, body);
  assert.equal(postJson(url, JSON.stringify(doc), writerJwt, "text/plain").status, 415);
  assert.equal(postJson(`${host.base}/query/config/nosuch`, JSON.stringify(doc), writerJwt).status, 404);
  for (const [p, status] of [["/query/config/city/%2e%2e", 400], ["/query/config/city/..%2Ftall", 400],
                             ["/query/config/city", 400], ["/query/config/city/a/b", 400],
                             ["/query/config/nosuch/tall", 404]])
    assert.equal(curl(`${host.base}${p}`).status, status, p);
  // Nothing was written outside the folder of the city's configurations.
  assert.deepEqual(fs.readdirSync(path.join(lists, "queries", "city")), ["tall.json"]);
  assert.deepEqual(fs.readdirSync(lists).sort(), ["objlists", "queries"]);
  assert.deepEqual(fs.readdirSync(path.join(lists, "queries")).sort(), ["city", "district"]);
});
