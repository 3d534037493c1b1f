// What a client should see of a generated city, read from its database with tools we did not
// write: the sqlite3 shell gives the rows and their model blobs, GeographicLib's CartConvert
// turns the Earth-centred positions stored in the models into latitude, longitude and height.
import { spawnSync } from "node:child_process";

// The rows of one query as objects (the shell's JSON mode).
export function sqlite(db, query) {
  const run = spawnSync("sqlite3", ["-readonly", "-json", db, query], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`sqlite3 failed on ${query}: ${run.stderr}`);
  return run.stdout.trim() ? JSON.parse(run.stdout) : [];
}

// The JSON chunk of a glb given as hexadecimal text (sqlite's hex() of a model blob).
export function glbJsonOfHex(hex) {
  const glb = Buffer.from(hex, "hex");
  if (glb.toString("latin1", 0, 4) !== "glTF") throw new Error("a stored model is no glb");
  return JSON.parse(glb.toString("utf8", 20, 20 + glb.readUInt32LE(12)));
}

// Geodetic {lat, lon, h} of Earth-centred points [x, y, z] (WGS84) through CartConvert -r.
export function geodetic(points) {
  if (points.length === 0) return [];
  const input = points.map((p) => p.join(" ")).join("\n") + "\n";
  const run = spawnSync("CartConvert", ["-r", "-p", "9"], { input, encoding: "utf8" });
  if (run.status !== 0) throw new Error(`CartConvert failed: ${run.stderr}`);
  const lines = run.stdout.trim().split("\n");
  if (lines.length !== points.length) throw new Error(`CartConvert answered ${run.stdout}`);
  return lines.map((line) => {
    const [lat, lon, h] = line.trim().split(/\s+/).map(Number);
    return { lat, lon, h };
  });
}

const add = (a, b) => a.map((v, i) => v + b[i]);
const centreOf = (json) => json.extras.nkModel.eciCenter;

// The stored facts the browser test checks the picture against:
//   buildings: {id, lat, lon, base, top} (top = base + HEIGHT), tallest first;
//   roads: {id, lat, lon, h}, the centre of each street surface, which no building covers;
//   trees: {id, lat, lon, top}, the first tree of each group (unturned, unscaled), its top the
//     highest point of the block model "tree".
export function cityFacts(db) {
  const rows = sqlite(db, "SELECT OBJID, HEIGHT, hex(MODEL) AS m FROM C_BUILDING " +
                          "ORDER BY HEIGHT DESC, OBJID");
  const bases = geodetic(rows.map((r) => centreOf(glbJsonOfHex(r.m))));
  const buildings = rows.map((r, i) => ({
    id: r.OBJID, lat: bases[i].lat, lon: bases[i].lon, base: bases[i].h,
    top: bases[i].h + r.HEIGHT,
  }));

  const roadRows = sqlite(db, "SELECT OBJID, hex(MODEL) AS m FROM C_ROAD ORDER BY OBJID");
  const roadAt = geodetic(roadRows.map((r) => centreOf(glbJsonOfHex(r.m))));
  const roads = roadRows.map((r, i) => ({ id: r.OBJID, ...roadAt[i] }));

  let treeTop = 0;
  for (const b of sqlite(db, "SELECT hex(MODEL) AS m FROM S1_BLOCK WHERE BLKNAME = 'tree'")) {
    const block = glbJsonOfHex(b.m);
    for (const mesh of block.meshes || [])
      for (const prim of mesh.primitives || [])
        treeTop = Math.max(treeTop, block.accessors[prim.attributes.POSITION].max[2]);
  }
  const treeRows = sqlite(db, "SELECT OBJID, hex(MODEL) AS m FROM C_TREE ORDER BY OBJID");
  const treeAt = geodetic(treeRows.map((r) => {
    const json = glbJsonOfHex(r.m);
    const node = json.nodes.find((n) => !n.rotation && !n.scale && n.translation);
    return add(centreOf(json), node.translation);
  }));
  const trees = treeRows.map((r, i) => ({
    id: r.OBJID, lat: treeAt[i].lat, lon: treeAt[i].lon, top: treeAt[i].h + treeTop,
  }));
  return { buildings, roads, trees };
}
