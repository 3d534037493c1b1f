// GET and POST /objlist/<alias> (see SavedEndpoints.h). The library takes a leaf's data source
// from its tileset address, so the layer list it is given is made with the data-source name as
// the address prefix rather than the host's /tiles/<alias>/; a list is saved under the alias.
#include <cstring>

#include "LibraryJson.h"
#include "PathNames.h"
#include "ResponseForms.h"
#include "SavedEndpoints.h"
#include "norka/NorkaTileset.h"

namespace nkhost {
namespace {

bool NamesPackage(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name.find(".nkx") != std::string::npos;
}

HttpAnswer SavedList(const std::string& folder, const std::string& alias) {
  bool found = false;
  char* json = nkObjList_GetA(folder.c_str(), alias.c_str(), &found);
  HttpAnswer answer = JsonTextAnswer(json, json != nullptr ? std::strlen(json) : 0);
  // A list is a document with its own "Error" member; a missing one is not yet made.
  if (found)
    answer.status = 200;
  else if (answer.status == 200)
    answer.status = 404;
  return answer;
}

}  // namespace

HttpResponse AnswerObjList(const HostContext& context, const HttpRequest& request) {
  std::string alias;
  if (!PlainComponents(request.path, "/objlist/", 1, &alias))
    return Plain(400, "expected /objlist/<alias>\n");
  const auto source = context.sources.find(alias);
  if (source == context.sources.end()) return Plain(404, "no such source\n");
  if (context.objListDir.empty()) return Plain(404, "this host keeps no lists (--lists)\n");
  const bool update = request.method == "POST";
  const Access access =
      update ? WriteAccess(request, source->second) : ReadAccess(request, source->second);
  if (access == Access::NoCredentials || access == Access::Denied)
    return RefusalAnswer(access, update);
  if (!update) return FromLibrary(SavedList(context.objListDir, alias), access);

  if (!NamesPackage(source->second))
    return Plain(409, "object lists are kept for package sources (.nkx) only\n");
  HttpAnswer layers = AnswerLayerList(source->second, "/" + source->second + "/");
  if (layers.status != 200) return FromLibrary(std::move(layers), access);
  char* json = nkObjList_UpdateA(layers.body.c_str(), context.objListDir.c_str(), alias.c_str());
  HttpAnswer made = JsonTextAnswer(json, json != nullptr ? std::strlen(json) : 0);
  HttpResponse response = FromLibrary(
      made.status == 200 ? SavedList(context.objListDir, alias) : std::move(made), access);
  response.Set("Cache-Control", "no-store");
  return response;
}

}  // namespace nkhost
