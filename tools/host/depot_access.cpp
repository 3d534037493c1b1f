// The read right on a depot's projects (see AccessCheck.h). The library checks rights of data
// sources only, so the depot's own rule is read here from its registry entry; the JWT is checked
// by the library and never logged.
#include <nlohmann/json.hpp>
#include <optional>

#include "AccessCheck.h"
#include "norka/NorkaTileset.h"

namespace nkhost {
namespace {

using Json = nlohmann::json;

// A level of an access rule ("none", "read", "write"): whether it lets one read; fallback when
// the level is missing or not one of them.
bool Reads(const Json* level, bool fallback) {
  if (level == nullptr || !level->is_string()) return fallback;
  const std::string& text = level->get_ref<const std::string&>();
  if (text == "read" || text == "write") return true;
  return text == "none" ? false : fallback;
}

const Json* Member(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string FoldAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The "user" of a JWT the library has verified; nullopt when it is not valid, empty when its
// payload names no user this host can read (an ANSI name that is not UTF-8).
std::optional<std::string> VerifiedUser(const std::string& jwt) {
  char* payload = nkGetJWTAccessTokenPayload(jwt.c_str());
  if (payload == nullptr) return std::nullopt;
  const Json claims = Json::parse(payload, nullptr, false);
  nkFreeMem(payload);
  const auto user = claims.is_object() ? claims.find("user") : claims.end();
  return user != claims.end() && user->is_string() ? user->get<std::string>() : std::string();
}

}  // namespace

Access DepotReadAccess(const HttpRequest& request, const std::string& depot) {
  if (!nkUsingSecurityCheck()) return Access::Open;
  char* definition = nkGetDepotDefA(depot.c_str());
  // The library looks a missed depot up again after a registry reload; so must its rule, or a
  // depot added since the last read would be served under no rule at all.
  if (definition == nullptr) {
    (void)nkReloadDataSources();
    definition = nkGetDepotDefA(depot.c_str());
  }
  if (definition == nullptr) return Access::Public;
  const Json entry = Json::parse(definition, nullptr, false);
  nkFreeMem(definition);
  const Json none = Json::object();
  const auto ruleIt = entry.is_object() ? entry.find("dataSourceAccess") : entry.end();
  const Json& rule = ruleIt != entry.end() && ruleIt->is_object() ? *ruleIt : none;
  if (Reads(Member(rule, "anonymous"), false)) return Access::Public;
  const std::string jwt = RequestJwt(request);
  if (jwt.empty()) return Access::NoCredentials;
  const std::optional<std::string> user = VerifiedUser(jwt);
  if (!user) return Access::Denied;
  bool canRead = Reads(Member(rule, "authenticated"), true);
  const Json* users = Member(rule, "users");
  if (users != nullptr && users->is_object()) {
    for (const auto& [name, level] : users->items()) {
      if (user->empty() || FoldAscii(name) != FoldAscii(*user)) continue;
      canRead = Reads(&level, false);
      break;
    }
  }
  return canRead ? Access::Granted : Access::Denied;
}

}  // namespace nkhost
