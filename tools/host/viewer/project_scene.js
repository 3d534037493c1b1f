// What an opened project keeps for its scene: its dynamic annotations, shown as labels at their
// positions ("longitude,latitude,height"), and its saved roam path clips, one button each, which
// fly the camera through the clip's camera points ({x: longitude, y: latitude, z: height,
// heading, pitch, roll}, degrees) in the items' durations; the road-axis lines that the project
// file names in "roamLines" fly along their points at the line's default speed (metres a second),
// looking the way the line goes. window.nkStatus.labels lists the
// labels shown ({id, text, lon, lat, h}); window.nkStatus.roam tells how a flight goes
// ({state: "flying" | "done" | "failed", clipId | line, points, message}).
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
    status.sceneLoaded = null;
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

  // The legs of a road-axis path: from each point to the next, with the heading of the way the
  // line goes (a point's direction is it minus the next one) and the seconds at the speed.
  function legsOf(items) {
    const points = items.map((i) => i.position).filter((p) => p && [p.x, p.y, p.z].every(Number.isFinite));
    const legs = [];
    for (let i = 0; i < points.length; ++i) {
      const from = points[Math.max(i - 1, 0)], to = points[i];
      const a = Cesium.Cartesian3.fromDegrees(from.x, from.y, from.z);
      const b = Cesium.Cartesian3.fromDegrees(to.x, to.y, to.z);
      const ahead = points[Math.min(i + 1, points.length - 1)];
      const [p, q] = i + 1 < points.length ? [to, ahead] : [from, to];
      const heading = Math.atan2((q.x - p.x) * Math.cos(Cesium.Math.toRadians(p.y)), q.y - p.y);
      const speed = Number.isFinite(items[i].defaultSpeed) && items[i].defaultSpeed > 0
                        ? items[i].defaultSpeed : 20;
      legs.push({ x: to.x, y: to.y, z: to.z, heading: Cesium.Math.toDegrees(heading), pitch: 0,
                  roll: 0, seconds: Math.max(Cesium.Cartesian3.distance(a, b) / speed, 0.5) });
    }
    return legs;
  }

  async function flyLine(depotName, project, line) {
    const mine = ++flight;
    status.roam = { state: "flying", line, points: 0, message: "" };
    try {
      const url = `/roam/axis/${encodeURIComponent(depotName)}/${encodeURIComponent(project)}/` +
                  `${encodeURIComponent(line)}`;
      const answer = await fetchJson(url, `road-axis path ${line}`);
      if (!answer || mine !== flight) return;
      const legs = legsOf(answer.VazuItems || []);
      if (legs.length === 0) throw new Error(`road-axis path ${line} has no points`);
      for (const leg of legs) {
        await flyStep(leg);
        if (mine !== flight) return;
        status.roam.points++;
      }
      status.roam.state = "done";
    } catch (e) {
      if (mine === flight) status.roam = { ...status.roam, state: "failed", message: String(e) };
    }
  }

  function addButton(text, data, fly) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = text;
    Object.assign(button.dataset, data);
    button.addEventListener("click", fly);
    const li = document.createElement("li");
    li.append(button);
    list.append(li);
  }

  async function showClips(depotName, project, doc) {
    for (const line of (doc && Array.isArray(doc.roamLines) ? doc.roamLines : [])) {
      if (typeof line === "string" && line)
        addButton(`Road: ${line}`, { roamLine: line }, () => flyLine(depotName, project, line));
    }
    const url = `/roam/clips/${encodeURIComponent(depotName)}/${encodeURIComponent(project)}`;
    const answer = await fetchJson(url, "roam paths");
    if (!answer) return;
    for (const clip of answer.Content || []) {
      addButton(clip.name || `#${clip.id}`, { clipId: String(clip.id) },
                () => flyClip(depotName, project, clip));
    }
    panel.hidden = list.children.length === 0;
  }

  window.addEventListener("nk-project-opened", (event) => {
    const { depot: depotName, project, doc } = event.detail;
    clearScene();
    Promise.all([showLabels(depotName, project), showClips(depotName, project, doc)])
        .then(() => { status.sceneLoaded = project; })
        .catch(report);
  });
})();
