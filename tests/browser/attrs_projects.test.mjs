// The viewer page's attribute panel and project list in headless Chromium through nkhost. A click
// on a building, at the window position of its roof centre (projected from the position its
// stored model gives), shows that building's attributes: the name, floors and usage in the panel
// are its row as the sqlite3 shell reads it. The demo depot's project list shows every project
// file's name (read with jq); opening the street network loads its Draco tilesets, and the
// heights CesiumJS samples at the street centres are the stored ones. Screenshots are kept as
// artifacts (NK_ARTIFACT_DIR).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { cityFacts, sqlite } from "../support/city_facts.mjs";
import { makeInstall } from "../support/host_fixture.mjs";
import { artifactDir as kArtifacts, lookDownAt, openReadyViewer, sampleHeights, startViewer,
         stopViewer, waitStatus } from "../support/viewer_page.mjs";

const kHeightTolerance = 1;  // metres

let home, db, host, browser, facts;
before(async () => {
  home = makeInstall("browser", ["--buildings", "16", "--trees", "--roads", "--compiled",
                                 "--simplified"]);
  db = path.join(home, "data", "city.nkd");
  facts = cityFacts(db);
  ({ host, browser } = await startViewer(home));
});
after(() => stopViewer({ host, browser }));

const loaded = (s) => s.allLoaded || s.errors.length > 0;

test("a click on a building shows its stored name, floors and usage", async () => {
  const { page, problems, status } = await openReadyViewer(browser, `${host.base}/viewer/?source=city`);
  assert.ok(status.allLoaded, JSON.stringify(status));
  const [{ OBJID: classId }] = sqlite(db, "SELECT OBJID FROM NK_DATACLASS WHERE TYPE = 'BUILDING'");

  // The tallest and the lowest building, each clicked at its roof centre seen from above.
  const { buildings } = facts;
  for (const [label, b] of [["tallest", buildings[0]], ["lowest", buildings.at(-1)]]) {
    const at = await lookDownAt(page, { lat: b.lat, lon: b.lon, h: b.top }, 120);
    assert.ok(at, `building ${b.id} is not in the window`);
    await page.mouse.click(at.x, at.y);
    const shown = await waitStatus(page, (s) => s.attrs && s.attrs.objId === b.id &&
                                               s.attrs.state !== "loading", 20000);
    const shot = path.join(kArtifacts, `viewer_city_attrs_${label}.png`);
    await page.screenshot({ path: shot });
    console.log(`screenshot: ${shot}`);
    assert.deepEqual(shown.attrs, { state: "shown", source: "city", geoClass: classId, objId: b.id },
                     `clicked ${at.x},${at.y} for building ${b.id}`);

    const [row] = sqlite(db, `SELECT BLDNAME, FLOORS, USAGE FROM C_BUILDING WHERE OBJID = ${b.id}`);
    const cellOf = (field) => page.textContent(`#attrs tr[data-field="${field}"] td`);
    assert.equal(await cellOf("BLDNAME"), row.BLDNAME);
    assert.equal(await cellOf("FLOORS"), String(row.FLOORS));
    assert.equal(await cellOf("USAGE"), row.USAGE);
    assert.equal(await page.textContent(`#attrs tr[data-field="BLDNAME"] th`), "名称");
    assert.ok(await page.isVisible("#attrs"));
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test("the depot's projects are listed and the street network opens in place", async () => {
  const opened = await openReadyViewer(browser, `${host.base}/viewer/?depot=demo`,
                                       (s) => s.projects.length > 0 && s.allLoaded);
  const { page, problems, answers } = opened;
  let status = opened.status;

  const depot = path.join(home, "depot");
  const names = fs.readdirSync(depot).filter((f) => f.endsWith(".json")).map((f) => {
    const jq = spawnSync("jq", ["-r", ".name", path.join(depot, f)], { encoding: "utf8" });
    assert.equal(jq.status, 0, jq.stderr);
    return jq.stdout.trim();
  });
  assert.equal(names.length, 2);
  const buttons = await page.$$eval("#project-list button", (bs) => bs.map((b) => b.textContent));
  assert.deepEqual([...buttons].sort(), [...names].sort());
  assert.deepEqual([...status.projects].sort(), [...names].sort());

  await page.click("#project-list button[data-prj-code='street-network']");
  status = await waitStatus(page, (s) => s.project === "street-network" && s.tilesets === 2 &&
                                         loaded(s));
  await page.waitForTimeout(1000);
  const shot = path.join(kArtifacts, "viewer_project_street_network.png");
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  assert.deepEqual(status.errors, []);
  assert.ok(status.allLoaded, JSON.stringify(status));
  assert.equal(status.failed, 0);
  assert.equal(await page.getAttribute("#project-list button[data-prj-code='street-network']",
                                       "aria-current"), "true");
  // The project asks for Draco: its documents are the "r" variant.
  const roots = answers.filter((a) => /\/tiles\/city\/2_[34]_0_verr\.json$/.test(a.url));
  assert.equal(new Set(roots.map((a) => a.url)).size, 2, JSON.stringify(answers.map((a) => a.url)));

  // Only the roads are shown: the street centres sample the stored street surface.
  const heights = await sampleHeights(page, facts.roads);
  const wrong = facts.roads.map((r, i) => ({ ...r, sampled: heights[i] }))
      .filter((r) => r.sampled === null || Math.abs(r.sampled - r.h) > kHeightTolerance)
      .map((r) => `road ${r.id}: sampled ${r.sampled}, stored ${r.h.toFixed(2)}`);
  assert.deepEqual(wrong, []);
  assert.deepEqual(problems, []);
  await page.close();
});
