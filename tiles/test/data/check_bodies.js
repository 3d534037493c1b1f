// Checks every tile body in a folder with outside tools and prints one JSON report:
// 3d-tiles-tools reads each b3dm and i3dm and hands out its glb (an i3dm's through its URI),
// gltf-validator validates every glTF 2.0 glb, and draco3d decodes every Draco primitive.
// Usage: node check_bodies.js <npm folder> <bodies folder>
const fs = require('fs');
const path = require('path');
const npm = process.argv[2];
const root = process.argv[3];
const tools = require(npm + '/node_modules/3d-tiles-tools/build/src/index.js');
const validator = require(npm + '/node_modules/gltf-validator');
const draco3d = require(npm + '/node_modules/draco3d');

function walk(dir) {
  return fs.readdirSync(dir, {withFileTypes: true}).flatMap(e => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? walk(p) : [p];
  });
}

function chunks(glb) {
  const jsonLength = glb.readUInt32LE(12);
  const json = JSON.parse(glb.subarray(20, 20 + jsonLength).toString('utf8'));
  let bin = null;
  if (glb.readUInt32LE(4) === 2 && glb.length > 28 + jsonLength)
    bin = glb.subarray(28 + jsonLength, 28 + jsonLength + glb.readUInt32LE(20 + jsonLength));
  return {json, bin};
}

function decodeDraco(decoderModule, glb) {
  const {json, bin} = chunks(glb);
  const out = [];
  (json.meshes || []).forEach((mesh, m) => (mesh.primitives || []).forEach((prim, p) => {
    const ext = prim.extensions && prim.extensions.KHR_draco_mesh_compression;
    if (!ext) return;
    const view = json.bufferViews[ext.bufferView];
    const bytes = new Int8Array(bin.buffer, bin.byteOffset + (view.byteOffset || 0), view.byteLength);
    const decoder = new decoderModule.Decoder();
    const mesh3 = new decoderModule.Mesh();
    const status = decoder.DecodeArrayToMesh(bytes, bytes.length, mesh3);
    out.push({mesh: m, primitive: p, ok: status.ok(), points: mesh3.num_points(),
              faces: mesh3.num_faces(), positionCount: json.accessors[prim.attributes.POSITION].count,
              indexCount: json.accessors[prim.indices].count,
              attributes: Object.keys(ext.attributes).length, decoded: mesh3.num_attributes()});
    decoderModule.destroy(mesh3);
    decoderModule.destroy(decoder);
  }));
  return out;
}

(async () => {
  const decoderModule = await draco3d.createDecoderModule({});
  const report = [];
  for (const file of walk(root).filter(f => /\.(b3dm|i3dm|glb)$/.test(f)).sort()) {
    const entry = {file: path.relative(root, file)};
    try {
      let glb = fs.readFileSync(file);
      if (!file.endsWith('.glb')) {
        const tile = tools.TileFormats.readTileData(fs.readFileSync(file));
        entry.magic = tile.header.magic;
        glb = await tools.TileFormats.obtainGlbPayload(tile, uri => {
          entry.uri = uri;
          const p = path.join(path.dirname(file), uri);
          return fs.existsSync(p) ? fs.readFileSync(p) : undefined;
        });
        if (!glb) throw new Error('no glb for ' + entry.uri);
        entry.featureTable = tile.featureTable.json;
        entry.batchTable = tile.batchTable.json;
      }
      entry.glbBytes = glb.length;
      entry.version = glb.readUInt32LE(4);
      if (entry.version === 2) {
        // Images referenced by URI ("../../images/x.png") are served from <bodies>/images.
        const images = uri => {
          const p = path.join(root, 'images', path.basename(uri));
          return fs.existsSync(p) ? Promise.resolve(new Uint8Array(fs.readFileSync(p)))
                                  : Promise.reject(new Error('no image ' + uri));
        };
        const r = await validator.validateBytes(new Uint8Array(glb),
                                                {maxIssues: 500, externalResourceFunction: images});
        entry.issues = r.issues.messages.filter(i => i.severity <= 1)
                           .map(i => ({code: i.code, severity: i.severity, pointer: i.pointer || '',
                                       message: i.message}));
        entry.draco = decodeDraco(decoderModule, glb);
        const {json} = chunks(glb);
        entry.primitives = (json.meshes || []).flatMap(mesh => (mesh.primitives || []).map(p => ({
          positionCount: json.accessors[p.attributes.POSITION].count,
          indexCount: p.indices === undefined ? 0 : json.accessors[p.indices].count})));
      }
    } catch (e) {
      entry.error = String(e);
    }
    report.push(entry);
  }
  console.log(JSON.stringify(report));
})();
