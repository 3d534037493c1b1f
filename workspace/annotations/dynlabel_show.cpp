// Whether a project's annotations show by themselves: "autoShow" of DynLabelCfg.json, true
// unless the file says false. Reading makes no folder.
#include "annotations/CTalDynAnnotation.h"
#include "prjjson/PrjDocument.h"

namespace nkworkspace {

bool CTalDynAnnotation::SetAutoShow(bool on, Json& answer) {
  const std::u16string path = m_folder + u"/DynLabelCfg.json";
  CMyJsonObj stored;
  // A settings file that cannot be read holds nothing worth keeping beside this one switch.
  if (ReadPrjDocument(path, stored, nullptr)) stored.Adopt(Json::object());
  stored.Json()["autoShow"] = on;
  if (MaybeFailure bad = SavePrjDocument(path, stored)) {
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  return true;
}

Json CTalDynAnnotation::GetAutoShow() {
  bool on = true;
  CMyJsonObj stored;
  if (!ReadPrjDocument(m_folder + u"/DynLabelCfg.json", stored, nullptr)) {
    const auto it = stored.Json().find("autoShow");
    if (it != stored.Json().end() && it->is_boolean()) on = it->get<bool>();
  }
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["autoShow"] = on;
  return answer;
}

}  // namespace nkworkspace
