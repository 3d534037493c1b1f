// The viewer page in a real browser: headless Chromium (Debian's) opens nkhost's viewer for a
// generated city, once per variant (glTF 1.0, glTF 2.0, glTF 2.0 with Draco). CesiumJS loads
// every layer's tileset, every tile it asks for loads, and the console shows no error. Then the
// picture is checked against the database: the heights CesiumJS samples at the buildings' and
// trees' positions are their stored tops, the street centres sample the ground, and the pixels
// at a street and at a tree, seen from above, are coloured (not white, not the bare globe).
// The screenshots are kept as artifacts of the run (NK_ARTIFACT_DIR).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { cityFacts } from "../support/city_facts.mjs";
import { makeInstall, requireTool } from "../support/host_fixture.mjs";
import { artifactDir as kArtifacts, lookDownAt, openViewerPage, sampleHeights, settle,
         startViewer, stopViewer, waitStatus } from "../support/viewer_page.mjs";

const sharp = requireTool("sharp");
const kVariants = [["", "gltf1"], ["n", "gltf2"], ["r", "draco"]];
const kHeightTolerance = 1;  // metres

let host, browser, facts;
before(async () => {
  const home = makeInstall("browser", ["--buildings", "16", "--trees", "--roads", "--compiled",
                                       "--simplified"]);
  facts = cityFacts(path.join(home, "data", "city.nkd"));
  ({ host, browser } = await startViewer(home));
});
after(() => stopViewer({ host, browser }));

function showTilesets(page, show) {
  return page.evaluate((on) => {
    for (let i = 0; i < viewer.scene.primitives.length; ++i) viewer.scene.primitives.get(i).show = on;
  }, show);
}

// The RGB of one pixel of a PNG (decoded by sharp).
async function pixelAt(png, { x, y }) {
  const { data, info } = await sharp(png).removeAlpha().raw().toBuffer({ resolveWithObject: true });
  assert.ok(x >= 0 && y >= 0 && x < info.width && y < info.height, `pixel ${x},${y} off the shot`);
  const i = (y * info.width + x) * info.channels;
  return [data[i], data[i + 1], data[i + 2]];
}

const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

// The pixel of `place` seen from above with the city shown and with it hidden: the content must
// be there (the two differ). Answers the pixel.
async function probe(page, name, place, shotName) {
  const at = await lookDownAt(page, place, 60);
  assert.ok(at, `${name} is not in the window`);
  const shown = await page.screenshot({ path: path.join(kArtifacts, shotName) });
  await showTilesets(page, false);
  await settle(page);
  const bare = await page.screenshot();
  await showTilesets(page, true);
  const rgb = await pixelAt(shown, at), ground = await pixelAt(bare, at);
  console.log(`${name}: pixel ${rgb} at ${at.x},${at.y}, bare globe ${ground}`);
  assert.ok(distance(rgb, ground) > 20, `${name}: ${rgb} at ${at.x},${at.y} is the bare globe ${ground}`);
  return rgb;
}

for (const [variant, label] of kVariants) {
  test(`the viewer shows the city upright, in place and coloured (variant "${variant}")`, async () => {
    // Answers of 400 and above are among the problems: none may fail.
    const { page, problems } = await openViewerPage(
        browser, `${host.base}/viewer/?source=city&variant=${variant}`);
    const status = await waitStatus(page, (s) => s.allLoaded || s.errors.length > 0);
    // Let the last frame render before the picture is taken.
    await page.waitForTimeout(1000);
    const shot = path.join(kArtifacts, `viewer_city_${label}.png`);
    await page.screenshot({ path: shot });
    console.log(`screenshot: ${shot}`);

    assert.ok(status, "the viewer page ran");
    assert.equal(status.variant, variant);
    assert.deepEqual(status.errors, [], status.errors.join("\n"));
    assert.ok(status.allLoaded, `not every tile loaded in time: ${JSON.stringify(status)}`);
    assert.ok(status.layers >= 4 && status.tilesets === status.layers, JSON.stringify(status));
    assert.ok(status.loaded > 0, "tiles were loaded");
    assert.equal(status.failed, 0, JSON.stringify(status));

    // Where the content stands: every building's roof, every tree group's first tree top, and
    // every street centre (between the blocks, on the ground) as CesiumJS samples them.
    const { buildings, roads, trees } = facts;
    assert.ok(buildings.length >= 5 && roads.length > 0 && trees.length > 0);
    const places = [
      ...buildings.map((b) => ({ what: `building ${b.id}`, ...b, expect: b.top })),
      ...trees.map((t) => ({ what: `tree group ${t.id}`, ...t, expect: t.top })),
      ...roads.map((r) => ({ what: `street of road ${r.id}`, ...r, expect: r.h })),
    ];
    const heights = await sampleHeights(page, places);
    const wrong = places
        .map((p, i) => ({ ...p, sampled: heights[i] }))
        .filter((p) => p.sampled === null || Math.abs(p.sampled - p.expect) > kHeightTolerance)
        .map((p) => `${p.what} at ${p.lat.toFixed(6)},${p.lon.toFixed(6)}: sampled ` +
                    `${p.sampled === null ? "nothing" : p.sampled.toFixed(2)}, stored ` +
                    `${p.expect.toFixed(2)}`);
    assert.deepEqual(wrong, [], `the tallest is building ${buildings[0].id}:\n${wrong.join("\n")}`);

    // Colours: a street and a tree crown seen from above. A material whose colour the client
    // cannot read comes out white, which the light here shades to about (135, 150, 165); the
    // street's dark grey lies far from that, the crown is plainly green.
    const road = roads[0], tree = trees[0];
    const street = await probe(page, `street of road ${road.id}`,
                               { lat: road.lat, lon: road.lon, h: road.h },
                               `viewer_city_${label}_road.png`);
    assert.ok(distance(street, [255, 255, 255]) > 300, `the street ${street} is white`);
    const crown = await probe(page, `tree group ${tree.id}`,
                              { lat: tree.lat, lon: tree.lon, h: tree.top },
                              `viewer_city_${label}_tree.png`);
    assert.ok(crown[1] > crown[0] + 20 && crown[1] > crown[2] + 20,
              `the tree crown ${crown} is not green`);

    assert.deepEqual(problems, []);
    await page.close();
  });
}
