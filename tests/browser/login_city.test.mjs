// The viewer with the host's security check on, in headless Chromium: the city is not readable
// anonymously, so the page shows its login form; a wrong token is refused on the form, the right
// one logs in (an HttpOnly cookie the page's script cannot read) and then every tile loads.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { makeInstall, securedRegistry } from "../support/host_fixture.mjs";
import { startViewer, stopViewer, waitStatus } from "../support/viewer_page.mjs";

const kLoadTimeoutMs = 240000;  // WebGL runs in software here
const kToken = "viewer-token-5a17c2";

let host, browser;
before(async () => {
  const registry = securedRegistry({
    access: { anonymous: "none", users: { viewer: "read" } },
    users: [{ user: "viewer", token: kToken }],
  });
  const home = makeInstall("login", ["--buildings", "9", "--compiled"], { registry });
  ({ host, browser } = await startViewer(home));
});
after(() => stopViewer({ host, browser }));

test("the viewer logs in through its form and then loads every tile", async () => {
  const page = await browser.newPage({ viewport: { width: 1024, height: 700 } });
  const problems = [];
  const answers = [];
  page.on("pageerror", (e) => problems.push(`page: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  page.on("response", (r) => answers.push([r.status(), new URL(r.url()).pathname]));
  await page.route("**/favicon.ico", (route) => route.fulfill({ status: 204, body: "" }));

  await page.goto(`${host.base}/viewer/?source=city`);
  await page.waitForSelector("#login:not([hidden])", { timeout: 60000 });
  assert.equal((await page.evaluate(() => window.nkStatus)).needsLogin, true);
  assert.deepEqual(answers.filter(([, p]) => p.startsWith("/tiles/")), [], "no tile before login");

  await page.fill("#token", "not-the-token-000");
  await page.click("#login button");
  await page.waitForFunction(() => /failed/i.test(document.getElementById("login-message").textContent));
  assert.equal(await page.isVisible("#login"), true);

  await page.fill("#token", kToken);
  await page.click("#login button");
  const status = await waitStatus(page, (s) => s.allLoaded || s.errors.length > 0,
                                 kLoadTimeoutMs);
  assert.deepEqual(status.errors, [], status.errors.join("\n"));
  assert.ok(status.allLoaded, `not every tile loaded in time: ${JSON.stringify(status)}`);
  assert.equal(status.needsLogin, false);
  assert.ok(status.layers >= 1 && status.tilesets === status.layers, JSON.stringify(status));
  assert.ok(status.loaded > 0, "tiles were loaded");
  assert.equal(status.failed, 0, JSON.stringify(status));
  assert.equal(await page.isVisible("#login"), false);

  // The JWT is the host's cookie, out of the script's reach.
  assert.doesNotMatch(await page.evaluate(() => document.cookie), /access_token/);
  const cookies = await page.context().cookies(host.base);
  const jwt = cookies.find((c) => c.name === "access_token");
  assert.ok(jwt && jwt.httpOnly && jwt.sameSite === "Strict", JSON.stringify(cookies));

  // Refused only before the login (the layer list and the wrong token); bodies came after.
  const refused = answers.filter(([s]) => s >= 400).map(([s, p]) => `${s} ${p}`);
  assert.deepEqual(refused, ["401 /layers/city", "401 /login"]);
  assert.ok(answers.some(([s, p]) => s === 200 && p.endsWith(".b3dm")), "bodies were served");
  assert.deepEqual(problems, []);
});
