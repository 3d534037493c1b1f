// Draco variants of layer addresses.
#include <strings.h>

#include <cctype>
#include <deque>
#include <utility>

#include "projects/LayerUris.h"

namespace nkworkspace {
namespace {

// Renames the ".json" addresses in a layer tree to match the draco setting that applies to each
// layer. UpdateLayerUris walks the tree in place, level by level, handing the nearest setting down
// through OwnDraco; AdjustLayerUri then splits off the extension and AdjustBase adds or strips the
// "_ver" part. Where neither a layer nor its ancestors set draco, the uri stays as it is.
constexpr size_t kExtLength = 5;  // ".json"

std::optional<bool> OwnDraco(const Json& layer, std::optional<bool> inherited) {
  const auto config = layer.find("config");
  if (config != layer.end() && config->is_object()) {
    const auto draco = config->find("draco");
    if (draco != config->end() && draco->is_boolean()) return draco->get<bool>();
  }
  return inherited;
}

// With draco, "a/tile" and "a/tile_ver" both become "a/tile_verr", while "a/tile_verk" stays.
// Without it, "a/tile_verr" and "a/tile_verk" go back to "a/tile", and "a/tile_ver" stays.
std::string AdjustBase(std::string base, bool draco) {
  // Only the file part carries the version: folders and data-source names may hold "_ver" too.
  const size_t sep = base.find_last_of("/\\");
  const size_t start = sep == std::string::npos ? 0 : sep + 1;
  std::string lower = base;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t pos = lower.find("_ver", start);
  if (pos == start) pos = std::string::npos;  // a suffix needs a name in front of it
  const bool found = pos != std::string::npos;
  const bool endsWithVer = found && pos + 4 == base.size();
  if (draco) {
    if (!found) return base + "_verr";
    if (endsWithVer) return base + "r";
    return base;
  }
  const char last = base.empty()
                        ? '\0'
                        : static_cast<char>(std::tolower(static_cast<unsigned char>(base.back())));
  if (found && !endsWithVer && (last == 'k' || last == 'r')) return base.substr(0, pos);
  return base;
}

}  // namespace

std::string AdjustLayerUri(const std::string& uri, bool draco) {
  if (uri.size() < kExtLength || strcasecmp(uri.c_str() + uri.size() - kExtLength, ".json") != 0)
    return uri;
  std::string base = uri.substr(0, uri.size() - kExtLength);
  return AdjustBase(std::move(base), draco) + ".json";
}

void UpdateLayerUris(Json& layers) {
  // Holds pointers into the tree, valid because the walk replaces string values and never adds or
  // removes elements.
  std::deque<std::pair<Json*, std::optional<bool>>> queue;
  queue.emplace_back(&layers, std::nullopt);
  while (!queue.empty()) {
    auto [array, inherited] = queue.front();
    queue.pop_front();
    for (Json& layer : *array) {
      if (!layer.is_object()) continue;
      const std::optional<bool> draco = OwnDraco(layer, inherited);
      const auto children = layer.find("layers");
      // A group only passes its setting on and its own uri is left alone; an empty list makes the
      // layer a leaf.
      if (children != layer.end() && children->is_array() && !children->empty()) {
        queue.emplace_back(&*children, draco);
        continue;
      }
      if (!draco) continue;
      const auto uri = layer.find("uri");
      if (uri != layer.end() && uri->is_string())
        *uri = AdjustLayerUri(uri->get<std::string>(), *draco);
    }
  }
}

}  // namespace nkworkspace
