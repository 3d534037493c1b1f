// End to end: nkhost on loopback with a generated city, crawled as a client would. The crawl
// starts at the root tileset URL of every layer, follows every child tileset and content URI of
// the documents, the block URI of every i3dm and the image URIs of every glb, and checks the data
// type and MIME type of each answer; every glb of glTF 2.0 must pass the Khronos glTF validator
// and every b3dm and i3dm must be read by 3d-tiles-tools. Every object of the database (read with
// the sqlite3 shell) must be in the batch table of some served body, and every document must say
// that its bodies are z up. A second crawl of the same URLs must be answered from the tile cache
// (the host's statistics show it) with the same bytes.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { sqlite } from "../support/city_facts.mjs";
import { get, getRaw, makeInstall, requireTool, rootUrls, startHost } from "../support/host_fixture.mjs";

const { TileFormats } = requireTool("3d-tiles-tools");
const validator = requireTool("gltf-validator");

// The variants crawled: glTF 2.0 ("n"), glTF 2.0 with Draco ("r") and glTF 1.0 ("").
const kVariants = ["n", "r", ""];
// Findings of the validator that the bodies carry by design, each with the place it may appear:
// extensions the validator does not know (the shading techniques of KHR_techniques_webgl, the
// CESIUM_RTC centre), the system's own "Norka" member (the coordinate system of the tile, which
// is no glTF extension and so is not declared), and the glTF 1.0 members kept on textures and
// materials (the technique name beside its KHR_techniques_webgl index).
// Every other warning or error fails.
const kAcceptedIssues = [
  { code: "UNSUPPORTED_EXTENSION" },
  { code: "UNDECLARED_EXTENSION", pointer: "/extensions/Norka" },
  { code: "INVALID_EXTENSION_NAME_FORMAT", name: "Norka" },
  { code: "UNEXPECTED_PROPERTY", pointer: /^\/textures\/\d+\/(format|internalFormat|target|type)$/ },
  { code: "UNEXPECTED_PROPERTY", pointer: /^\/materials\/\d+\/technique$/ },
];
// The extension name a pointer "/extensionsUsed/<i>" or "/extensionsRequired/<i>" points at.
function extensionNameAt(json, pointer) {
  const m = /^\/(extensionsUsed|extensionsRequired)\/(\d+)$/.exec(pointer || "");
  return m ? (json[m[1]] || [])[Number(m[2])] : undefined;
}
function accepted(message, json) {
  return kAcceptedIssues.some(({ code, pointer, name }) => code === message.code &&
      (name === undefined || extensionNameAt(json, message.pointer) === name) &&
      (pointer === undefined || (typeof pointer === "string" ? pointer === message.pointer
                                                            : pointer.test(message.pointer || ""))));
}

const kMimeOfType = { 0: "application/json", 1: "application/json", 2: "text/plain",
                      3: "text/plain", 4: "text/plain" };

let host, database;
before(async () => {
  const home = makeInstall("crawl", ["--buildings", "130", "--trees", "--roads", "--pois",
                                     "--compiled", "--simplified"]);
  database = path.join(home, "data", "city.nkd");
  host = await startHost(home, { cesium: false });
});
after(async () => {
  if (host) assert.equal(await host.stop(), 0, `nkhost did not stop cleanly: ${host.stderr()}`);
});

// Every object of the database with the key the batch tables give it ("<class id>_<object id>").
// An object without a tile (a point of interest) is shown through the model it refers to, so it
// takes that object's key.
function storedObjects() {
  const classes = sqlite(database, "SELECT OBJID, TYPE, TABLENAME FROM NK_DATACLASS").map((c) => ({
    ...c,
    rows: sqlite(database, `SELECT OBJID, NAME, TILE, REFMODELNAME, REFMODELCLASS FROM "${c.TABLENAME}"`),
  }));
  const keyOf = (type, name) => {
    const c = classes.find((k) => k.TYPE === type);
    const row = c && c.rows.find((r) => r.NAME === name);
    return row ? `${c.OBJID}_${row.OBJID}` : null;
  };
  const objects = [];
  for (const c of classes) {
    for (const r of c.rows) {
      const what = `${c.TYPE} ${r.OBJID} (${r.NAME})`;
      if (r.TILE !== null && r.TILE !== -1) objects.push({ what, key: `${c.OBJID}_${r.OBJID}` });
      else objects.push({ what: `${what} through ${r.REFMODELCLASS} ${r.REFMODELNAME}`,
                          key: keyOf(r.REFMODELCLASS, r.REFMODELNAME) });
    }
  }
  return objects;
}

function glbJson(glb) {
  assert.equal(glb.toString("latin1", 0, 4), "glTF", "glb magic");
  const version = glb.readUInt32LE(4);
  assert.equal(glb.readUInt32LE(8), glb.length, "glb length in its header");
  const jsonLength = glb.readUInt32LE(12);
  return { version, json: JSON.parse(glb.toString("utf8", 20, 20 + jsonLength)) };
}

async function validateGlb(url, glb, problems) {
  const { json } = glbJson(glb);
  const report = await validator.validateBytes(new Uint8Array(glb), {
    uri: url, maxIssues: 200,
    // Images are checked as URLs of the crawl, not by the validator.
    externalResourceFunction: () => Promise.reject(new Error("not loaded")),
  });
  for (const m of report.issues.messages) {
    if (m.severity > 1 || accepted(m, json) || m.code === "IO_ERROR") continue;
    problems.push(`${url}: ${m.code} ${m.message} ${m.pointer || ""}`);
  }
}

// Image URIs of a glb's JSON (a glTF 2.0 array or a glTF 1.0 dictionary).
function imageUris(json) {
  const images = json.images || {};
  return Object.values(images).map((i) => i.uri).filter((u) => u && !u.startsWith("data:"));
}

// One crawl: every URL reached, with its answer. Checks go to `problems`; the batch-table keys of
// every body go to `served`.
async function crawl(variant, problems, served) {
  const answers = new Map();
  const queue = (await rootUrls(host.base, variant)).map((url) => ({ url, type: 0 }));
  assert.ok(queue.length >= 2, "the city has layers");
  const expect = (answer, type, mime) => {
    if (answer.status !== 200) problems.push(`${answer.url}: HTTP ${answer.status} ${answer.bytes}`);
    else if (answer.type !== type) problems.push(`${answer.url}: type ${answer.type}, not ${type}`);
    else if (answer.mime !== mime) problems.push(`${answer.url}: MIME ${answer.mime}, not ${mime}`);
    return answer.status === 200;
  };
  while (queue.length > 0) {
    const { url, type } = queue.shift();
    if (answers.has(url)) continue;
    const answer = await get(url);
    answers.set(url, answer);
    const mime = type === 5 ? (url.endsWith(".png") ? "image/png" : "image/jpeg") : kMimeOfType[type];
    if (!expect(answer, type, mime)) continue;
    const follow = (uri, childType) => queue.push({ url: new URL(uri, url).href, type: childType });
    if (type === 0 || type === 1) {
      const doc = JSON.parse(answer.bytes.toString("utf8"));
      if (!doc.asset || doc.asset.gltfUpAxis !== "Z") problems.push(`${url}: no z up axis`);
      const tiles = [doc.root];
      while (tiles.length > 0) {
        const tile = tiles.pop();
        if (tile.content && tile.content.uri) {
          const uri = tile.content.uri;
          follow(uri, uri.endsWith(".json") ? 1 : uri.endsWith(".i3dm") ? 3 : 2);
        }
        for (const child of tile.children || []) tiles.push(child);
      }
    } else if (type === 2 || type === 3) {
      let tileData;
      try {
        tileData = TileFormats.readTileData(answer.bytes);
      } catch (e) {
        problems.push(`${url}: 3d-tiles-tools cannot read it: ${e.message}`);
        continue;
      }
      for (const key of (tileData.batchTable.json || {}).ID || []) served.add(key);
      if (type === 3) {
        assert.equal(tileData.header.gltfFormat, 0, `${url}: an i3dm names its glb by URI`);
        follow(tileData.payload.toString("utf8").replace(/[\0 ]+$/, ""), 4);
        continue;
      }
      const glb = TileFormats.extractGlbPayload(tileData);
      const { version, json } = glbJson(glb);
      if (variant) await validateGlb(url, glb, problems);
      else if (version !== 1) problems.push(`${url}: glb version ${version} for glTF 1.0`);
      for (const uri of imageUris(json)) follow(uri, 5);
    } else if (type === 4) {
      const { version, json } = glbJson(answer.bytes);
      if (variant) await validateGlb(url, answer.bytes, problems);
      else if (version !== 1) problems.push(`${url}: glb version ${version} for glTF 1.0`);
      for (const uri of imageUris(json)) follow(uri, 5);
    }
  }
  return answers;
}

async function stats() {
  return JSON.parse((await get(`${host.base}/stats`)).bytes.toString("utf8"));
}

for (const variant of kVariants) {
  test(`crawl of the city, variant "${variant}", then again from the cache`, async () => {
    const problems = [], served = new Set();
    const first = await crawl(variant, problems, served);
    assert.deepEqual(problems, [], problems.slice(0, 20).join("\n"));
    const objects = storedObjects();
    for (const type of ["BUILDING", "TREE", "ROAD", "ROADMODEL", "POI"])
      assert.ok(objects.some((o) => o.what.startsWith(`${type} `)), `the city has no ${type}`);
    const unseen = objects.filter((o) => !served.has(o.key)).map((o) => o.what);
    assert.deepEqual(unseen, [], `objects in no served body:\n${unseen.join("\n")}`);
    const counts = {};
    for (const a of first.values()) counts[a.type] = (counts[a.type] || 0) + 1;
    for (const type of [0, 1, 2, 3, 4, 5]) assert.ok(counts[type] > 0, `the crawl met type ${type}`);

    // The second time only the root documents are built again (they are never cached); every
    // other answer comes from the cache, byte for byte. Documents count their NUL there.
    const before = await stats();
    let rootBytes = 0, cachedBytes = 0;
    for (const [url, answer] of first) {
      const again = await get(url);
      assert.equal(again.status, 200, url);
      assert.ok(again.bytes.equals(answer.bytes), `${url}: the second answer differs`);
      const document = answer.type === 0 || answer.type === 1;
      if (answer.type === 0) rootBytes += answer.bytes.length + 1;
      else cachedBytes += answer.bytes.length + (document ? 1 : 0);
    }
    const afterStats = await stats();
    assert.equal(afterStats.builtBytes - before.builtBytes, rootBytes, "only roots were built");
    assert.equal(afterStats.cacheBytes - before.cacheBytes, cachedBytes, "the rest was cached");
  });
}

test("hostile URLs answer errors, never files or scripts", async () => {
  const cases = [
    ["/tiles/city/../../NorkaCore.json", 400],
    ["/tiles/city/blk/nkinbuilt_..", 400],
    ["/tiles/city/blk/nkinbuilt_%2e%2e%2fNorkaCore.json", 400],
    ["/tiles/city/1__2.json", 400],
    ["/tiles/city/1_1_0.json?callback=alert(1)", 200],  // writable sources have no JSONP
    ["/tiles/city/images/..", 404],
    ["/tiles/city/images/../../../NorkaCore.json", 404],
    ["/tiles/city/images/", 404],
    [`/tiles/city/${"9".repeat(5000)}.json`, 400],
    ["/tiles/city/1_1_99999999999999999999999.b3dm", 404],  // ids wrap: no such tile
  ];
  for (const [path, status] of cases) {
    const answer = await getRaw(host.base, path);
    assert.equal(answer.status, status, `${path}: ${answer.bytes}`);
    assert.ok(!answer.bytes.includes("security"), `${path} answered the registry`);
    assert.ok(!answer.bytes.includes("alert(1)("), `${path} echoed a script`);
  }
});
