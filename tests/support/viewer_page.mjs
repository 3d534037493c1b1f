// Steps of the browser tests on nkhost's viewer page, run inside the page through Playwright:
// waiting for the tiles of the current view, sampling heights, and looking down at a place; and
// the set-up they share: nkhost and headless Chromium started, a viewer page opened, both stopped.
import assert from "node:assert/strict";
import fs from "node:fs";

import { requireTool, startHost } from "./host_fixture.mjs";

const kLoadTimeoutMs = 150000;  // WebGL runs in software here

// Where the screenshots of a run are kept.
export const artifactDir = process.env.NK_ARTIFACT_DIR || process.env.NK_WORK_DIR;

// Waits in the page until every tileset has loaded what the current view needs (a few frames
// first, so that a camera just moved is seen).
export async function settle(page) {
  await page.evaluate(async (timeoutMs) => {
    const scene = viewer.scene;
    const tilesets = [];
    for (let i = 0; i < scene.primitives.length; ++i) {
      const p = scene.primitives.get(i);
      if (p instanceof Cesium.Cesium3DTileset) tilesets.push(p);
    }
    let frames = 0;
    const stop = scene.postRender.addEventListener(() => { frames++; });
    const start = performance.now();
    try {
      while (frames < 5 || !tilesets.every((t) => t.tilesLoaded)) {
        if (performance.now() - start > timeoutMs) throw new Error("tiles did not settle");
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    } finally {
      stop();
    }
  }, kLoadTimeoutMs);
}

// Heights that CesiumJS samples at {lat, lon} places, at the most detailed level of every tileset.
export function sampleHeights(page, places) {
  return page.evaluate(async (points) => {
    const cartographics = points.map((p) => Cesium.Cartographic.fromDegrees(p.lon, p.lat));
    const sampled = await viewer.scene.sampleHeightMostDetailed(cartographics);
    return sampled.map((c) => (c && Number.isFinite(c.height) ? c.height : null));
  }, places);
}

// Looks straight down from `range` metres above {lat, lon, h}; answers where that point lies in
// the window once the view has settled.
export async function lookDownAt(page, place, range) {
  await page.evaluate(({ lat, lon, h, range }) => {
    viewer.camera.setView({
      destination: Cesium.Cartesian3.fromDegrees(lon, lat, h + range),
      orientation: { heading: 0, pitch: -Cesium.Math.PI_OVER_TWO, roll: 0 },
    });
  }, { ...place, range });
  await settle(page);
  return page.evaluate(({ lat, lon, h }) => {
    const at = Cesium.SceneTransforms.worldToWindowCoordinates(
        viewer.scene, Cesium.Cartesian3.fromDegrees(lon, lat, h));
    const box = viewer.canvas.getBoundingClientRect();
    return at ? { x: Math.round(box.left + at.x), y: Math.round(box.top + at.y) } : null;
  }, place);
}

// Polls window.nkStatus until done(status) holds or the time runs out; answers the last status.
export async function waitStatus(page, done, timeoutMs = kLoadTimeoutMs) {
  let status;
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    status = await page.evaluate(() => window.nkStatus);
    if (status && done(status)) break;
    await page.waitForTimeout(250);
  }
  return status;
}

// Headless Chromium for a browser test (NK_CHROMIUM, else /usr/bin/chromium), through the
// playwright-core of scripts/npm.
export async function launchChromium() {
  const { chromium } = requireTool("playwright-core");
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: process.env.NK_CHROMIUM || "/usr/bin/chromium",
                           headless: true, args });
}

// A page of the viewer that records what went wrong (console errors, page errors, failed
// requests, answers of 400 and above) in problems and every answer in answers.
export async function openViewerPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const problems = [], answers = [];
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console: ${m.text()}`); });
  page.on("pageerror", (e) => problems.push(`page: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  page.on("response", (r) => {
    answers.push({ url: r.url(), status: r.status(), response: r });
    if (r.status() >= 400) problems.push(`${r.status()} ${r.url()}`);
  });
  await page.route("**/favicon.ico", (route) => route.fulfill({ status: 204, body: "" }));
  await page.goto(url);
  return { page, problems, answers };
}

// A viewer page (as openViewerPage) once ready(status) holds; an error shown first fails.
// Answers the page's record with that status.
export async function openReadyViewer(browser, url, ready = (s) => s.allLoaded) {
  const opened = await openViewerPage(browser, url);
  const status = await waitStatus(opened.page, (s) => ready(s) || s.errors.length > 0);
  assert.deepEqual(status.errors, []);
  return { ...opened, status };
}

// nkhost serving the install folder home (hostOptions as startHost takes them) and headless
// Chromium, with the artifact folder made; with open (a path on the host), also a ready viewer
// page there (see openReadyViewer). What started is stopped again when a later step fails.
export async function startViewer(home, { hostOptions, open, ready } = {}) {
  const host = await startHost(home, hostOptions);
  let browser;
  try {
    browser = await launchChromium();
    fs.mkdirSync(artifactDir, { recursive: true });
    const opened = open ? await openReadyViewer(browser, `${host.base}${open}`, ready) : {};
    return { host, browser, ...opened };
  } catch (e) {
    if (browser) await browser.close();
    await host.stop();
    throw e;
  }
}

// Closes Chromium and stops nkhost, which must exit cleanly; either is skipped when its start
// never came.
export async function stopViewer({ host, browser }) {
  if (browser) await browser.close();
  if (host) assert.equal(await host.stop(), 0, `nkhost did not stop cleanly: ${host.stderr()}`);
}

// The camera: {lon, lat, h} (degrees, metres), heading, pitch and roll (degrees), and its
// Earth-centred position.
export function cameraOf(page) {
  return page.evaluate(() => {
    const c = viewer.camera;
    const g = c.positionCartographic;
    return { lon: Cesium.Math.toDegrees(g.longitude), lat: Cesium.Math.toDegrees(g.latitude),
             h: g.height, heading: Cesium.Math.toDegrees(c.heading),
             pitch: Cesium.Math.toDegrees(c.pitch), roll: Cesium.Math.toDegrees(c.roll),
             xyz: [c.position.x, c.position.y, c.position.z] };
  });
}

// Where {lon, lat, h} places lie in the window (null for one behind the camera).
export function windowPositions(page, places) {
  return page.evaluate((points) => {
    const box = viewer.canvas.getBoundingClientRect();
    return points.map(({ lon, lat, h }) => {
      const at = Cesium.SceneTransforms.worldToWindowCoordinates(
          viewer.scene, Cesium.Cartesian3.fromDegrees(lon, lat, h));
      return at ? { x: box.left + at.x, y: box.top + at.y } : null;
    });
  }, places);
}
