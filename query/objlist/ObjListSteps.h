// The steps of an object-list update: the tree of layers rebuilt node by node, and for each leaf
// the objects of its class with a display name, extent and tile id.
//
// A node is found by the names of its path, compared without regard to case; the path is a list
// of names, so a name holding "\" stays one node. Empty names are skipped, so a nameless leaf at
// the top writes on the document's root.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collect/Collect.h"
#include "common/Failure.h"
#include "nkfcu/NkString.h"

namespace nkquery {
using LayerPath = std::vector<std::string>;  // UTF-8 names from the top down

// "NameField" and "NameFieldAlias" of the folder's "config.json".
struct NameConfig {
  CNkString field, alias;
  bool Wanted() const { return !field.IsEmpty() || !alias.IsEmpty(); }
};

// The text in SQL quotes (double for names, single for texts), inner quotes doubled.
std::u16string QuotedSql(std::u16string_view text, char16_t quote);

// The registered field of the class that holds display names: the configured field when the class
// has it, else the first whose alias equals the configured alias (case ignored); NULL when none.
// Borrowed from the call's field lists.
const CNkField* FindNameFieldOfClass(CollectCall& call, int32_t classId, const NameConfig& names);

// Objects listed as JSON text, comma-separated.
struct ListedObjects {
  std::string text;
  size_t count = 0;
};

// What the queries of one leaf gave: the objects kept, whether any object was collected (an
// object without a display name is collected yet left out), or the query's error.
struct LeafObjects {
  ListedObjects objs;
  bool collected = false;
  Json error;  // {"ErrorCode","DisplayText"} of a failed query, else null
};

// The document being built. Its tree holds the layer nodes; the objects, which make nearly all of
// the file, stay text: a node's "objs" holds the index of its list in lists.
struct ObjListDocument {
  Json tree = Json::object();
  std::vector<ListedObjects> lists;
};

// Room for every member a node or the document gets: an object that grows copies its members.
void ReserveMembers(Json& node);

// The node at the path, made with its missing ancestors; the root for an empty path.
Json& FindOrAddLayerNode(const LayerPath& path, Json& document);

// The objects of the model class that rows of the name class refer to (REFMODELNAME and
// REFMODELCLASS), each {"objId","tileId","extent","geoclass","name"}; at most 10001. False when
// the name class has no name field or does not open, or the query fails (the error then holds
// the data source's error).
bool QueryLayerObjects(CollectCall& call, int32_t nameClassId, CNkGeoClass* modelClass,
                       const NameConfig& names, LeafObjects& leaf);

// Appends the leaf's objects to the list of the node at parent + name and answers how many; a
// query error is copied onto the node instead.
int WriteLayerObjList(const LayerPath& parent, const std::string& name, const std::string& uri,
                      int32_t classId, LeafObjects& leaf, ObjListDocument& document);

// Lists every leaf under the layers array into the document; answers the objects listed.
int BuildObjListOfLayer(const LayerPath& parent, const Json& layers, const NameConfig& names,
                        ObjListDocument& document);

// The document as compact JSON text, the lists written in their nodes' place, appended to out.
void WriteObjListDocument(const ObjListDocument& document, std::string& out);
}  // namespace nkquery
