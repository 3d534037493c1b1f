// One HTTP request to a map service through the foundation's client.
#include <memory>

#include "nkcore/dbdatasource.h"
#include "nkfcu/NkHttp.h"
#include "places/PlaceSources.h"

namespace nkquery {
namespace {

// Performs one blocking request and reduces the outcome to true or false: session, connection,
// request, header, send, status, then body. The caller's body is assigned only after the status
// and the read have succeeded, so a failure leaves it as it was. Exceptions derived from
// std::exception also end as false.
constexpr uint32_t kKeepConnection = 0x00400000;
constexpr uint32_t kExistingConnection = 0x20000000;
constexpr uint32_t kSecure = 0x00800000;
constexpr uint32_t kAddIfNew = 0x10000000;
constexpr int kVerbPost = 0, kVerbGet = 1;

}  // namespace

bool PostHttpRequest(std::string& body, const CNkDBConnectionInfo& connection,
                     const NkWChar* headerLine, const std::string& requestBody,
                     const HttpTimeouts& timeouts) {
  try {
    // Session, connection and file are declared in this order so that they are destroyed in
    // reverse, the file first and the session last.
    CNkInternetSession session(nullptr, 1, 0, nullptr, nullptr, 0);
    session.SetTimeouts(timeouts.connectMs, timeouts.totalMs);
    const int port = connection.GetPort();
    std::unique_ptr<CNkHttpConnection> http(session.GetHttpConnection(
        connection.GetServer(), kKeepConnection,
        static_cast<uint16_t>(port > 0 && port <= 0xFFFF ? port : 0), nullptr, nullptr));
    if (!http) return false;
    const uint32_t flags = kExistingConnection | (connection.IsSecure() ? kSecure : 0u);
    // The verb follows from the body: an empty one makes this a GET.
    std::unique_ptr<CNkHttpFile> file(http->OpenRequest(requestBody.empty() ? kVerbGet : kVerbPost,
                                                        connection.GetDatabase(), nullptr, 1,
                                                        nullptr, nullptr, flags));
    if (!file) return false;
    file->AddRequestHeaders(headerLine, kAddIfNew, -1);
    if (!file->SendRequest(nullptr, 0, requestBody.data(),
                           static_cast<uint32_t>(requestBody.size())))
      return false;
    uint32_t status = 0;
    if (!file->QueryInfoStatusCode(status) || status != 200) return false;
    std::string bytes;
    if (!file->ReadAll(bytes)) return false;
    body.assign(bytes.data(),
                bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace nkquery
