// Object lists of layer trees, saved as "<name>.json" in a folder that the host names: for every
// leaf layer (a root tileset URL of a package data source) the objects of its class with a
// display name, extent and tile id. The folder's "config.json" names the display-name field
// ("NameField", "NameFieldAlias"). Folders and names are ANSI, requests UTF-8 JSON; every answer
// is a new NUL-terminated UTF-8 JSON text for nkFreeMem.
#pragma once

namespace nkquery {
// {"Error":{"ErrorCode":0}} once the list is saved, else an error JSON (8 NULL folder or a name
// that is no plain file name, 6 request not JSON, 2 no field in "config.json" or no "layers"
// array, the file error when it cannot be saved).
char* ObjListUpdate(const char* layers, const char* folder, const char* name);
// The saved list (*found true), or an error JSON (*found false). found may be NULL.
char* ObjListGet(const char* folder, const char* name, bool* found);
}  // namespace nkquery
