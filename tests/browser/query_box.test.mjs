// The viewer's condition search in headless Chromium through nkhost: a where condition typed in
// the search box flies the camera to the objects it finds. The extents the page flies to are
// those the sqlite3 shell reads from the database (stored extents), or hold the buildings'
// stored model positions (GeographicLib's CartConvert) where no extent is stored; after the
// flight every corner of that box stands in the window and the camera is near it. A condition
// the query guard refuses leaves the camera and the database as they were. Screenshots are kept
// as artifacts (NK_ARTIFACT_DIR).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { cityFacts, sqlite } from "../support/city_facts.mjs";
import { makeInstall } from "../support/host_fixture.mjs";
import { artifactDir as kArtifacts, cameraOf, settle, startViewer, stopViewer, waitStatus,
         windowPositions } from "../support/viewer_page.mjs";

const kDegrees = 1e-9;  // extents come back as stored doubles
const kMetres = 0.5;    // heights of model positions after conversion

let home, db, host, browser, facts, page, problems;
before(async () => {
  home = makeInstall("query", ["--buildings", "16", "--trees", "--roads"]);
  db = path.join(home, "data", "city.nkd");
  facts = cityFacts(db);
  ({ host, browser, page, problems } = await startViewer(home, { open: "/viewer/?source=city" }));
});
after(() => stopViewer({ host, browser }));

// Types the condition into the box, presses Find and waits for the flight to end.
async function search(where) {
  await page.fill("#query-class", "BUILDING");
  await page.fill("#query-where", where);
  await page.click("#query button[type=submit]");
  const status = await waitStatus(page, (s) => s.query && s.query.where === where &&
                                               (s.query.state === "done" || s.query.state === "failed"), 60000);
  return status.query;
}

// The eight corners of an extent [w, s, e, n, minH, maxH] as {lon, lat, h}.
const cornersOf = (e) => [e[0], e[2]].flatMap((lon) => [e[1], e[3]].flatMap((lat) =>
    [e[4], e[5]].map((h) => ({ lon, lat, h }))));

// The camera after a flight frames the box: all corners in the window, the camera within a few
// box sizes of it, and it moved from where it was.
async function assertFramed(extent, before, label) {
  await settle(page);
  const box = await page.evaluate(() => viewer.canvas.getBoundingClientRect().toJSON());
  const at = await windowPositions(page, cornersOf(extent));
  const outside = at.map((p, i) => ({ p, c: cornersOf(extent)[i] }))
      .filter(({ p }) => !p || p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom);
  assert.deepEqual(outside, [], `${label}: corners outside the window`);
  const camera = await cameraOf(page);
  const centre = await page.evaluate((e) => {
    const c = Cesium.Cartesian3.fromDegrees((e[0] + e[2]) / 2, (e[1] + e[3]) / 2, (e[4] + e[5]) / 2);
    const far = Cesium.Cartesian3.fromDegrees(e[2], e[3], e[5]);
    const near = Cesium.Cartesian3.fromDegrees(e[0], e[1], e[4]);
    return [c.x, c.y, c.z, Cesium.Cartesian3.distance(far, near)];
  }, extent);
  const distance = Math.hypot(...camera.xyz.map((v, i) => v - centre[i]));
  assert.ok(distance < 4 * centre[3] + 250, `${label}: camera ${distance.toFixed(0)} m from the box`);
  const moved = Math.hypot(...camera.xyz.map((v, i) => v - before.xyz[i]));
  assert.ok(moved > 20, `${label}: the camera moved only ${moved.toFixed(1)} m`);
  const shot = path.join(kArtifacts, `viewer_query_${label}.png`);
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
}

test("a condition on stored extents flies to their union", async () => {
  const rows = sqlite(db, "SELECT OBJID, EXTENTW AS w, EXTENTS AS s, EXTENTE AS e, EXTENTN AS n, " +
                          "EXTENTMINH AS lo, EXTENTMAXH AS hi FROM C_BUILDING " +
                          "WHERE EXTENTW IS NOT NULL ORDER BY OBJID");
  assert.ok(rows.length >= 3, "the city stores too few extents");
  // Three apart from each other: the first, the middle and the last of those with an extent.
  const chosen = [rows[0], rows[rows.length >> 1], rows.at(-1)];
  const expected = [Math.min(...chosen.map((r) => Math.min(r.w, r.e))),
                    Math.min(...chosen.map((r) => Math.min(r.s, r.n))),
                    Math.max(...chosen.map((r) => Math.max(r.w, r.e))),
                    Math.max(...chosen.map((r) => Math.max(r.s, r.n))),
                    Math.min(...chosen.map((r) => r.lo)), Math.max(...chosen.map((r) => r.hi))];
  const before = await cameraOf(page);
  const query = await search(`OBJID IN (${chosen.map((r) => r.OBJID).join(", ")})`);
  assert.equal(query.state, "done", JSON.stringify(query));
  assert.equal(query.count, 3);
  query.extent.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < (i < 4 ? kDegrees : 1e-6),
                                           `extent[${i}] ${v}, stored ${expected[i]}`));
  await assertFramed(query.extent, before, "stored");
});

test("a condition in Chinese text flies to buildings whose extent comes from their models", async () => {
  const usage = sqlite(db, "SELECT USAGE, count(*) AS n, count(EXTENTW) AS stored FROM C_BUILDING " +
                           "GROUP BY USAGE ORDER BY count(*) - count(EXTENTW) DESC, USAGE").at(0);
  const rows = sqlite(db, `SELECT OBJID, EXTENTW FROM C_BUILDING WHERE USAGE = '${usage.USAGE}'`);
  const before = await cameraOf(page);
  const query = await search(`USAGE = '${usage.USAGE}'`);
  assert.equal(query.state, "done", JSON.stringify(query));
  assert.equal(query.count, rows.length);
  // Every building found stands inside the box: the centre of its stored model's base, and its
  // top at the base plus its stored HEIGHT.
  const [w, s, e, n, lo, hi] = query.extent;
  for (const row of rows) {
    const b = facts.buildings.find((f) => f.id === row.OBJID);
    assert.ok(b.lon > w && b.lon < e && b.lat > s && b.lat < n, `building ${b.id} outside the box`);
    assert.ok(b.base >= lo - kMetres && b.top <= hi + kMetres, `building ${b.id}: heights ${b.base}..${b.top}, box ${lo}..${hi}`);
  }
  await assertFramed(query.extent, before, "models");
});

test("a condition the guard refuses is reported and changes nothing", async () => {
  const countBefore = sqlite(db, "SELECT count(*) AS n FROM C_BUILDING")[0].n;
  const before = await cameraOf(page);
  const query = await search("1; DROP TABLE C_BUILDING");
  assert.equal(query.state, "failed");
  assert.ok(query.message.length > 0);
  assert.equal(await page.textContent("#query-message"), query.message);
  assert.deepEqual((await cameraOf(page)).xyz, before.xyz);
  assert.equal(sqlite(db, "SELECT count(*) AS n FROM C_BUILDING")[0].n, countBefore);
  // The refusal is the answer of the query, not a failure of the page.
  assert.deepEqual(problems.filter((p) => !/\/query\/extent\/city\?/.test(p) &&
                                          !/status of 403 \(Forbidden\)/.test(p)), []);
});
