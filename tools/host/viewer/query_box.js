// The condition search of the viewer: a where condition on one class of the shown data source
// goes to /query/extent/<alias>, and the camera flies to the union of the extents found (longitude,
// latitude and height of each object). window.nkStatus.query tells the browser tests what was
// asked and found: {state: "asking" | "flying" | "done" | "failed", where, geoClassType, count,
// extent: [west, south, east, north, minHeight, maxHeight], message}. A condition can be saved
// under a name and loaded again (/query/config/<alias>, a document {"info": {"cfgName"},
// "geoClassType", "where"}); window.nkStatus.queryConfig tells how that went: {state: "saving" |
// "saved" | "loading" | "loaded" | "failed", name, message}.
"use strict";

(() => {
  const form = document.getElementById("query");
  const whereField = document.getElementById("query-where");
  const classField = document.getElementById("query-class");
  const message = document.getElementById("query-message");
  let asked = 0;

  // The union of the objects' extents, null when none has one.
  function unionOf(objs) {
    let u = null;
    for (const o of objs || []) {
      const e = o.extent;
      if (!Array.isArray(e) || e.length !== 6 || !e.every(Number.isFinite)) continue;
      if (!u) { u = [...e]; continue; }
      u = [Math.min(u[0], e[0]), Math.min(u[1], e[1]), Math.max(u[2], e[2]),
           Math.max(u[3], e[3]), Math.min(u[4], e[4]), Math.max(u[5], e[5])];
    }
    return u;
  }

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const ask = ++asked;
    const where = whereField.value.trim();
    const geoClassType = classField.value.trim() || "BUILDING";
    const alias = (tilesets.find((t) => t.nkAlias) || {}).nkAlias || source;
    status.query = { state: "asking", where, geoClassType, count: 0, extent: null, message: "" };
    message.textContent = "…";
    const finish = (state, text) => {
      if (ask !== asked) return;
      status.query = { ...status.query, state, message: text || "" };
      message.textContent = text || `${status.query.count} found`;
    };
    try {
      const query = new URLSearchParams({ where, geoClassType });
      const response = await fetch(`/query/extent/${encodeURIComponent(alias)}?${query}`);
      let answer = null;
      try { answer = await response.json(); } catch (e) { /* not JSON: reported below */ }
      if (ask !== asked) return;
      const error = answer && answer.Error;
      // A 403 of the condition guard carries its own code; the host's refusal asks for a login.
      if (response.status === 401) askLogin("");
      else if (response.status === 403 && !(error && error.ErrorCode === 403))
        askLogin("This login may not read this.");
      if (!response.ok || !answer || (error && error.ErrorCode !== 0)) {
        finish("failed", (error && error.DisplayText) || `HTTP ${response.status}`);
        return;
      }
      const extent = unionOf(answer.objs);
      status.query = { ...status.query, count: (answer.objs || []).length, extent };
      if (!extent) { finish("done", "nothing found"); return; }
      status.query.state = "flying";
      flyToExtent(extent, (problem) => finish(problem ? "failed" : "done", problem));
    } catch (e) {
      finish("failed", String(e));
    }
  });
  // The configurations belong to the source whose tilesets are shown.
  const nameField = document.getElementById("query-name");
  const shownAlias = () => (tilesets.find((t) => t.nkAlias) || {}).nkAlias || shownSource;

  async function keep(state, name, request) {
    status.queryConfig = { state, name, message: "" };
    message.textContent = "…";
    const response = await fetch(request.url, request.init);
    let answer = null;
    try { answer = await response.json(); } catch (e) { /* not JSON: reported below */ }
    if (response.status === 401) askLogin("");
    else if (response.status === 403) askLogin("This login may not change this.");
    const error = answer && answer.Error;
    if (!response.ok || !answer || (error && error.ErrorCode !== 0)) {
      const text = (error && error.DisplayText) || `HTTP ${response.status}`;
      status.queryConfig = { state: "failed", name, message: text };
      message.textContent = text;
      return null;
    }
    return answer;
  }

  document.getElementById("query-save").addEventListener("click", async () => {
    const name = nameField.value.trim();
    if (!name) { nameField.focus(); return; }
    const doc = { info: { cfgName: name }, geoClassType: classField.value.trim() || "BUILDING",
                  where: whereField.value.trim() };
    const url = `/query/config/${encodeURIComponent(shownAlias())}`;
    const init = { method: "POST", headers: { "Content-Type": "application/json" },
                   body: JSON.stringify(doc) };
    if (!(await keep("saving", name, { url, init }))) return;
    status.queryConfig = { state: "saved", name, message: "" };
    message.textContent = `saved as ${name}`;
  });

  document.getElementById("query-load").addEventListener("click", async () => {
    const name = nameField.value.trim();
    if (!name) { nameField.focus(); return; }
    const url = `/query/config/${encodeURIComponent(shownAlias())}/${encodeURIComponent(name)}`;
    const doc = await keep("loading", name, { url, init: {} });
    if (!doc) return;
    if (typeof doc.where !== "string") {
      status.queryConfig = { state: "failed", name, message: "the configuration holds no condition" };
      message.textContent = status.queryConfig.message;
      return;
    }
    classField.value = typeof doc.geoClassType === "string" ? doc.geoClassType : "BUILDING";
    whereField.value = doc.where;
    status.queryConfig = { state: "loaded", name, message: "" };
    form.requestSubmit();
  });
  form.hidden = false;
})();
