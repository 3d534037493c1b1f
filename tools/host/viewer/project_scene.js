// What an opened project keeps for its scene: its dynamic annotations, shown as labels at their
// positions ("longitude,latitude,height"), and its saved roam path clips, one button each, which
// fly the camera through the clip's camera points ({x: longitude, y: latitude, z: height,
// heading, pitch, roll}, degrees) in the items' durations. window.nkStatus.labels lists the
// labels shown ({id, text, lon, lat, h}); window.nkStatus.roam tells how a flight goes
// ({state: "flying" | "done" | "failed", clipId, points, message}).
"use strict";

(() => {
  const panel = document.getElementById("roam");
  const list = document.getElementById("roam-list");
  let labels = [];
  let flight = 0;

  // [lon, lat, h] of a stored position, null when it is not three numbers.
  function positionOf(text) {
    const parts = String(text || "").split(",").map((p) => p.trim());
    if (parts.length !== 3 || parts.some((p) => p === "")) return null;
    const numbers = parts.map(Number);
    return numbers.every(Number.isFinite) ? numbers : null;
  }

  function clearScene() {
    for (const entity of labels) viewer.entities.remove(entity);
    labels = [];
    status.labels = [];
    status.roam = null;
    ++flight;
    list.replaceChildren();
    panel.hidden = true;
  }

  async function showLabels(depotName, project) {
    const url = `/dynlabel/list/${encodeURIComponent(depotName)}/${encodeURIComponent(project)}`;
    const answer = await fetchJson(url, "labels");
    if (!answer) return;
    for (const item of answer.Content || []) {
      const at = positionOf(item.position);
      if (!at) continue;
      // A picture annotation shows its writer's name; its picture stays with the project.
      const text = item.type === 0 ? String(item.content || "") : `[${item.userName || "picture"}]`;
      labels.push(viewer.entities.add({
        position: Cesium.Cartesian3.fromDegrees(at[0], at[1], at[2]),
        point: { pixelSize: 8, color: Cesium.Color.ORANGE, disableDepthTestDistance: Infinity },
        label: {
          text, font: "15px sans-serif", fillColor: Cesium.Color.WHITE,
          outlineColor: Cesium.Color.BLACK, outlineWidth: 3,
          style: Cesium.LabelStyle.FILL_AND_OUTLINE, pixelOffset: new Cesium.Cartesian2(0, -14),
          verticalOrigin: Cesium.VerticalOrigin.BOTTOM, disableDepthTestDistance: Infinity,
        },
      }));
      status.labels.push({ id: item.id, text, lon: at[0], lat: at[1], h: at[2] });
    }
  }

  // The camera points of a clip, in order, with the seconds each flight to one takes.
  function stepsOf(answer) {
    const steps = [];
    for (const item of answer.ClipItems || []) {
      const points = (item.cameraPoints || []).filter((p) =>
          [p.x, p.y, p.z].every(Number.isFinite));
      const seconds = Number.isFinite(item.duration) && item.duration > 0 ? item.duration : 2;
      for (const p of points) steps.push({ ...p, seconds: seconds / points.length });
    }
    return steps;
  }

  function flyStep(p) {
    return new Promise((resolve, reject) => {
      const degrees = (v, fallback) => Cesium.Math.toRadians(Number.isFinite(v) ? v : fallback);
      viewer.camera.flyTo({
        destination: Cesium.Cartesian3.fromDegrees(p.x, p.y, p.z),
        orientation: { heading: degrees(p.heading, 0), pitch: degrees(p.pitch, -45),
                       roll: degrees(p.roll, 0) },
        duration: p.seconds,
        complete: resolve,
        cancel: () => reject(new Error("the flight was interrupted")),
      });
    });
  }

  async function flyClip(depotName, project, clip) {
    const mine = ++flight;
    status.roam = { state: "flying", clipId: clip.id, points: 0, message: "" };
    try {
      const url = `/roam/clip/${encodeURIComponent(depotName)}/${encodeURIComponent(project)}/` +
                  `${encodeURIComponent(clip.id)}`;
      const answer = await fetchJson(url, `roam path ${clip.name}`);
      if (!answer || mine !== flight) return;
      const steps = stepsOf(answer);
      if (steps.length === 0) throw new Error(`roam path ${clip.name} has no camera points`);
      for (const step of steps) {
        await flyStep(step);
        if (mine !== flight) return;
        status.roam.points++;
      }
      status.roam.state = "done";
    } catch (e) {
      if (mine === flight) status.roam = { ...status.roam, state: "failed", message: String(e) };
    }
  }

  async function showClips(depotName, project) {
    const url = `/roam/clips/${encodeURIComponent(depotName)}/${encodeURIComponent(project)}`;
    const answer = await fetchJson(url, "roam paths");
    if (!answer) return;
    for (const clip of answer.Content || []) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = clip.name || `#${clip.id}`;
      button.dataset.clipId = String(clip.id);
      button.addEventListener("click", () => flyClip(depotName, project, clip));
      const li = document.createElement("li");
      li.append(button);
      list.append(li);
    }
    panel.hidden = list.children.length === 0;
  }

  window.addEventListener("nk-project-opened", (event) => {
    const { depot: depotName, project } = event.detail;
    clearScene();
    status.labels = [];
    Promise.all([showLabels(depotName, project), showClips(depotName, project)])
        .then(() => { status.sceneLoaded = project; })
        .catch(report);
  });
})();
