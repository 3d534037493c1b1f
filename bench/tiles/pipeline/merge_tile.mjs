// One b3dm-like tile built with a JavaScript glTF pipeline: every building row's glb-form model
// blob (COMPMODEL of C_BUILDING) read with SQLite, each parsed into a document and merged into
// one, the buildings placed in the tile's frame (a translation from their stored centres, so that
// flatten and join bake it into the positions, as our merge does), a batch id per vertex, then
// dedup (materials keep their names, as in the tile), flatten and join, and the result written
// as one glb. Timed per tile, after warm-up.
//
//   node merge_tile.mjs CITY.nkd [--iterations N] [--warmup N] [--out tile.glb]
// Prints "pipeline_ms MEAN" (milliseconds per tile) and the glb's size and primitive count on
// stderr. Run from compare.sh, or with NODE_PATH=scripts/npm/node_modules.
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The packages live in scripts/npm, not beside this script.
const npmDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../scripts/npm');
const require = createRequire(path.join(npmDir, 'package.json'));
const { Document, Logger, NodeIO } = require('@gltf-transform/core');
const { mergeDocuments, unpartition, dedup, flatten, join } = require('@gltf-transform/functions');
const Database = require('better-sqlite3');

function parseArgs(argv) {
  const o = { db: null, iterations: 20, warmup: 3, out: null };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--iterations') o.iterations = Number(argv[++i]);
    else if (a === '--warmup') o.warmup = Number(argv[++i]);
    else if (a === '--out') o.out = argv[++i];
    else if (!o.db) o.db = a;
    else throw new Error(`unknown argument ${a}`);
  }
  if (!o.db || !(o.iterations >= 1) || !(o.warmup >= 0)) {
    throw new Error('usage: node merge_tile.mjs CITY.nkd [--iterations N] [--warmup N] [--out F]');
  }
  return o;
}

async function buildTile(io, rows) {
  const tile = new Document().setLogger(new Logger(Logger.Verbosity.WARN));
  const blobs = rows.all();
  // The tile frame: the mean of the buildings' centres.
  const docs = [];
  const centre = [0, 0, 0];
  for (const row of blobs) {
    const doc = await io.readBinary(new Uint8Array(row.COMPMODEL));
    const c = doc.getRoot().getExtras()?.nkModel?.eciCenter ?? [0, 0, 0];
    for (let k = 0; k < 3; ++k) centre[k] += c[k] / blobs.length;
    docs.push({ doc, c });
  }
  const scene = tile.createScene();
  tile.createBuffer();
  docs.forEach(({ doc, c }, batchId) => {
    const map = mergeDocuments(tile, doc);
    for (const source of doc.getRoot().listScenes()) {
      const merged = map.get(source);
      for (const node of merged.listChildren()) {
        node.setTranslation([c[0] - centre[0], c[1] - centre[1], c[2] - centre[2]]);
        for (const prim of node.getMesh()?.listPrimitives() ?? []) {
          const count = prim.getAttribute('POSITION').getCount();
          const ids = tile.createAccessor().setType('SCALAR').setArray(new Float32Array(count).fill(batchId));
          prim.setAttribute('_BATCHID', ids);
        }
        scene.addChild(node);
      }
      merged.dispose();
    }
  });
  await tile.transform(unpartition(), dedup({ keepUniqueNames: true }), flatten(), join());
  return { glb: await io.writeBinary(tile), tile };
}

const options = parseArgs(process.argv.slice(2));
const db = new Database(options.db, { readonly: true });
// The rows of BM_B3dmBuild: every building of the city, in id order.
const rows = db.prepare('SELECT COMPMODEL FROM C_BUILDING ORDER BY OBJID');
const io = new NodeIO();
let last = null;
for (let i = 0; i < options.warmup; ++i) last = await buildTile(io, rows);
const start = performance.now();
for (let i = 0; i < options.iterations; ++i) last = await buildTile(io, rows);
const ms = (performance.now() - start) / options.iterations;
db.close();
if (options.out) writeFileSync(options.out, last.glb);
const primitives = last.tile
  .getRoot()
  .listMeshes()
  .reduce((n, m) => n + m.listPrimitives().length, 0);
process.stderr.write(`glb of ${last.glb.byteLength} bytes, ${primitives} primitives\n`);
process.stdout.write(`pipeline_ms ${ms.toFixed(3)}\n`);
