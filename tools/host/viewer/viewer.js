// The viewer page: shows the tilesets of one data source (/layers/<alias>) or of a project of a
// depot (/prj/list/<depot> lists them, /prj/layer/<depot>/<code> holds a project's layers), and
// the attributes of a clicked object (/attrs/<alias>); with a depot, a search box asks its places
// (/poi/<depot>?q=) and flies to the one chosen. window.nkStatus tells how the tiles load, which
// projects are listed, what the attribute panel shows and where the search flew (the browser
// tests read it). query_box.js (the condition search and its saved configurations),
// source_search.js (one condition over every source), layer_lists.js (the layer panel with the
// object lists) and project_scene.js (a project's labels and roam paths) run beside it.
//   ?source=<alias>   the data source (default: the host's first)
//   ?variant=<letter> the variant letter of the documents and bodies ("n" glTF 2.0, "r" glTF 2.0
//                     with Draco, "" glTF 1.0; default "n"); a project's layers keep their own
//   ?depot=<name>     list the projects of this depot
//   ?prj=<code>       with depot: open this project instead of the data source
"use strict";

const params = new URLSearchParams(window.location.search);
const source = params.get("source") || "city";
let shownSource = source;  // the source whose layers are shown when no project is open
const variant = params.has("variant") ? params.get("variant") : "n";
const depot = params.get("depot");

const status = {
  source, variant, layers: 0, tilesets: 0, loaded: 0, failed: 0, pending: 0,
  allLoaded: false, needsLogin: false, errors: [],
  depot, projects: [], project: null,
  attrs: null,  // {state: "loading" | "shown" | "failed", source, geoClass, objId}
  search: null,  // {state: "searching" | "shown" | "failed", text, places: [{name, lon, lat, z}]}
  flight: null,  // {state: "flying" | "arrived" | "cancelled", name, lon, lat, z}
  highlight: null,  // {alias, geoClassId, objId}: the object shown in the highlight colour
};
window.nkStatus = status;

function show() {
  const what = status.project ? `${depot}/${status.project}` : shownSource;
  const text = `${what}: ${status.tilesets}/${status.layers} tilesets, ${status.loaded} tiles` +
      ` loaded, ${status.failed} failed, ${status.pending} pending`;
  document.getElementById("status").textContent = text;
}

// A root URI of the list asks the glTF 1.0 variant; the letter goes before ".json".
function withVariant(uri) {
  return variant ? uri.replace(/\.json$/, `_ver${variant}.json`) : uri;
}

function flatten(layers, out) {
  for (const layer of layers || []) {
    if (layer.layers && layer.layers.length > 0) flatten(layer.layers, out);
    else if (layer.uri) out.push(layer);
  }
  return out;
}

// The data-source alias of a tileset address of this host (/tiles/<alias>/...), or null.
function aliasOf(uri) {
  const match = /^\/tiles\/([^/]+)\//.exec(new URL(uri, window.location.href).pathname);
  return match ? decodeURIComponent(match[1]) : null;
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
// what was asked); a successful login starts again.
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
  start().catch(report);
});

// The JSON of a host address; null when the host asks for a login (the form is then shown).
async function fetchJson(url, what) {
  const response = await fetch(url);
  if (response.status === 401 || response.status === 403) {
    askLogin(response.status === 401 ? "" : "This login may not read this.");
    return null;
  }
  if (!response.ok) {
    let text = "";
    try { text = (await response.json()).Error.DisplayText || ""; } catch (e) { /* keep it */ }
    throw new Error(`${what}: HTTP ${response.status} ${text}`);
  }
  return response.json();
}

// The tilesets on the globe; showing other layers removes them first.
let tilesets = [];
// tree: the layer tree the layers come from, for the layer panel (layer_lists.js).
async function showLayers(layers, tree) {
  for (const tileset of tilesets) viewer.scene.primitives.remove(tileset);
  tilesets = [];
  Object.assign(status, { layers: layers.length, tilesets: 0, loaded: 0, failed: 0, pending: 0,
                          allLoaded: false });
  show();
  const shown = tilesets;
  highlightObject(null);
  window.dispatchEvent(new CustomEvent("nk-layers-shown", { detail: { tree: tree || [] } }));
  for (const layer of layers) {
    const tileset = await Cesium.Cesium3DTileset.fromUrl(layer.uri);
    if (shown !== tilesets) return;  // other layers were asked for meanwhile
    tileset.nkAlias = aliasOf(layer.uri);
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

// The layers of a source of the host (the one of ?source= unless another is asked for).
async function loadSource(alias = source) {
  const list = await fetchJson(`/layers/${encodeURIComponent(alias)}`, "layer list");
  if (!list) return;
  shownSource = alias;
  status.source = alias;
  status.project = null;
  show();
  const tree = withVariantTree(list.layers || []);
  await showLayers(flatten(tree, []), tree);
}

function withVariantTree(layers) {
  return layers.map((l) => (l.layers ? { ...l, layers: withVariantTree(l.layers) }
                                      : l.uri ? { ...l, uri: withVariant(l.uri) } : l));
}

// Flies so that the whole box [west, south, east, north, minHeight, maxHeight] stands in the
// view, looking down at it at an angle; done(problem) follows the flight.
function flyToExtent(e, done) {
  const corners = [];
  for (const lon of [e[0], e[2]])
    for (const lat of [e[1], e[3]])
      for (const h of [e[4], e[5]]) corners.push(Cesium.Cartesian3.fromDegrees(lon, lat, h));
  const sphere = Cesium.BoundingSphere.fromPoints(corners);
  const range = Math.max(sphere.radius * 3, 80);
  viewer.camera.flyToBoundingSphere(sphere, {
    offset: new Cesium.HeadingPitchRange(0, -Cesium.Math.PI_OVER_FOUR, range),
    duration: 1.5,
    complete: () => { viewer.camera.lookAtTransform(Cesium.Matrix4.IDENTITY); done(); },
    cancel: () => done("the flight was interrupted"),
  });
}

// Colours one object of a source's tilesets (their batch "ID" is "<class id>_<object id>"); null
// clears the highlight.
const kHighlight = "color('#ffd400')";
function highlightObject(target) {
  status.highlight = target;
  for (const tileset of tilesets) {
    if (!target || tileset.nkAlias !== target.alias) { tileset.style = undefined; continue; }
    const id = `${target.geoClassId}_${target.objId}`;
    tileset.style = new Cesium.Cesium3DTileStyle({
      color: { conditions: [[`\${ID} === '${id}'`, kHighlight], ["true", "color('white')"]] },
    });
  }
}

// Shows the source of an object found elsewhere (its layers, when another source is shown),
// then flies to its extent and highlights it.
async function showObject(target, extent, done) {
  const shownAliases = tilesets.map((t) => t.nkAlias);
  if (!status.project && !shownAliases.includes(target.alias)) await loadSource(target.alias);
  highlightObject(target);
  flyToExtent(extent, done);
}

// The project list of the depot, one button per project; answers the listed items.
async function loadProjects() {
  const list = await fetchJson(`/prj/list/${encodeURIComponent(depot)}`, "project list");
  if (!list) return null;
  const items = list.data || [];
  status.projects = items.map((p) => p.name);
  const ul = document.getElementById("project-list");
  ul.replaceChildren();
  for (const item of items) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = item.name;
    button.dataset.prjCode = item.prjCode || "";
    button.addEventListener("click", () => openProject(item).catch(report));
    const li = document.createElement("li");
    li.append(button);
    ul.append(li);
  }
  document.getElementById("projects").hidden = false;
  return items;
}

async function openProject(item) {
  const doc = await fetchJson(item.uri, `layers of project ${item.name}`);
  if (!doc) return;
  status.project = item.prjCode || item.name;
  for (const button of document.querySelectorAll("#project-list button"))
    button.setAttribute("aria-current", String(button.dataset.prjCode === item.prjCode));
  // The project's labels and roam paths (project_scene.js) follow it.
  window.dispatchEvent(new CustomEvent("nk-project-opened",
                                       { detail: { depot, project: status.project, doc } }));
  await showLayers(flatten(doc.layers, []), doc.layers || []);
}

async function start() {
  if (!depot) return loadSource();
  document.getElementById("search").hidden = false;
  const items = await loadProjects();
  if (!items) return;
  const wanted = params.get("prj");
  const item = wanted !== null ? items.find((p) => p.prjCode === wanted) : undefined;
  if (wanted !== null && !item) throw new Error(`no project ${wanted} in depot ${depot}`);
  return item ? openProject(item) : loadSource();
}

// The attribute panel: a click on an object of a tileset asks the host for its attributes (the
// batch table's "ID" is "<class id>_<object id>"); a click elsewhere closes the panel. Values go
// in as text, never as markup.
const panel = document.getElementById("attrs");
let attrsAsked = 0;
document.getElementById("attrs-close").addEventListener("click", () => {
  panel.hidden = true;
  status.attrs = null;
});

function cell(tag, text) {
  const element = document.createElement(tag);
  element.textContent = text;
  return element;
}

function valueText(field) {
  if (field.Value === null || field.Value === undefined) return "—";
  return String(field.Value);
}

function showAttrPanel(title, groups, error) {
  document.getElementById("attrs-title").textContent = title;
  const body = document.getElementById("attrs-body");
  body.replaceChildren();
  if (error) body.append(Object.assign(cell("p", error), { className: "attrs-error" }));
  for (const group of groups) {
    if (group.GroupName) body.append(cell("h3", group.GroupName));
    const table = document.createElement("table");
    for (const field of group.Fields || []) {
      const row = document.createElement("tr");
      row.dataset.field = field.Field;
      row.append(cell("th", field.Alias || field.Field), cell("td", valueText(field)));
      table.append(row);
    }
    body.append(table);
  }
  panel.hidden = false;
}

async function showAttributes(position) {
  const ask = ++attrsAsked;
  const picked = viewer.scene.pick(position);
  const id = picked instanceof Cesium.Cesium3DTileFeature ? String(picked.getProperty("ID")) : "";
  const match = /^(-?\d+)_(-?\d+)$/.exec(id);
  const alias = picked && picked.tileset ? picked.tileset.nkAlias : null;
  if (!match || !alias) {
    panel.hidden = true;
    status.attrs = null;
    return;
  }
  const [geoClass, objId] = [Number(match[1]), Number(match[2])];
  status.attrs = { state: "loading", source: alias, geoClass, objId };
  const query = new URLSearchParams({ geoClass, objId });
  const response = await fetch(`/attrs/${encodeURIComponent(alias)}?${query}`);
  let answer = null;
  try { answer = await response.json(); } catch (e) { /* not JSON: reported below */ }
  if (ask !== attrsAsked) return;  // a later click owns the panel
  if (response.status === 401 || response.status === 403) {
    askLogin(response.status === 401 ? "" : "This login may not read this.");
  }
  if (!response.ok || !answer || !answer.Source) {
    const text = (answer && answer.Error && answer.Error.DisplayText) || `HTTP ${response.status}`;
    showAttrPanel(`${alias} ${id}`, [], `No attributes: ${text}`);
    status.attrs = { ...status.attrs, state: "failed" };
    return;
  }
  showAttrPanel(`${answer.Source.TypeName} ${answer.Source.ObjId}`, answer.Attrs || [], "");
  status.attrs = { ...status.attrs, state: "shown" };
}

new Cesium.ScreenSpaceEventHandler(viewer.scene.canvas).setInputAction(
    (click) => showAttributes(click.position).catch(report),
    Cesium.ScreenSpaceEventType.LEFT_CLICK);

// The place search: the depot's places whose name holds the text, one button each; a click flies
// the camera to look at the place from kFlightRange metres, kFlightPitch below the horizon.
const kFlightRange = 250;
const kFlightPitch = Cesium.Math.toRadians(-45);
const searchForm = document.getElementById("search");
let searchesAsked = 0, flightsAsked = 0;

function flyToPlace(place, button) {
  const flight = ++flightsAsked;
  for (const b of document.querySelectorAll("#search-results button"))
    b.setAttribute("aria-current", String(b === button));
  const { name, lon, lat, z } = place;
  status.flight = { state: "flying", name, lon, lat, z };
  const settle = (state) => {
    if (flight === flightsAsked) status.flight = { ...status.flight, state };
  };
  viewer.camera.flyToBoundingSphere(
      new Cesium.BoundingSphere(Cesium.Cartesian3.fromDegrees(lon, lat, z), 0), {
        offset: new Cesium.HeadingPitchRange(0, kFlightPitch, kFlightRange),
        duration: 2,
        complete: () => settle("arrived"),
        cancel: () => settle("cancelled"),
      });
}

function showPlaces(places, message) {
  document.getElementById("search-message").textContent = message;
  const ul = document.getElementById("search-results");
  ul.replaceChildren();
  places.forEach((place, i) => {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = place.name;
    button.dataset.index = String(i);
    button.addEventListener("click", () => flyToPlace(place, button));
    const li = document.createElement("li");
    li.append(button);
    ul.append(li);
  });
}

async function searchPlaces() {
  const text = document.getElementById("search-text").value.trim();
  if (!text) return;
  const ask = ++searchesAsked;
  status.search = { state: "searching", text, places: [] };
  showPlaces([], "Searching…");
  const response = await fetch(`/poi/${encodeURIComponent(depot)}?${new URLSearchParams({ q: text })}`);
  let answer = null;
  try { answer = await response.json(); } catch (e) { /* not JSON: reported below */ }
  if (ask !== searchesAsked) return;  // a later search owns the list
  if (response.status === 401 || response.status === 403) {
    askLogin(response.status === 401 ? "" : "This login may not read this.");
  }
  // A place without a name or a position cannot be shown or flown to.
  const places = (answer && Array.isArray(answer.poi) ? answer.poi : []).filter((p) =>
      typeof p.name === "string" && [p.lon, p.lat, p.z].every(Number.isFinite));
  if (!response.ok || !answer || !Array.isArray(answer.poi)) {
    const why = (answer && answer.Error && answer.Error.DisplayText) || `HTTP ${response.status}`;
    status.search = { state: "failed", text, places: [] };
    showPlaces([], `Search failed: ${why}`);
    return;
  }
  status.search = { state: "shown", text, places };
  showPlaces(places, places.length === 0 ? `No place named “${text}”` :
                     places.length === 1 ? "1 place" : `${places.length} places`);
}
searchForm.addEventListener("submit", (event) => {
  event.preventDefault();
  searchPlaces().catch(report);
});

function report(e) {
  status.errors.push(String(e && e.stack || e));
  console.error("viewer:", e);
  show();
}

start().catch(report);
