// Reads trees of tileset documents with 3d-tiles-tools as a 3D Tiles 1.0 client would: each
// document given on the command line is traversed with its external tilesets, every content URI
// is resolved against the document that holds it, and the structure of every tile is checked.
// Prints one JSON report: counts, the resolved body paths (relative to each top folder) and the
// problems found.
//   node check_tileset_tree.js <npm folder> <tileset.json>...
"use strict";
const fs = require("fs");
const path = require("path");

const [npmDir, ...tops] = process.argv.slice(2);
// Resolved as the npm folder's own code would (the package names its entry in "exports").
const { createRequire } = require("module");
const { TilesetTraverser, FileResourceResolver } = createRequire(
  path.resolve(npmDir, "package.json"))("3d-tiles-tools");

const kVolumeLengths = { box: 12, region: 6, sphere: 4 };

function volumeProblem(bv) {
  if (!bv || typeof bv !== "object") return "no boundingVolume";
  const kinds = Object.keys(bv).filter((k) => k in kVolumeLengths);
  if (kinds.length !== 1) return "boundingVolume kinds " + JSON.stringify(Object.keys(bv));
  const values = bv[kinds[0]];
  if (!Array.isArray(values) || values.length !== kVolumeLengths[kinds[0]])
    return kinds[0] + " of " + (Array.isArray(values) ? values.length : typeof values) + " values";
  if (!values.every((v) => typeof v === "number" && Number.isFinite(v)))
    return kinds[0] + " with a value that is no finite number";
  if (kinds[0] === "region") {
    const [w, s, e, n, minH, maxH] = values;
    if (w < -Math.PI || e > Math.PI || s < -Math.PI / 2 || n > Math.PI / 2 || w > e || s > n ||
        minH > maxH)
      return "region out of range " + JSON.stringify(values);
  }
  return null;
}

async function checkTree(top) {
  const dir = path.dirname(top);
  const tileset = JSON.parse(fs.readFileSync(top, "utf8"));
  const report = { top, tiles: 0, stubs: 0, externals: 0, bodies: [], problems: [] };
  const problem = (where, what) => report.problems.push(where + ": " + what);
  if (!tileset.asset || typeof tileset.asset.version !== "string") problem(top, "no asset.version");
  if (typeof tileset.geometricError !== "number") problem(top, "no geometricError");
  const traverser = new TilesetTraverser(dir, new FileResourceResolver(dir), {
    depthFirst: true,
    traverseExternalTilesets: true,
  });
  await traverser.traverse(tileset, async (t) => {
    report.tiles++;
    const raw = t.asRawTile();
    const where = t.path;
    const documentRoot = t.getParent() === undefined || where.endsWith("]/root");
    if (where.endsWith("]/root")) {
      report.externals++;
      const external = t.getTileset();
      if (!external.asset || external.asset.version === undefined)
        problem(where, "external tileset without asset.version");
    }
    const v = volumeProblem(raw.boundingVolume);
    if (v) problem(where, v);
    if (typeof raw.geometricError !== "number" || !(raw.geometricError >= 0))
      problem(where, "geometricError " + raw.geometricError);
    const parent = t.getParent();
    if (parent && raw.geometricError > parent.asRawTile().geometricError)
      problem(where, "geometricError above its parent's");
    if (documentRoot && raw.refine !== "ADD" && raw.refine !== "REPLACE")
      problem(where, "root refine " + raw.refine);
    for (const content of t.getRawContents()) {
      const cv = content.boundingVolume ? volumeProblem(content.boundingVolume) : null;
      if (cv) problem(where, "content " + cv);
      const resolved = t.getResourceResolver().resolveUri(content.uri);
      if (content.uri.endsWith(".json")) {
        report.stubs++;
        if (!fs.existsSync(resolved)) problem(where, "no document at " + resolved);
      } else {
        report.bodies.push(path.relative(dir, resolved));
      }
    }
    return true;
  });
  return report;
}

(async () => {
  const reports = [];
  for (const top of tops) {
    try {
      reports.push(await checkTree(top));
    } catch (e) {
      reports.push({ top, problems: ["traversal failed: " + e] });
    }
  }
  console.log(JSON.stringify(reports));
})();
