// The search over every source of the host: a condition with fields named by alias between a
// caret and a dollar sign ("^高度$ > 60"), or a plain text, which finds the objects whose name
// holds it, goes to /query/search; the objects found are listed under their source, and a click
// on one flies to it and highlights it (showing its source first when another is shown).
// window.nkStatus.find tells what was asked and found ({state: "searching" | "shown" | "failed",
// where, items: [{alias, geoClassId, objId, name, extent}], message}); window.nkStatus.found
// the object flown to ({state: "flying" | "done" | "failed", alias, geoClassId, objId, extent}).
"use strict";

(() => {
  // The alias the city's classes give their name fields.
  const kNameAlias = "名称";
  const form = document.getElementById("find");
  const field = document.getElementById("find-where");
  const message = document.getElementById("find-message");
  const list = document.getElementById("find-results");
  let asked = 0, flown = 0;

  function conditionOf(text) {
    if (text.includes("^")) return text;
    return `^${kNameAlias}$ LIKE '%${text.replaceAll("'", "''")}%'`;
  }

  const isExtent = (e) => Array.isArray(e) && e.length === 6 && e.every(Number.isFinite);

  function fly(item, button) {
    const mine = ++flown;
    for (const b of list.querySelectorAll("button"))
      b.setAttribute("aria-current", String(b === button));
    const { alias, geoClassId, objId, extent } = item;
    status.found = { state: "flying", alias, geoClassId, objId, extent };
    const done = (problem) => {
      if (mine === flown) status.found = { ...status.found, state: problem ? "failed" : "done" };
    };
    showObject({ alias, geoClassId, objId }, extent, done).catch((e) => { done(String(e)); report(e); });
  }

  function showItems(items, text) {
    message.textContent = text;
    list.replaceChildren();
    let heading = null;
    for (const item of items) {
      if (!heading || heading.dataset.alias !== item.alias) {
        heading = document.createElement("li");
        heading.className = "find-source";
        heading.dataset.alias = item.alias;
        heading.textContent = item.alias;
        list.append(heading);
      }
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = item.name;
      Object.assign(button.dataset, { alias: item.alias, geoClassId: String(item.geoClassId),
                                      objId: String(item.objId) });
      button.addEventListener("click", () => fly(item, button));
      const li = document.createElement("li");
      li.append(button);
      list.append(li);
    }
  }

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const text = field.value.trim();
    if (!text) return;
    const mine = ++asked;
    const where = conditionOf(text);
    status.find = { state: "searching", where, items: [], message: "" };
    showItems([], "Searching…");
    try {
      const response = await fetch(`/query/search?${new URLSearchParams({ where })}`);
      let answer = null;
      try { answer = await response.json(); } catch (e) { /* not JSON: reported below */ }
      if (mine !== asked) return;
      const error = answer && answer.Error;
      if (response.status === 401) askLogin("");
      else if (response.status === 403 && !(error && error.ErrorCode === 403))
        askLogin("This login may not read this.");
      if (!response.ok || !answer || (error && error.ErrorCode !== 0)) {
        const why = (error && error.DisplayText) || `HTTP ${response.status}`;
        status.find = { ...status.find, state: "failed", message: why };
        showItems([], `Search failed: ${why}`);
        return;
      }
      // Items by source, in the order of the answer's sources; one without an extent cannot be
      // flown to.
      const aliases = Array.isArray(answer.datasources) ? answer.datasources : [];
      const items = (answer.objs || [])
          .filter((o) => Number.isInteger(o.datasource) && aliases[o.datasource] !== undefined &&
                         Number.isInteger(o.geoClassId) && Number.isInteger(o.objId) &&
                         isExtent(o.extent))
          .map((o) => ({ alias: aliases[o.datasource], geoClassId: o.geoClassId, objId: o.objId,
                         name: String((o.fields && o.fields[kNameAlias]) || o.name || `#${o.objId}`),
                         extent: o.extent, order: o.datasource }))
          .sort((a, b) => a.order - b.order);
      status.find = { ...status.find, state: "shown", items };
      showItems(items, items.length === 0 ? "Nothing found" :
                       `${items.length} found in ${new Set(items.map((i) => i.alias)).size} of ${aliases.length} sources`);
    } catch (e) {
      if (mine === asked) {
        status.find = { ...status.find, state: "failed", message: String(e) };
        showItems([], `Search failed: ${e}`);
      }
    }
  });
  form.hidden = false;
})();
