// The viewer's search over every source, its layer panel's object lists and the query box's saved
// conditions, in headless Chromium through nkhost, with a city and a district kept as a package.
// A name typed in the search box lists the objects of both sources that the sqlite3 shell finds;
// a click on the district's tallest building switches the view to the district, flies there and
// highlights it: its stored extent stands in the window, and the object picked at the middle of
// its roof is that building, in the highlight colour. The district's building layer lists the
// ids the shell lists. A condition saved under a name comes back from the host's folder and
// finds what the shell finds. Screenshots are kept as artifacts (NK_ARTIFACT_DIR).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";

import { sqlite } from "../support/city_facts.mjs";
import { addDistrict, makeInstall } from "../support/host_fixture.mjs";
import { artifactDir as kArtifacts, cameraOf, settle, startViewer, stopViewer, waitStatus,
         windowPositions } from "../support/viewer_page.mjs";


let home, cityDb, districtDb, lists, host, browser, page, problems;
before(async () => {
  const registry = {
    format: "NorkaCore-registry", version: 1, cachePath: "cache/",
    diagnostics: { debugLog: "file", trace: false },
    dataSources: [
      { name: "city", path: "data/city.nkd", access: { anonymous: "write" } },
      { name: "district.nkx", path: "data/district.nkx", access: { anonymous: "write" } },
    ],
  };
  home = makeInstall("source_search", ["--buildings", "16"], { registry });
  cityDb = path.join(home, "data", "city.nkd");
  ({ districtDb, lists } = addDistrict(home, "120.104,30.25"));
  ({ host, browser, page, problems } = await startViewer(home, {
    hostOptions: { args: ["--source", "district=district.nkx/district.nkd", "--lists", lists] },
    open: "/viewer/?source=city",
  }));
});
after(() => stopViewer({ host, browser }));

async function shot(name) {
  const file = path.join(kArtifacts, `viewer_${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

const cornersOf = (e) => [e[0], e[2]].flatMap((lon) => [e[1], e[3]].flatMap((lat) =>
    [e[4], e[5]].map((h) => ({ lon, lat, h }))));

// After a flight to an object: its box stands in the window, and the object picked at the middle
// of its roof (just below its top) is it, coloured by the highlight.
async function assertShown(alias, geoClassId, objId, extent, label) {
  const found = await waitStatus(page, (s) => s.found && s.found.objId === objId &&
                                              s.found.state !== "flying", 30000);
  assert.equal(found.found.state, "done", JSON.stringify(found.found));
  assert.equal(found.found.alias, alias);
  await settle(page);
  const box = await page.evaluate(() => viewer.canvas.getBoundingClientRect().toJSON());
  const outside = (await windowPositions(page, cornersOf(extent))).filter((p) =>
      !p || p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom);
  assert.deepEqual(outside, [], `${label}: corners outside the window`);
  const [at] = await windowPositions(page, [{ lon: (extent[0] + extent[2]) / 2,
                                              lat: (extent[1] + extent[3]) / 2, h: extent[5] - 0.5 }]);
  const picked = await page.evaluate(({ x, y }) => {
    const r = viewer.canvas.getBoundingClientRect();
    const f = viewer.scene.pick(new Cesium.Cartesian2(x - r.left, y - r.top));
    if (!(f instanceof Cesium.Cesium3DTileFeature)) return null;
    return { id: String(f.getProperty("ID")), alias: f.tileset.nkAlias,
             color: [f.color.red, f.color.green, f.color.blue].map((v) => Math.round(v * 255)) };
  }, at);
  assert.deepEqual(picked, { id: `${geoClassId}_${objId}`, alias, color: [255, 212, 0] }, label);
  const status = await page.evaluate(() => window.nkStatus.highlight);
  assert.deepEqual(status, { alias, geoClassId, objId });
}

const classOf = (db) => sqlite(db, "SELECT OBJID FROM NK_DATACLASS WHERE TYPE = 'BUILDING'")[0].OBJID;

test("a name search lists both sources' objects; a click shows, frames and highlights one", async () => {
  const text = "号楼";
  const expected = [["city", cityDb], ["district", districtDb]].flatMap(([alias, db]) =>
      sqlite(db, `SELECT OBJID FROM C_BUILDING WHERE BLDNAME LIKE '%${text}%' ORDER BY OBJID`)
          .map((r) => `${alias}/${r.OBJID}`));
  assert.equal(expected.length, 24);
  await page.fill("#find-where", text);
  await page.click("#find button[type=submit]");
  const status = await waitStatus(page, (s) => s.find && s.find.state !== "searching", 60000);
  assert.equal(status.find.state, "shown", JSON.stringify(status.find));
  assert.deepEqual(status.find.items.map((i) => `${i.alias}/${i.objId}`).sort(), expected.sort());
  // The list shows the sources as headings, each object under its own.
  assert.deepEqual(await page.$$eval("#find-results .find-source", (h) => h.map((e) => e.textContent)),
                   ["city", "district"]);

  // The district's tallest building with a stored extent: nothing in front of its roof.
  const [target] = sqlite(districtDb, "SELECT OBJID id, BLDNAME name, EXTENTW w, EXTENTS s, " +
      "EXTENTE e, EXTENTN n, EXTENTMINH lo, EXTENTMAXH hi FROM C_BUILDING " +
      "WHERE EXTENTW IS NOT NULL ORDER BY HEIGHT DESC LIMIT 1");
  const stored = [target.w, target.s, target.e, target.n, target.lo, target.hi];
  const item = status.find.items.find((i) => i.alias === "district" && i.objId === target.id);
  assert.equal(item.name, target.name);
  item.extent.forEach((v, i) => assert.ok(Math.abs(v - stored[i]) < 1e-9, `extent[${i}] ${v} vs ${stored[i]}`));
  const before = await cameraOf(page);
  await page.click(`#find-results button[data-alias=district][data-obj-id="${target.id}"]`);
  await assertShown("district", classOf(districtDb), target.id, stored, "search");
  const moved = Math.hypot(...(await cameraOf(page)).xyz.map((v, i) => v - before.xyz[i]));
  assert.ok(moved > 100, `the camera moved only ${moved.toFixed(0)} m`);
  assert.equal((await page.evaluate(() => window.nkStatus.source)), "district");
  await shot("source_search");
});

test("the district's building layer lists the stored objects; a click on one shows it", async () => {
  const classId = classOf(districtDb);
  await page.click(`#layers .layer-objects[data-alias=district][data-geo-class-id="${classId}"]`);
  const status = await waitStatus(page, (s) => s.objList && s.objList.state !== "loading", 60000);
  assert.equal(status.objList.state, "shown", JSON.stringify(status.objList));
  const rows = sqlite(districtDb, "SELECT OBJID id, BLDNAME name, EXTENTW w, EXTENTS s, EXTENTE e, " +
                                  "EXTENTN n, EXTENTMINH lo, EXTENTMAXH hi FROM C_BUILDING ORDER BY OBJID");
  assert.deepEqual([...status.objList.ids].sort((a, b) => a - b), rows.map((r) => r.id));
  const names = await page.$$eval("#layers .object-list button", (b) => b.map((e) => e.textContent));
  assert.deepEqual(names.sort(), rows.map((r) => r.name).sort());
  // The tallest with a stored extent, flown to from the list once the camera looks elsewhere and
  // nothing is highlighted.
  const row = rows.filter((r) => r.w !== null).sort((a, b) => b.hi - a.hi)[0];
  await page.evaluate(() => {
    highlightObject(null);
    viewer.camera.setView({ destination: Cesium.Cartesian3.fromDegrees(120.1, 30.25, 1500) });
  });
  await page.click(`#layers .object-list button[data-obj-id="${row.id}"]`);
  await assertShown("district", classId, row.id, [row.w, row.s, row.e, row.n, row.lo, row.hi], "list");
  await shot("object_list");
});

test("a condition saved under a name is loaded again and finds what the shell finds", async () => {
  await page.fill("#query-class", "BUILDING");
  await page.fill("#query-where", "HEIGHT > 20");
  await page.fill("#query-name", "tall");
  await page.click("#query-save");
  let status = await waitStatus(page, (s) => s.queryConfig && s.queryConfig.state !== "saving");
  assert.equal(status.queryConfig.state, "saved", JSON.stringify(status.queryConfig));
  const file = path.join(lists, "queries", "district", "tall.json");
  const jq = spawnSync("jq", ["-c", "{n: .info.cfgName, c: .geoClassType, w: .where}", file], { encoding: "utf8" });
  assert.equal(jq.status, 0, jq.stderr);
  assert.deepEqual(JSON.parse(jq.stdout), { n: "tall", c: "BUILDING", w: "HEIGHT > 20" });

  await page.fill("#query-where", "HEIGHT > 1000");
  await page.fill("#query-class", "TREE");
  await page.click("#query-load");
  status = await waitStatus(page, (s) => s.queryConfig && s.queryConfig.state === "loaded" &&
                                         s.query && s.query.where === "HEIGHT > 20" &&
                                         ["done", "failed"].includes(s.query.state), 60000);
  assert.equal(status.query.state, "done", JSON.stringify(status.query));
  assert.equal(await page.inputValue("#query-where"), "HEIGHT > 20");
  assert.equal(await page.inputValue("#query-class"), "BUILDING");
  assert.equal(status.query.count, sqlite(districtDb, "SELECT count(*) n FROM C_BUILDING WHERE HEIGHT > 20")[0].n);
  // A name with no configuration is reported, and the fields stay.
  await page.fill("#query-name", "nosuch");
  await page.click("#query-load");
  status = await waitStatus(page, (s) => s.queryConfig && s.queryConfig.name === "nosuch" &&
                                         s.queryConfig.state !== "loading");
  assert.equal(status.queryConfig.state, "failed");
  assert.equal(await page.inputValue("#query-where"), "HEIGHT > 20");
  await shot("query_config");
  // The only answers of 400 and above: the missing configuration, and the district's list before
  // the viewer had it made.
  const expected = /\/query\/config\/district\/nosuch$|\/objlist\/district$|status of 404/;
  assert.deepEqual(problems.filter((p) => !expected.test(p)), []);
});
