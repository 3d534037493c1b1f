// The viewer page in a real browser: headless Chromium (Debian's) opens nkhost's viewer for a
// generated city; CesiumJS loads every layer's tileset, every tile it asks for loads, and the
// console shows no error. The screenshot is kept as an artifact of the run (NK_ARTIFACT_DIR).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { makeInstall, requireTool, startHost } from "../support/host_fixture.mjs";

const { chromium } = requireTool("playwright-core");
const kChromium = process.env.NK_CHROMIUM || "/usr/bin/chromium";
const kArtifacts = process.env.NK_ARTIFACT_DIR || process.env.NK_WORK_DIR;
const kLoadTimeoutMs = 240000;  // WebGL runs in software here

let host, browser;
before(async () => {
  const home = makeInstall("browser", ["--buildings", "16", "--trees", "--compiled",
                                       "--simplified"]);
  host = await startHost(home);
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: kChromium, headless: true, args });
});
after(async () => {
  if (browser) await browser.close();
  if (host) assert.equal(await host.stop(), 0, `nkhost did not stop cleanly: ${host.stderr()}`);
});

test("the viewer shows the city with every tile loaded and no console error", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console: ${m.text()}`); });
  page.on("pageerror", (e) => problems.push(`page: ${e.message}`));
  const failedAnswers = [];
  page.on("response", (r) => {
    // The browser asks for a favicon the host does not have; nothing else may fail.
    if (r.status() >= 400 && !r.url().endsWith("/favicon.ico")) failedAnswers.push(`${r.status()} ${r.url()}`);
  });
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  await page.route("**/favicon.ico", (route) => route.fulfill({ status: 204, body: "" }));

  await page.goto(`${host.base}/viewer/?source=city`);
  let status;
  const start = Date.now();
  while (Date.now() - start < kLoadTimeoutMs) {
    status = await page.evaluate(() => window.nkStatus);
    if (status && (status.allLoaded || status.errors.length > 0)) break;
    await page.waitForTimeout(500);
  }
  // Let the last frame render before the picture is taken.
  await page.waitForTimeout(1000);
  fs.mkdirSync(kArtifacts, { recursive: true });
  const shot = path.join(kArtifacts, "viewer_city.png");
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);

  assert.ok(status, "the viewer page ran");
  assert.deepEqual(status.errors, [], status.errors.join("\n"));
  assert.ok(status.allLoaded, `not every tile loaded in time: ${JSON.stringify(status)}`);
  assert.ok(status.layers >= 2 && status.tilesets === status.layers, JSON.stringify(status));
  assert.ok(status.loaded > 0, "tiles were loaded");
  assert.equal(status.failed, 0, JSON.stringify(status));
  assert.deepEqual(failedAnswers, []);
  assert.deepEqual(problems, []);
});
