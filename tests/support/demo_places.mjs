// The places of the demo depot's place search as its sources hold them, read with tools we did
// not write: jq gives the sources that "query/POIConfig.json" names, the sqlite3 shell the rows of
// the database source's table, and the local JSON source's file is read as stored.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { sqlite } from "./city_facts.mjs";

// {rows, streets}: the database source's places and the local JSON source's, each {name, lon, lat,
// z}, for the query folder of a depot.
export function demoPlaces(queryFolder) {
  const jq = (filter) => {
    const run = spawnSync("jq", ["-r", filter, path.join(queryFolder, "POIConfig.json")],
                          { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    return run.stdout.trim();
  };
  const database = (member) => jq(`.poi[] | select(.type == "Database") | ${member}`);
  const file = /Database=<workingDir>\\([^;]+)/.exec(database(".connection"))[1];
  const [lon, lat, z] = JSON.parse(database(".fieldinfo.valuefield"));
  assert.equal(database(".fieldinfo.jwd_or_xy"), "jwd");
  const rows = sqlite(path.join(queryFolder, file),
      `SELECT ${database(".fieldinfo.namefield")} AS name, ${lon} AS lon, ${lat} AS lat, ` +
      `${z} AS z FROM ${database(".tablename")} ORDER BY rowid`);
  const json = jq('.poi[] | select(.type == "LocalJson") | .connection');
  const streets = JSON.parse(fs.readFileSync(path.join(queryFolder, json), "utf8")).poi;
  return { rows, streets };
}
