// The condition search of the viewer: a where condition on one class of the shown data source
// goes to /query/extent/<alias>, and the camera flies to the union of the extents found (longitude,
// latitude and height of each object). window.nkStatus.query tells the browser tests what was
// asked and found: {state: "asking" | "flying" | "done" | "failed", where, geoClassType, count,
// extent: [west, south, east, north, minHeight, maxHeight], message}.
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

  // Flies so that the whole box stands in the view, looking down at it at an angle.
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
  form.hidden = false;
})();
