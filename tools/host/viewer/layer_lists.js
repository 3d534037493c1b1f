// The layer panel: the tree of the layers shown, each leaf with its object list (/objlist/<alias>,
// made by the host from the source's layers when there is none yet; "Refresh" makes it again).
// A click on an object flies to it and highlights it. window.nkStatus.objList tells which list is
// open: {state: "loading" | "shown" | "failed", alias, layer, geoClassId, ids, message}.
"use strict";

(() => {
  const panel = document.getElementById("layers");
  const tree = document.getElementById("layer-tree");
  const message = document.getElementById("layers-message");
  let lists = new Map();  // alias -> the promise of its list document (null: none to be had)
  let opened = 0;

  // The class id of a root tileset address "<set>_<class>_<tile>[_ver<letter>].json".
  function classOf(uri) {
    const path = new URL(uri, window.location.href).pathname;
    const match = /\/-?\d+_(-?\d+)_\d+(?:_ver[a-z]*)?\.json$/.exec(path);
    return match ? Number(match[1]) : null;
  }

  async function ask(url, init) {
    const response = await fetch(url, init);
    const body = await response.text();
    let answer = null;
    try { answer = JSON.parse(body); } catch (e) { /* the host's own refusals are plain text */ }
    if (response.status === 401) askLogin("");
    else if (response.status === 403) askLogin("This login may not do this.");
    if (response.ok && answer) return { answer };
    const text = (answer && answer.Error && answer.Error.DisplayText) || body.trim();
    return { status: response.status, text: text || `HTTP ${response.status}` };
  }

  // The list of a source: the saved one, else one made now.
  function listOf(alias, remake) {
    if (!remake && lists.has(alias)) return lists.get(alias);
    const url = `/objlist/${encodeURIComponent(alias)}`;
    const made = (async () => {
      let got = remake ? { status: 404 } : await ask(url);
      if (got.status === 404) got = await ask(url, { method: "POST" });
      if (!got.answer) throw new Error(got.text);
      return got.answer;
    })();
    lists.set(alias, made);
    made.catch(() => lists.delete(alias));
    return made;
  }

  // The leaf of a list document for a layer: its class and, where several share one, its name.
  function leafOf(doc, name, geoClassId) {
    const leaves = [];
    const walk = (nodes) => {
      for (const n of nodes || []) {
        if (Array.isArray(n.layers)) walk(n.layers);
        if (n.geoClassId === geoClassId) leaves.push(n);
      }
    };
    walk(doc.layers);
    const lower = String(name || "").toLowerCase();
    return leaves.find((l) => String(l.name || "").toLowerCase() === lower) || leaves[0] || null;
  }

  async function openList(layer, box, button) {
    const mine = ++opened;
    const alias = aliasOf(layer.uri), geoClassId = classOf(layer.uri);
    for (const b of tree.querySelectorAll(".layer-objects"))
      b.setAttribute("aria-expanded", String(b === button));
    for (const ul of tree.querySelectorAll(".object-list")) ul.replaceChildren();
    status.objList = { state: "loading", alias, layer: layer.name, geoClassId, ids: [], message: "" };
    message.textContent = "…";
    try {
      const leaf = leafOf(await listOf(alias, false), layer.name, geoClassId);
      if (mine !== opened) return;
      const objs = (leaf && Array.isArray(leaf.objs) ? leaf.objs : []).filter((o) =>
          Number.isInteger(o.objId));
      for (const o of objs) {
        const item = document.createElement("button");
        item.type = "button";
        item.textContent = o.name || `#${o.objId}`;
        item.dataset.objId = String(o.objId);
        const extent = o.extent;
        if (Array.isArray(extent) && extent.length === 6 && extent.every(Number.isFinite)) {
          item.addEventListener("click", () => {
            for (const b of box.querySelectorAll("button"))
              b.setAttribute("aria-current", String(b === item));
            const target = { alias, geoClassId, objId: o.objId };
            status.found = { state: "flying", ...target, extent };
            showObject(target, extent, (problem) => {
              if (status.found && status.found.objId === o.objId)
                status.found = { ...status.found, state: problem ? "failed" : "done" };
            }).catch(report);
          });
        } else {
          item.disabled = true;
        }
        const li = document.createElement("li");
        li.append(item);
        box.append(li);
      }
      status.objList = { ...status.objList, state: "shown", ids: objs.map((o) => o.objId) };
      message.textContent = `${layer.name}: ${objs.length} objects`;
    } catch (e) {
      if (mine !== opened) return;
      status.objList = { ...status.objList, state: "failed", message: e.message };
      message.textContent = e.message;
    }
  }

  function addNodes(nodes, into) {
    for (const node of nodes) {
      const li = document.createElement("li");
      const name = document.createElement("span");
      name.textContent = node.name || "";
      li.append(name);
      if (Array.isArray(node.layers) && node.layers.length > 0) {
        const ul = document.createElement("ul");
        addNodes(node.layers, ul);
        li.append(ul);
      } else if (node.uri && aliasOf(node.uri) && classOf(node.uri) !== null) {
        const button = document.createElement("button");
        button.type = "button";
        button.className = "layer-objects";
        button.textContent = "Objects";
        button.setAttribute("aria-expanded", "false");
        button.dataset.alias = aliasOf(node.uri);
        button.dataset.geoClassId = String(classOf(node.uri));
        const box = document.createElement("ul");
        box.className = "object-list";
        button.addEventListener("click", () => {
          if (button.getAttribute("aria-expanded") === "true") {
            button.setAttribute("aria-expanded", "false");
            box.replaceChildren();
            return;
          }
          openList(node, box, button);
        });
        li.append(" ", button, box);
      }
      into.append(li);
    }
  }

  document.getElementById("layers-refresh").addEventListener("click", async () => {
    const aliases = new Set([...tree.querySelectorAll(".layer-objects")].map((b) => b.dataset.alias));
    message.textContent = "…";
    try {
      for (const alias of aliases) await listOf(alias, true);
      message.textContent = "lists made again";
      const open = tree.querySelector(".layer-objects[aria-expanded=true]");
      if (open) { open.setAttribute("aria-expanded", "false"); open.click(); }
    } catch (e) {
      message.textContent = e.message;
    }
  });

  window.addEventListener("nk-layers-shown", (event) => {
    ++opened;
    lists = new Map();
    status.objList = null;
    tree.replaceChildren();
    message.textContent = "";
    addNodes(event.detail.tree, tree);
    panel.hidden = tree.children.length === 0;
  });
})();
