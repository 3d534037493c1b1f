// The object-list file's text: the layer nodes as the foundation writes JSON, each node's list
// spliced in from its text.
#include "nkfcu/NkJson.h"
#include "objlist/ObjListSteps.h"

namespace nkquery {
namespace {
// Serializes the layer tree in one recursive pass, appending to the caller's string. In a node, an
// unsigned "objs" is an index into the lists and is replaced by that list's comma-joined text in
// brackets. "layers" recurses, so nested nodes get the same treatment, and other values go through
// the plain JSON writer.
void WriteNode(const Json& node, const std::vector<ListedObjects>& lists, std::string& out) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : node.get_ref<const Json::object_t&>()) {
    if (!first) out.push_back(',');
    first = false;
    NkWriteJsonString(key, out);
    out.push_back(':');
    if (key == "objs" && value.is_number_unsigned()) {
      out.push_back('[');
      out += lists[value.get<size_t>()].text;
      out.push_back(']');
    } else if (key == "layers" && value.is_array()) {
      out.push_back('[');
      for (size_t i = 0; i < value.size(); ++i) {
        if (i != 0) out.push_back(',');
        if (value[i].is_object()) {
          WriteNode(value[i], lists, out);
        } else {
          NkWriteJson(value[i], out);
        }
      }
      out.push_back(']');
    } else {
      NkWriteJson(value, out);
    }
  }
  out.push_back('}');
}
}  // namespace

void WriteObjListDocument(const ObjListDocument& document, std::string& out) {
  size_t listed = 0;
  for (const ListedObjects& list : document.lists) listed += list.text.size() + 2;
  // The 2 added per list covers its brackets, and 4096 is a flat allowance for the tree: texts of
  // 100 and 50 bytes reserve 102 + 52 + 4096 = 4250.
  out.reserve(out.size() + listed + 4096);
  WriteNode(document.tree, document.lists, out);
}
}  // namespace nkquery
