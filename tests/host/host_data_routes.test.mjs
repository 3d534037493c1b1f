// nkhost's routes over the attribute and project exports, judged from outside: every building's
// attributes as the host answers them equal its row as the sqlite3 shell reads it; the project
// list of the demo depot names every project file (read with jq) and opens each one's layer list,
// whose tilesets the host serves, Draco addresses where a project asks for Draco; the place
// search answers what the depot's places database (through the sqlite3 shell) and its JSON file
// hold; and requests with bad parameters are refused before the library is asked.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { sqlite } from "../support/city_facts.mjs";
import { demoPlaces } from "../support/demo_places.mjs";
import { get, getRaw, makeInstall, startHost } from "../support/host_fixture.mjs";

let home, host, db;
before(async () => {
  home = makeInstall("host_data_routes", ["--buildings", "12", "--trees", "--roads", "--compiled"]);
  db = path.join(home, "data", "city.nkd");
  host = await startHost(home, { cesium: false });
});
after(async () => {
  if (host) assert.equal(await host.stop(), 0, `nkhost did not stop cleanly: ${host.stderr()}`);
});

const json = (r) => JSON.parse(r.bytes.toString("utf8"));

// The field items of an attribute answer by field name.
function fieldsOf(answer) {
  const out = {};
  for (const group of answer.Attrs || [])
    for (const f of group.Fields || []) out[f.Field] = { ...f, group: group.GroupName };
  return out;
}

test("every building's attributes are its stored row", async () => {
  const [{ OBJID: classId }] = sqlite(db, "SELECT OBJID FROM NK_DATACLASS WHERE TYPE = 'BUILDING'");
  const rows = sqlite(db, "SELECT OBJID, BLDNAME, HEIGHT, FLOORS, USAGE, ADDRESS FROM C_BUILDING " +
                          "ORDER BY OBJID");
  assert.equal(rows.length, 12);
  for (const row of rows) {
    const r = await get(`${host.base}/attrs/city?geoClass=${classId}&objId=${row.OBJID}`);
    assert.equal(r.status, 200, r.bytes.toString());
    assert.equal(r.mime, "application/json");
    const answer = json(r);
    assert.deepEqual(answer.Source, { GeoClass: classId, TypeName: "建筑", ObjId: row.OBJID });
    assert.equal(answer.Error.ErrorCode, 0);
    const f = fieldsOf(answer);
    assert.equal(f.BLDNAME.Value, row.BLDNAME);
    assert.equal(f.BLDNAME.Alias, "名称");
    assert.equal(f.FLOORS.Value, row.FLOORS);
    assert.equal(f.USAGE.Value, row.USAGE);
    assert.equal(f.ADDRESS.Value, row.ADDRESS);
    assert.ok(Math.abs(f.HEIGHT.Value - row.HEIGHT) < 0.01, `${f.HEIGHT.Value} vs ${row.HEIGHT}`);
    assert.match(row.BLDNAME, /号楼$/);
  }
});

test("the demo depot lists every project and each opens to tilesets the host serves", async () => {
  const depot = path.join(home, "depot");
  const files = fs.readdirSync(depot).filter((f) => f.endsWith(".json")).sort();
  const expected = files.map((f) => {
    const jq = spawnSync("jq", ["-r", ".name", path.join(depot, f)], { encoding: "utf8" });
    assert.equal(jq.status, 0, jq.stderr);
    return { name: jq.stdout.trim(), prjCode: f.replace(/\.json$/, "") };
  });
  assert.equal(expected.length, 2);

  const r = await get(`${host.base}/prj/list/demo`);
  assert.equal(r.status, 200, r.bytes.toString());
  const list = json(r);
  assert.equal(list.Error.ErrorCode, 0);
  const listed = list.data.map((p) => ({ name: p.name, prjCode: p.prjCode }))
      .sort((a, b) => a.prjCode.localeCompare(b.prjCode));
  assert.deepEqual(listed, expected);

  for (const item of list.data) {
    assert.equal(item.depot, "demo");
    assert.equal(item.uri, `/prj/layer/demo/${item.prjCode}`);
    const layers = await get(`${host.base}${item.uri}`);
    assert.equal(layers.status, 200, layers.bytes.toString());
    const leaves = [];
    const walk = (ls) => { for (const l of ls || []) { if (l.layers && l.layers.length) walk(l.layers); else leaves.push(l.uri); } };
    walk(json(layers).layers);
    assert.ok(leaves.length >= 2, item.prjCode);
    // The street network asks for Draco: its addresses turn into the "r" variant.
    if (item.prjCode === "street-network") for (const u of leaves) assert.match(u, /_verr\.json$/);
    else for (const u of leaves) assert.match(u, /_vern\.json$/);
    for (const u of leaves) {
      const doc = await get(`${host.base}${u}`);
      assert.equal(doc.status, 200, `${u}: ${doc.bytes.toString()}`);
      assert.ok(json(doc).root, u);
    }
  }
});

const near = (a, b) => Math.abs(a - b) < 1e-9;
function assertPlaces(actual, expected, what) {
  assert.deepEqual(actual.map((p) => p.name), expected.map((p) => p.name), what);
  actual.forEach((p, i) => {
    const e = expected[i];
    assert.ok(near(p.lon, e.lon) && near(p.lat, e.lat) && near(p.z, e.z),
              `${what}: ${JSON.stringify(p)} vs ${JSON.stringify(e)}`);
  });
}

test("the place search answers the depot's buildings from its database and its streets from JSON", async () => {
  const { rows, streets } = demoPlaces(path.join(home, "depot", "query"));
  assert.equal(rows.length, 12);
  assert.ok(streets.length > 0);
  const search = async (text) => {
    const r = await get(`${host.base}/poi/demo?${new URLSearchParams({ q: text })}`);
    assert.equal(r.status, 200, r.bytes.toString());
    assert.equal(r.mime, "application/json");
    const answer = json(r);
    assert.equal(answer.Error.ErrorCode, 0, text);
    return answer.poi;
  };
  // Every building by its name, and by the first two characters (all of that place); the
  // database is asked first, so a name it holds never reaches the streets.
  for (const text of [...rows.map((r) => r.name), ...new Set(rows.map((r) => r.name.slice(0, 2)))]) {
    assertPlaces(await search(text), rows.filter((r) => r.name.includes(text)), text);
  }
  for (const street of streets) {
    assert.ok(!rows.some((r) => r.name.includes(street.name)));
    assertPlaces(await search(street.name), streets.filter((s) => s.name.includes(street.name)),
                 street.name);
  }
  // Quotes stay inside the search text.
  for (const text of [`${rows[0].name}' OR '1'='1`, "'", "\\"])
    assert.deepEqual(await search(text), [], text);
  const longest = "楼".repeat(100);
  assert.deepEqual(await search(longest), []);
});

test("bad parameters are refused; what does not exist is 404 with the library's error", async () => {
  const cases = [
    ["/attrs/city", 400],
    ["/attrs/city?geoClass=1", 400],
    ["/attrs/city?objId=1", 400],
    ["/attrs/city?geoClass=1&objId=", 400],
    ["/attrs/city?geoClass=1&objId=1.5", 400],
    ["/attrs/city?geoClass=1&objId=01", 400],
    ["/attrs/city?geoClass=1&objId=%201", 400],
    ["/attrs/city?geoClass=1&objId=%2B1", 400],
    ["/attrs/city?geoClass=1&objId=2147483648", 400],   // past 32 bits
    ["/attrs/city?geoClass=-2147483649&objId=1", 400],
    ["/attrs/city?geoClass=1&objId=1e3", 400],
    ["/attrs/city?geoClass=1&objId=99999", 404, 2],     // no such object
    ["/attrs/city?geoClass=99&objId=1", 404, 2],        // no such class
    ["/attrs/city?geoClass=1&objId=-1", 404, 2],
    ["/attrs/nosource?geoClass=1&objId=1", 404],
    ["/attrs/city/x?geoClass=1&objId=1", 404],
    ["/prj/list/", 400],
    ["/prj/list/demo/", 400],
    ["/prj/list/demo/x", 400],
    ["/prj/list/%2e%2e", 400],
    ["/prj/list/de%00mo", 400],
    ["/prj/layer/demo", 400],
    ["/prj/layer/demo/", 400],
    ["/prj/layer/demo/a/b", 400],
    ["/prj/layer/demo/..", 400],
    ["/prj/layer/demo/%2e%2e%2fcity-centre", 400],
    ["/prj/layer/demo/..%5ccity-centre", 400],
    ["/prj/layer/demo/nosuch", 404, 2],
    ["/prj/list/nodepot", 404, 2],
    ["/prj/layer/nodepot/city-centre", 404, 2],
    ["/prj/other/demo", 404],
    ["/poi/demo", 400],                                  // no search text
    ["/poi/demo?text=x", 400],
    [`/poi/demo?q=${"%E6%A5%BC".repeat(101)}`, 400],    // past 100 characters
    [`/poi/demo?q=${"x".repeat(101)}`, 400],
    ["/poi/demo?q=%FF", 400],                            // not UTF-8
    ["/poi/demo?q=%C0%AF", 400],                         // overlong
    ["/poi/demo?q=%ED%A0%80", 400],                      // a surrogate
    ["/poi/demo?q=%E6%A5", 400],                         // cut short
    ["/poi/demo?q=a%01b", 400],                          // control characters
    ["/poi/demo?q=a%0Ab", 400],
    ["/poi/demo?q=a%C2%85b", 400],
    ["/poi/demo?q=a%00", 400],
    ["/poi/demo?q=%ZZ", 400],
    ["/poi/", 400],
    ["/poi/demo/x?q=a", 400],
    ["/poi/%2e%2e?q=a", 400],
    ["/poi/de%5Cmo?q=a", 400],
    ["/poi/nodepot?q=a", 500, 5],                        // the library's answer: no such depot
  ];
  for (const [url, status, code] of cases) {
    const r = await getRaw(host.base, url);
    assert.equal(r.status, status, `${url}: ${r.bytes.toString()}`);
    if (code !== undefined) assert.equal(JSON.parse(r.bytes.toString("utf8")).Error.ErrorCode, code, url);
  }
  // A project file outside the depot is never read, however it is spelled.
  fs.writeFileSync(path.join(home, "outside.json"), JSON.stringify({ name: "outside", layers: [] }));
  for (const url of ["/prj/layer/demo/..%2foutside", "/prj/layer/demo/%2E%2E%2Foutside"]) {
    const r = await getRaw(host.base, url);
    assert.equal(r.status, 400, url);
    assert.ok(!r.bytes.toString().includes("outside"), url);
  }
});
