// The login form's POST (application/x-www-form-urlencoded, field "token"). Neither the access
// token nor the JWT is logged; the answer body carries only the outcome.
#include <cstring>
#include <string>
#include <vector>

#include "FormFields.h"
#include "LoginEndpoint.h"
#include "norka/NorkaTileset.h"

namespace nkhost {
namespace {

HttpResponse JsonAnswer(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.Set("Content-Type", "application/json");
  response.Set("Cache-Control", "no-store");
  response.body = std::move(body);
  return response;
}

// The error member of the library's answer ({"Error":{...}}), without anything else it holds.
std::string ErrorMember(const char* answer) {
  const char* error = answer != nullptr ? std::strstr(answer, "\"Error\"") : nullptr;
  if (error == nullptr) return "{\"Error\":{\"ErrorCode\":1}}";
  std::string tail(error);
  while (!tail.empty() && tail.back() != '}') tail.pop_back();
  return "{" + tail;
}

}  // namespace

HttpResponse AnswerLogin(const HttpRequest& request) {
  const std::string_view type = request.Header("content-type");
  if (type.substr(0, type.find(';')) != "application/x-www-form-urlencoded")
    return JsonAnswer(400, "{\"Error\":{\"ErrorCode\":6,\"DisplayText\":\"form expected\"}}");
  std::string token;
  if (!FormField(request.body, "token", token) || token.empty() ||
      token.find('\0') != std::string::npos)
    return JsonAnswer(400, "{\"Error\":{\"ErrorCode\":6,\"DisplayText\":\"no token\"}}");

  std::vector<char> cookie(4096, 0);
  int cookieSize = static_cast<int>(cookie.size());
  bool found = false;
  char* answer = nkLoginA(token.c_str(), nullptr, &found, cookie.data(), &cookieSize);
  // The token is a secret: wipe the copy once the library has it.
  std::memset(token.data(), 0, token.size());
  const std::string error = ErrorMember(answer);
  const bool ok = answer != nullptr && std::strstr(answer, "\"access_token\"") != nullptr;
  nkFreeMem(answer);

  static constexpr std::string_view kPrefix = "Set-Cookie: access_token=";
  const std::string_view line(cookie.data());
  if (!ok || line.substr(0, kPrefix.size()) != kPrefix) return JsonAnswer(401, error);
  std::string_view jwt = line.substr(kPrefix.size());
  jwt = jwt.substr(0, jwt.find_first_of("; \r\n"));
  if (jwt.empty()) return JsonAnswer(401, error);

  HttpResponse response = JsonAnswer(200, error);
  response.Set("Set-Cookie",
               "access_token=" + std::string(jwt) + "; Path=/; HttpOnly; SameSite=Strict");
  std::memset(cookie.data(), 0, cookie.size());
  return response;
}

}  // namespace nkhost
