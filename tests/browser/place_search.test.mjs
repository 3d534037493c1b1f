// The viewer's place search in headless Chromium through nkhost, over the demo depot's places:
// a building's name typed into the box is found in the places database (the sqlite3 shell reads
// the same rows), and a street's name, which the database does not hold, in the local JSON file.
// A click on the answer flies the camera until it looks at the place's stored coordinates, and
// what lies there in the picture is that place: the object picked at the window centre is the
// building of that name, at its roof, and the street surface lies under the window centre. The
// places themselves are checked against the city: each stands where its model does (GeographicLib
// turns the stored model centres into latitude and longitude). Screenshots are kept as artifacts
// (NK_ARTIFACT_DIR).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { cityFacts, sqlite } from "../support/city_facts.mjs";
import { demoPlaces } from "../support/demo_places.mjs";
import { makeInstall } from "../support/host_fixture.mjs";
import { artifactDir as kArtifacts, openReadyViewer, settle, startViewer, stopViewer, waitStatus }
  from "../support/viewer_page.mjs";

const kMetresPerDegree = 111320;  // of latitude; longitude scaled by cos(latitude)
const kPlaceTolerance = 0.5;      // metres between a place and its model's centre
const kAimTolerance = 0.5;        // metres between the place and the camera's line of sight
const kPickTolerance = 1.5;       // metres between the place and the picked surface

let home, city, host, browser, facts, places;
before(async () => {
  home = makeInstall("browser", ["--buildings", "16", "--trees", "--roads", "--compiled",
                                 "--simplified"]);
  city = path.join(home, "data", "city.nkd");
  facts = cityFacts(city);
  places = demoPlaces(path.join(home, "depot", "query"));
  ({ host, browser } = await startViewer(home));
});
after(() => stopViewer({ host, browser }));

// Metres between two {lat, lon} points a few hundred metres apart.
function groundDistance(a, b) {
  const north = (a.lat - b.lat) * kMetresPerDegree;
  const east = (a.lon - b.lon) * kMetresPerDegree * Math.cos((a.lat * Math.PI) / 180);
  return Math.hypot(north, east);
}

async function openViewer() {
  const { page, problems } = await openReadyViewer(browser, `${host.base}/viewer/?depot=demo`,
                                                   (s) => s.projects.length > 0 && s.allLoaded);
  assert.ok(await page.isVisible("#search"));
  return { page, problems };
}

// Types text into the search box as a user does and waits for the answers.
async function search(page, text) {
  await page.fill("#search-text", "");
  await page.type("#search-text", text);
  await page.press("#search-text", "Enter");
  const status = await waitStatus(page, (s) => s.search && s.search.text === text &&
                                              s.search.state !== "searching", 20000);
  assert.equal(status.search.state, "shown", JSON.stringify(status.search));
  return page.$$eval("#search-results button", (bs) => bs.map((b) => b.textContent));
}

// Clicks the answer named `name`, waits for the flight and the tiles, and measures in the page:
// how far the place lies from the camera's line of sight and from the camera, where it lies in
// the window, and what is picked at the window centre.
async function flyTo(page, name, place) {
  await page.click(`#search-results button:text-is("${name}")`);
  const status = await waitStatus(page, (s) => s.flight && s.flight.name === name &&
                                              s.flight.state !== "flying", 20000);
  assert.equal(status.flight.state, "arrived", JSON.stringify(status.flight));
  await settle(page);
  return page.evaluate(({ lon, lat, z }) => {
    const C = Cesium.Cartesian3;
    const target = C.fromDegrees(lon, lat, z);
    const camera = viewer.camera;
    const toTarget = C.subtract(target, camera.positionWC, new C());
    const along = C.dot(toTarget, camera.directionWC);
    const offLine = C.magnitude(C.subtract(toTarget, C.multiplyByScalar(camera.directionWC, along,
                                                                         new C()), new C()));
    const canvas = viewer.scene.canvas;
    const centre = new Cesium.Cartesian2(canvas.clientWidth / 2, canvas.clientHeight / 2);
    const at = Cesium.SceneTransforms.worldToWindowCoordinates(viewer.scene, target);
    const picked = viewer.scene.pick(centre);
    const surface = viewer.scene.pickPosition(centre);
    return {
      offLine, along, range: C.distance(camera.positionWC, target),
      window: at ? { dx: at.x - centre.x, dy: at.y - centre.y } : null,
      pickedId: picked instanceof Cesium.Cesium3DTileFeature ? String(picked.getProperty("ID")) : "",
      pickedOff: surface ? C.distance(surface, target) : null,
    };
  }, place);
}

function assertAimedAt(seen, name) {
  console.log(`${name}: ${JSON.stringify(seen)}`);
  assert.ok(seen.along > 0, `${name} is behind the camera`);
  assert.ok(seen.offLine < kAimTolerance, `${name} is ${seen.offLine} m off the line of sight`);
  assert.ok(seen.range > 20 && seen.range < 2000, `${name} is ${seen.range} m away`);
  assert.ok(seen.window && Math.abs(seen.window.dx) < 2 && Math.abs(seen.window.dy) < 2,
            `${name} is not at the window centre: ${JSON.stringify(seen.window)}`);
  assert.ok(seen.pickedOff !== null && seen.pickedOff < kPickTolerance,
            `the surface at the window centre is ${seen.pickedOff} m from ${name}`);
}

test("a building's name flies the camera to its roof", async () => {
  // The tallest building: nothing stands between its roof and a camera above it.
  const building = facts.buildings[0];
  const [{ BLDNAME: name }] = sqlite(city, `SELECT BLDNAME FROM C_BUILDING WHERE OBJID = ${building.id}`);
  const [{ OBJID: classId }] = sqlite(city, "SELECT OBJID FROM NK_DATACLASS WHERE TYPE = 'BUILDING'");
  // A building's place is named with its address after the name.
  const rows = places.rows.filter((r) => r.name.startsWith(`${name}（`));
  assert.equal(rows.length, 1, `${name} in the places database`);
  const place = rows[0];
  // The place is the building: at its model's centre, as high as its roof.
  assert.ok(groundDistance(place, building) < kPlaceTolerance,
            `${name} is ${groundDistance(place, building)} m from its building`);
  assert.ok(Math.abs(place.z - building.top) < kPlaceTolerance, `${place.z} vs ${building.top}`);

  const { page, problems } = await openViewer();
  const answers = await search(page, name);
  assert.deepEqual(answers, places.rows.filter((r) => r.name.includes(name)).map((r) => r.name));
  const seen = await flyTo(page, place.name, place);
  const shot = path.join(kArtifacts, "viewer_place_search_building.png");
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  assertAimedAt(seen, place.name);
  assert.equal(seen.pickedId, `${classId}_${building.id}`, `the window centre shows ${name}`);
  assert.equal(await page.getAttribute(`#search-results button:text-is("${place.name}")`,
                                       "aria-current"), "true");
  assert.deepEqual(problems, []);
  await page.close();
});

test("a street's name, not in the database, is found in the JSON file and flown to", async () => {
  // The east-west street through the middle: its centre is a crossing, open to the south.
  const street = places.streets.find((s) => s.name === "纬二路");
  assert.ok(street, JSON.stringify(places.streets));
  assert.ok(!places.rows.some((r) => r.name.includes(street.name)));
  const road = facts.roads.find((r) => groundDistance(r, street) < kPlaceTolerance);
  assert.ok(road, `${street.name} is at no road's centre`);
  assert.ok(Math.abs(street.z - road.h) < kPlaceTolerance);

  const { page, problems } = await openViewer();
  assert.deepEqual(await search(page, "没有这个地方"), []);
  assert.equal(await page.textContent("#search-message"), "No place named “没有这个地方”");
  const answers = await search(page, street.name);
  assert.deepEqual(answers, places.streets.filter((s) => s.name.includes(street.name))
                                          .map((s) => s.name));
  const seen = await flyTo(page, street.name, street);
  const shot = path.join(kArtifacts, "viewer_place_search_street.png");
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  assertAimedAt(seen, street.name);
  assert.match(seen.pickedId, /^\d+_\d+$/, "a road is at the window centre");
  assert.deepEqual(problems, []);
  await page.close();
});
