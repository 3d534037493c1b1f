// A project's scene in headless Chromium through nkhost: opening the demo depot's city centre
// shows its dynamic annotations as labels, and a click on its roam path flies the clip. The
// label's text and position are those of the stored "annotation.json" (read with jq), and the
// label is drawn there (the picture around its window position changes when labels are hidden);
// the flight ends at the last camera point of the stored "clips.json" with its heading and
// pitch. Screenshots are kept as artifacts (NK_ARTIFACT_DIR).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";

import { makeInstall } from "../support/host_fixture.mjs";
import { artifactDir as kArtifacts, cameraOf, settle, startViewer, stopViewer, waitStatus,
         windowPositions } from "../support/viewer_page.mjs";


let home, host, browser, page, problems;
before(async () => {
  home = makeInstall("scene", ["--buildings", "16", "--trees", "--roads"]);
  ({ host, browser, page, problems } = await startViewer(home, {
    open: "/viewer/?depot=demo&prj=city-centre",
    ready: (s) => s.sceneLoaded === "city-centre" && s.allLoaded,
  }));
});
after(() => stopViewer({ host, browser }));

function jq(filter, file) {
  const run = spawnSync("jq", ["-c", filter, file], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

// The pixels of a window region as a PNG buffer.
const region = (at) => page.screenshot({ clip: { x: at.x - 90, y: at.y - 40, width: 180, height: 44 } });

test("the stored annotation shows as a label at its position", async () => {
  const file = path.join(home, "depot", "city-centre", "annotations", "annotation.json");
  const stored = jq('.annotations[] | select(.id == 2)', file);
  const [lon, lat, h] = stored.position.split(",").map(Number);
  const status = await page.evaluate(() => window.nkStatus);
  assert.equal(status.labels.length, jq(".annotations | length", file));
  assert.deepEqual(status.labels.find((l) => l.id === 2), { id: 2, text: stored.content, lon, lat, h });

  // Seen from above at an angle, the label stands over its point.
  await page.evaluate(({ lon, lat, h }) => viewer.camera.setView({
    destination: Cesium.Cartesian3.fromDegrees(lon, lat - 0.002, h + 250),
    orientation: { heading: 0, pitch: Cesium.Math.toRadians(-45), roll: 0 },
  }), { lon, lat, h });
  await settle(page);
  const [at] = await windowPositions(page, [{ lon, lat, h }]);
  assert.ok(at && at.x > 100 && at.x < 1180 && at.y > 60 && at.y < 760, JSON.stringify(at));
  const shot = path.join(kArtifacts, "viewer_project_labels.png");
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  const shown = await region(at);
  await page.evaluate(() => { viewer.entities.show = false; viewer.scene.requestRender(); });
  await settle(page);
  const hidden = await region(at);
  await page.evaluate(() => { viewer.entities.show = true; viewer.scene.requestRender(); });
  assert.ok(!shown.equals(hidden), "nothing is drawn at the label's position");
  assert.deepEqual(problems, []);
});

test("the roam path flies to the stored clip's last camera point", async () => {
  const file = path.join(home, "depot", "city-centre", "pathclip", "clips.json");
  const last = jq("[.pathclips[] | select(.id == 1) | .clipItems[].cameraPoints[]] | last", file);
  const points = jq("[.pathclips[] | select(.id == 1) | .clipItems[].cameraPoints[]] | length", file);
  assert.equal(await page.textContent("#roam-list button[data-clip-id='1']"),
               jq(".pathclips[] | select(.id == 1) | .name", file));
  const start = await cameraOf(page);
  await page.click("#roam-list button[data-clip-id='1']");
  const status = await waitStatus(page, (s) => s.roam && s.roam.state !== "flying", 60000);
  assert.deepEqual(status.roam, { state: "done", clipId: 1, points, message: "" });
  const camera = await cameraOf(page);
  const shot = path.join(kArtifacts, "viewer_project_roam.png");
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  assert.ok(Math.abs(camera.lon - last.x) < 1e-7, `longitude ${camera.lon}, stored ${last.x}`);
  assert.ok(Math.abs(camera.lat - last.y) < 1e-7, `latitude ${camera.lat}, stored ${last.y}`);
  assert.ok(Math.abs(camera.h - last.z) < 0.05, `height ${camera.h}, stored ${last.z}`);
  assert.ok(Math.abs(camera.pitch - last.pitch) < 0.5, `pitch ${camera.pitch}, stored ${last.pitch}`);
  assert.ok(Math.hypot(...camera.xyz.map((v, i) => v - start.xyz[i])) > 50, "the camera did not move");
  assert.deepEqual(problems, []);
});

test("the street network's road axis is flown to its last point, looking along the road", async () => {
  const file = path.join(home, "depot", "street-network", "axis", "main-street.czml");
  const numbers = jq('.[] | select(.id == "axis") | .polyline.positions.cartographicDegrees', file);
  const [lon0, lat0] = numbers.slice(-6, -3);
  const [lon, lat, h] = numbers.slice(-3);
  // The way the road goes at its end: the azimuth of the last stretch, from GeographicLib.
  const geod = spawnSync("GeodSolve", ["-i"], { input: `${lat0} ${lon0} ${lat} ${lon}\n`, encoding: "utf8" });
  assert.equal(geod.status, 0, geod.stderr);
  const azimuth = Number(geod.stdout.trim().split(/\s+/)[1]);

  await page.click("#project-list button[data-prj-code='street-network']");
  await waitStatus(page, (s) => s.sceneLoaded === "street-network" && s.allLoaded);
  await page.click("#roam-list button[data-roam-line='main-street']");
  const status = await waitStatus(page, (s) => s.roam && s.roam.state !== "flying", 90000);
  assert.deepEqual(status.roam, { state: "done", line: "main-street", points: numbers.length / 3,
                                  message: "" });
  const camera = await cameraOf(page);
  const shot = path.join(kArtifacts, "viewer_project_road_axis.png");
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  assert.ok(Math.abs(camera.lon - lon) < 1e-7 && Math.abs(camera.lat - lat) < 1e-7,
            `camera at ${camera.lon},${camera.lat}, stored ${lon},${lat}`);
  assert.ok(Math.abs(camera.h - h) < 0.05, `height ${camera.h}, stored ${h}`);
  const turn = ((camera.heading - azimuth) % 360 + 540) % 360 - 180;
  assert.ok(Math.abs(turn) < 0.5, `heading ${camera.heading}, road ${azimuth}`);
  assert.deepEqual(problems, []);
});
