// The viewer page: asks the host for the root tileset URIs of one data source (/layers/<alias>)
// and shows each tileset. window.nkStatus tells how the tiles load (the browser test reads it).
//   ?source=<alias>   the data source (default: the host's first)
//   ?variant=<letter> the variant letter of the documents and bodies ("n" glTF 2.0, "r" glTF 2.0
//                     with Draco, "" glTF 1.0; default "n")
"use strict";

const params = new URLSearchParams(window.location.search);
const source = params.get("source") || "city";
const variant = params.has("variant") ? params.get("variant") : "n";

const status = {
  source, variant, layers: 0, tilesets: 0, loaded: 0, failed: 0, pending: 0,
  allLoaded: false, needsLogin: false, errors: [],
};
window.nkStatus = status;

function show() {
  const text = `${source}: ${status.tilesets}/${status.layers} tilesets, ${status.loaded} tiles` +
      ` loaded, ${status.failed} failed, ${status.pending} pending`;
  document.getElementById("status").textContent = text;
}

// A root URI of the list asks the glTF 1.0 variant; the letter goes before ".json".
function withVariant(uri) {
  return variant ? uri.replace(/\.json$/, `_ver${variant}.json`) : uri;
}

function flatten(layers, out) {
  for (const layer of layers || []) {
    if (layer.layers) flatten(layer.layers, out);
    else if (layer.uri) out.push(layer);
  }
  return out;
}

const viewer = new Cesium.Viewer("viewer", {
  baseLayer: false, baseLayerPicker: false, geocoder: false, timeline: false, animation: false,
  sceneModePicker: false, navigationHelpButton: false, fullscreenButton: false, infoBox: false,
  selectionIndicator: false, homeButton: false,
  terrainProvider: new Cesium.EllipsoidTerrainProvider(),
  contextOptions: { webgl: { preserveDrawingBuffer: true } },
});
viewer.scene.globe.baseColor = Cesium.Color.fromCssColorString("#56634f");

// The login form: shown when the host answers 401 (no login yet) or 403 (this login may not read
// the source); a successful login loads the layers.
const loginForm = document.getElementById("login");
function askLogin(message) {
  status.needsLogin = true;
  document.getElementById("login-message").textContent = message;
  loginForm.hidden = false;
  document.getElementById("status").textContent = `${source}: login required`;
}
loginForm.addEventListener("submit", async (event) => {
  event.preventDefault();
  const field = document.getElementById("token");
  const response = await fetch("/login", {
    method: "POST", body: new URLSearchParams({ token: field.value }), credentials: "same-origin",
  });
  field.value = "";
  if (!response.ok) {
    let text = `HTTP ${response.status}`;
    try { text = (await response.json()).Error.DisplayText || text; } catch (e) { /* keep it */ }
    askLogin(`Login failed: ${text}`);
    return;
  }
  loginForm.hidden = true;
  status.needsLogin = false;
  load().catch(report);
});

async function load() {
  const response = await fetch(`/layers/${encodeURIComponent(source)}`);
  if (response.status === 401 || response.status === 403) {
    askLogin(response.status === 401 ? "" : "This login may not read this source.");
    return;
  }
  if (!response.ok) throw new Error(`layer list: HTTP ${response.status}`);
  const layers = flatten((await response.json()).layers, []);
  status.layers = layers.length;
  show();
  const tilesets = [];
  for (const layer of layers) {
    const tileset = await Cesium.Cesium3DTileset.fromUrl(withVariant(layer.uri));
    tileset.tileLoad.addEventListener(() => { status.loaded++; show(); });
    tileset.tileFailed.addEventListener((e) => {
      status.failed++;
      status.errors.push(`${e.url}: ${e.message}`);
      show();
    });
    tileset.loadProgress.addEventListener((pending, processing) => {
      status.pending = pending + processing;
      show();
    });
    tileset.allTilesLoaded.addEventListener(() => {
      tileset.nkAllLoaded = true;
      status.allLoaded = tilesets.every((t) => t.nkAllLoaded);
      show();
    });
    viewer.scene.primitives.add(tileset);
    tilesets.push(tileset);
    status.tilesets++;
    show();
  }
  if (tilesets.length > 0) {
    const sphere = tilesets[0].boundingSphere;
    viewer.camera.viewBoundingSphere(sphere,
        new Cesium.HeadingPitchRange(0.5, -0.6, sphere.radius * 1.4));
    viewer.camera.lookAtTransform(Cesium.Matrix4.IDENTITY);
  }
}

function report(e) {
  status.errors.push(String(e && e.stack || e));
  console.error("viewer:", e);
  show();
}

load().catch(report);
