// nkhost's routes over the query exports and a project's labels and roam paths, judged from
// outside: the ids a condition finds are those the sqlite3 shell finds with the same condition;
// labels and clips are the stored files (read with jq); a condition the guard refuses answers
// 403 and leaves the database as it was; and requests with bad parameters are refused before
// the library is asked, without a folder made in the depot.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { sqlite } from "../support/city_facts.mjs";
import { get, getRaw, makeInstall, startHost } from "../support/host_fixture.mjs";

let home, host, db;
before(async () => {
  home = makeInstall("host_scene_routes", ["--buildings", "12"]);
  db = path.join(home, "data", "city.nkd");
  host = await startHost(home, { cesium: false });
});
after(async () => {
  if (host) assert.equal(await host.stop(), 0, `nkhost did not stop cleanly: ${host.stderr()}`);
});

const json = (r) => JSON.parse(r.bytes.toString("utf8"));
const jq = (filter, file) => {
  const run = spawnSync("jq", ["-c", filter, file], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
};
const ask = (route, params) => get(`${host.base}${route}?${new URLSearchParams(params)}`);

test("a condition finds the rows the sqlite3 shell finds, with their stored extents", async () => {
  for (const where of ["FLOORS >= 8", "USAGE = '学校' OR HEIGHT < 20", "OBJID < 0"]) {
    const ids = sqlite(db, `SELECT OBJID FROM C_BUILDING WHERE ${where} ORDER BY OBJID`)
        .map((r) => r.OBJID);
    const found = await ask("/query/attr/city", { where, geoClassType: "BUILDING", max: "200" });
    assert.equal(found.status, 200, found.bytes.toString());
    assert.deepEqual((json(found).objs || []).map((o) => o.objId), ids, where);
    const extents = await ask("/query/extent/city", { where, geoClassType: "BUILDING" });
    assert.equal(extents.status, 200);
    const stored = sqlite(db, `SELECT OBJID, EXTENTW, EXTENTS, EXTENTE, EXTENTN FROM C_BUILDING ` +
                              `WHERE (${where}) AND EXTENTW IS NOT NULL`);
    for (const row of stored) {
      const item = json(extents).objs.find((o) => o.objId === row.OBJID);
      assert.deepEqual(item.extent.slice(0, 4), [row.EXTENTW, row.EXTENTS, row.EXTENTE, row.EXTENTN]);
    }
  }
  const two = await ask("/query/attr/city", { where: "1 = 1", geoClassType: "BUILDING", max: "2" });
  assert.equal(json(two).objs.length, 2);
});

test("a condition the guard refuses answers 403 and changes nothing", async () => {
  const before = fs.readFileSync(db);
  for (const where of ["1; DROP TABLE C_BUILDING", "1 UNION SELECT name FROM sqlite_master"]) {
    const r = await ask("/query/extent/city", { where, geoClassType: "BUILDING" });
    assert.equal(r.status, 403, where);
    assert.equal(json(r).Error.ErrorCode, 403, where);
  }
  assert.ok(fs.readFileSync(db).equals(before));
});

test("a project's labels and roam paths are its stored files", async () => {
  const depot = path.join(home, "depot");
  const labels = json(await get(`${host.base}/dynlabel/list/demo/city-centre`));
  const stored = jq(".annotations", path.join(depot, "city-centre", "annotations", "annotation.json"));
  assert.deepEqual(labels.Content.map((l) => [l.id, l.position, l.content]),
                   stored.map((l) => [l.id, l.position, l.content]));
  const clipsFile = path.join(depot, "city-centre", "pathclip", "clips.json");
  const list = json(await get(`${host.base}/roam/clips/demo/city-centre`));
  assert.deepEqual(list.Content, jq("[.pathclips[] | {id, name}]", clipsFile));
  const clip = json(await get(`${host.base}/roam/clip/demo/city-centre/1`));
  assert.deepEqual(clip.ClipItems.flatMap((i) => i.cameraPoints),
                   jq("[.pathclips[0].clipItems[].cameraPoints[]]", clipsFile));
  const axis = json(await get(`${host.base}/roam/axis/demo/street-network/main-street`));
  const numbers = jq('.[] | select(.id == "axis") | .polyline.positions.cartographicDegrees',
                     path.join(depot, "street-network", "axis", "main-street.czml"));
  assert.deepEqual(axis.VazuItems.flatMap((i) => [i.position.x, i.position.y, i.position.z]), numbers);
  assert.equal((await get(`${host.base}/roam/clip/demo/city-centre/7`)).status, 404);
});

test("bad parameters are refused before the library is asked", async () => {
  const depot = path.join(home, "depot");
  const entries = () => fs.readdirSync(depot).sort();
  const before = entries();
  const cases = [
    ["/query/attr/city?geoClassType=BUILDING", 400],
    ["/query/attr/city?where=&geoClassType=BUILDING", 400],
    ["/query/attr/city?where=1%0A%3D1&geoClassType=BUILDING", 400],
    [`/query/attr/city?where=${"1".repeat(4097)}&geoClassType=BUILDING`, 400],
    ["/query/attr/city?where=1%3D1", 400],
    ["/query/attr/city?where=1%3D1&geoClassType=BUILDING&geoClassId=1", 400],
    ["/query/attr/city?where=1%3D1&geoClassId=01", 400],
    ["/query/attr/city?where=1%3D1&geoClassType=..", 400],
    ["/query/attr/city?where=1%3D1&geoClassType=BUILDING&max=0", 400],
    ["/query/attr/city?where=1%3D1&geoClassType=BUILDING&max=201", 400],
    ["/query/extent/city?where=1%3D1&geoClassType=BUILDING&max=5", 400],
    ["/query/attr/city?where=%FF&geoClassType=BUILDING", 400],
    ["/query/attr/nosuch?where=1%3D1&geoClassType=BUILDING", 404],
    ["/dynlabel/list/demo", 400],
    ["/dynlabel/list/demo/..", 400],
    ["/dynlabel/list/demo/%2e%2e", 400],
    ["/dynlabel/list/demo/a%2Fb", 400],
    ["/roam/clips/demo/made-up", 404],
    ["/roam/clip/demo/city-centre/x", 400],
    ["/roam/clip/demo/city-centre/1/2", 400],
    ["/roam/axis/demo/street-network/..", 400],
    ["/roam/axis/demo/street-network/a%5Cb", 400],
    ["/roam/axis/demo/made-up/main-street", 404],
  ];
  for (const [url, status] of cases) {
    const r = await getRaw(host.base, url);
    assert.equal(r.status, status, `${url}: ${r.bytes.toString()}`);
  }
  assert.deepEqual(entries(), before);
});
