// Layer addresses of a project's layer list, adjusted to the Draco setting of each layer. A
// leaf's address "<base>.json" names a tileset document; the letter that ends a version suffix
// "_ver<...>" of its last path component chooses the tile body, "r" and "k" the Draco ones.
#pragma once
#include <optional>
#include <string>

#include "answers/Answers.h"

namespace nkworkspace {

// Walks the array breadth-first; each layer takes "config"."draco" when it is a boolean, else
// the setting of the group above it (none at the top). Groups (a non-empty "layers") keep their
// own address.
void UpdateLayerUris(Json& layers);
// The address of a leaf with the Draco setting draco; unchanged when it is no ".json" address.
std::string AdjustLayerUri(const std::string& uri, bool draco);

}  // namespace nkworkspace
