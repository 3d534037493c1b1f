// A city whose textures were compressed to KTX2 (nkCompressDBTexutreA with the real encoder,
// called through the C interface from Python's ctypes) in headless Chromium through nkhost: its
// glTF 2.0 tiles name their images through KHR_texture_basisu, CesiumJS loads them and the KTX2
// images (read by npm ktx-parse) without an error, and a textured wall is drawn with its
// texture: the picture there is not the globe and not one flat colour. Screenshots are kept as
// artifacts (NK_ARTIFACT_DIR).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { cityFacts, sqlite } from "../support/city_facts.mjs";
import { binDir, demoDepotEntry, makeInstall, requireTool } from "../support/host_fixture.mjs";
import { artifactDir as kArtifacts, openReadyViewer, settle, startViewer, stopViewer,
         windowPositions } from "../support/viewer_page.mjs";

const ktxParse = requireTool("ktx-parse");

let home, db, host, browser;
before(async () => {
  // The city lies in the depot, where the compression finds it by "<depot>\<folder>\<file>".
  const registry = {
    format: "NorkaCore-registry", version: 1, cachePath: "cache/",
    diagnostics: { debugLog: "file", trace: false },
    depots: [demoDepotEntry()],
    dataSources: [{ name: "city", path: "depot/town/city.nkd", access: { anonymous: "read" } }],
  };
  home = makeInstall("ktx2", ["--buildings", "12", "--trees", "--roads", "--textures", "2"],
                     { registry });
  db = path.join(home, "depot", "town", "city.nkd");
  fs.mkdirSync(path.dirname(db));
  fs.renameSync(path.join(home, "data", "city.nkd"), db);
  for (const tool of ["Convert2KTX.sh", "basisu"])
    fs.copyFileSync(path.join(binDir, tool), path.join(home, tool));
  fs.chmodSync(path.join(home, "Convert2KTX.sh"), 0o755);
  fs.chmodSync(path.join(home, "basisu"), 0o755);

  const compress = spawnSync("python3", ["-c", `
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.nkCompressDBTexutreA.restype = ctypes.c_void_p
lib.nkCompressDBTexutreA.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
lib.nkFreeMem.argtypes = [ctypes.c_void_p]
answer = lib.nkCompressDBTexutreA(b"demo\\\\town\\\\city.nkd", b"ktx")
print(ctypes.string_at(answer).decode("utf-8"))
lib.nkFreeMem(answer)
`, path.join(home, "libNorkaTileset.so")], { encoding: "utf8", env: { ...process.env, NORKA_HOME: home } });
  assert.equal(compress.status, 0, compress.stderr);
  assert.equal(compress.stdout.trim(), '{"Error":{"ErrorCode":0}}', compress.stderr);

  ({ host, browser } = await startViewer(home));
});
after(() => stopViewer({ host, browser }));

test("tiles with KTX2 textures load and draw their textures", async () => {
  const stored = sqlite(db, "SELECT count(*) AS n, count(KTXIMAGE) AS ktx FROM NK_TEXTURE")[0];
  assert.ok(stored.ktx > 0 && stored.ktx === stored.n, JSON.stringify(stored));

  const { page, problems, answers } = await openReadyViewer(browser, `${host.base}/viewer/?source=city`);

  // The tallest building's south wall, seen from the south at half its height.
  const b = cityFacts(db).buildings[0];
  const mid = { lon: b.lon, lat: b.lat, h: (b.base + b.top) / 2 };
  await page.evaluate(({ lon, lat, h, range }) => viewer.camera.setView({
    destination: Cesium.Cartesian3.fromDegrees(lon, lat - range / 111320, h + range * 0.2),
    orientation: { heading: 0, pitch: Cesium.Math.toRadians(-11), roll: 0 },
  }), { ...mid, range: Math.max(3 * (b.top - b.base), 60) });
  await settle(page);
  const status = await page.evaluate(() => window.nkStatus);
  const shot = path.join(kArtifacts, "viewer_ktx2_city.png");
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  assert.equal(status.failed, 0, JSON.stringify(status.errors));
  assert.deepEqual(problems, []);

  // The tiles that were drawn name KTX2 images through KHR_texture_basisu, and those images
  // came as KTX2 that ktx-parse reads.
  const bodies = await Promise.all(answers.filter((a) => /\.b3dm(\?|$)/.test(a.url))
                                          .map(async (a) => (await a.response.body()).toString("latin1")));
  assert.ok(bodies.some((body) => body.includes('"KHR_texture_basisu"')), "no tile names a KTX2 image");
  const images = answers.filter((a) => /\.ktx2(\?|$)/.test(a.url));
  assert.ok(images.length > 0, "no KTX2 image was asked for");
  for (const image of images) {
    assert.equal(image.status, 200, image.url);
    const ktx = ktxParse.read(new Uint8Array(await image.response.body()));
    assert.ok(ktx.levels.length > 0 && ktx.pixelWidth > 0, image.url);
  }

  // The wall around the building's middle: neither the globe's colour nor one flat colour.
  const [at] = await windowPositions(page, [mid]);
  assert.ok(at, "the building is behind the camera");
  const colours = await page.evaluate(({ x, y }) => {
    const canvas = viewer.canvas;
    const box = canvas.getBoundingClientRect();
    const scale = canvas.width / box.width;
    const copy = document.createElement("canvas");
    copy.width = 24;
    copy.height = 24;
    const context = copy.getContext("2d");
    context.drawImage(canvas, (x - box.left) * scale - 12, (y - box.top) * scale - 12, 24, 24,
                      0, 0, 24, 24);
    const data = context.getImageData(0, 0, 24, 24).data;
    const seen = new Set();
    let globe = 0;
    for (let i = 0; i < data.length; i += 4) {
      seen.add((data[i] >> 3) << 10 | (data[i + 1] >> 3) << 5 | data[i + 2] >> 3);
      if (Math.abs(data[i] - 0x56) + Math.abs(data[i + 1] - 0x63) + Math.abs(data[i + 2] - 0x4f) < 12) ++globe;
    }
    return { distinct: seen.size, globe, pixels: data.length / 4 };
  }, at);
  assert.ok(colours.globe < colours.pixels / 10, `the globe shows at the wall: ${JSON.stringify(colours)}`);
  assert.ok(colours.distinct >= 4, `the wall is one flat colour: ${JSON.stringify(colours)}`);
  await page.close();
});
