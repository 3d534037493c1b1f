// HTTP client on libcurl, in the shape of a session / connection / request file. Objects are
// used by one thread at a time; a connection or file outlives the objects that made it safely.
// Transport failures answer false and set nkos::GetLastError to 12029 (cannot connect),
// 12002 (time-out), 12007 (name not resolved) or 12004 (anything else).
#pragma once
#include <memory>
#include <string>

#include "nkfcu/NkString.h"

class CNkHttpConnection;
class CNkHttpFile;

class NKFCU_API CNkInternetSession {
 public:
  // accessType 0: the proxy environment (http_proxy, no_proxy); 1: direct; 3: `proxy` with the
  // bypass list `proxyBypass` (";" or blank separated). agent NULL: no User-Agent header.
  explicit CNkInternetSession(const NkWChar* agent = nullptr, uint32_t context = 1,
                              uint32_t accessType = 0, const NkWChar* proxy = nullptr,
                              const NkWChar* proxyBypass = nullptr, uint32_t flags = 0);
  ~CNkInternetSession();
  CNkInternetSession(const CNkInternetSession&) = delete;
  CNkInternetSession& operator=(const CNkInternetSession&) = delete;
  CNkHttpConnection* GetHttpConnection(const NkWChar* server, uint32_t flags = 0, uint16_t port = 0,
                                       const NkWChar* user = nullptr,
                                       const NkWChar* password = nullptr);  // new; caller deletes
  // Also for connections made before; 0 leaves libcurl's default (no total limit).
  void SetTimeouts(uint32_t connectMs, uint32_t totalMs);  // defaults 10000 and 30000
  void Close();  // nothing to free: connections and files keep what they need
  struct Settings;

 private:
  std::shared_ptr<Settings> m_settings;
};

class NKFCU_API CNkHttpConnection {
 public:
  CNkHttpFile* OpenRequest(int verb, const NkWChar* objectPath, const NkWChar* referer = nullptr,
                           uint32_t context = 1, const NkWChar** acceptTypes = nullptr,
                           const NkWChar* version = nullptr, uint32_t flags = 0);  // new
  ~CNkHttpConnection();
  CNkHttpConnection(const CNkHttpConnection&) = delete;
  CNkHttpConnection& operator=(const CNkHttpConnection&) = delete;
  struct Impl;

 private:
  friend class CNkInternetSession;
  explicit CNkHttpConnection(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> m_impl;
};

class NKFCU_API CNkHttpFile {
 public:
  // "Name: value" lines separated by CRLF; length -1 = up to the NUL. Flags 0x10000000: add only
  // when the name is not set yet (else false, error 12155); 0x80000000: replace. A malformed line
  // refuses the whole call (false, error 87).
  bool AddRequestHeaders(const NkWChar* headers, uint32_t flags, int length = -1);
  // Performs the request; redirects (at most 5, http and https) are followed. The answer body is
  // kept up to 64 MiB, a larger one fails. An HTTP error status is an answer, not a failure.
  bool SendRequest(const NkWChar* headers = nullptr, uint32_t headersLength = 0,
                   const void* body = nullptr, uint32_t bodyLength = 0);
  bool QueryInfoStatusCode(uint32_t& status) const;  // false (status untouched) before an answer
  // The next at most 4096 body bytes packed two to a unit, low byte first, an odd last byte
  // padded with 0; false (and an empty piece) at the end or before an answer.
  virtual bool ReadString(CNkString& piece);
  bool ReadAll(std::string& bytes);  // the body bytes not read yet; false before an answer
  virtual ~CNkHttpFile();
  CNkHttpFile(const CNkHttpFile&) = delete;
  CNkHttpFile& operator=(const CNkHttpFile&) = delete;
  struct Impl;

 private:
  friend class CNkHttpConnection;
  explicit CNkHttpFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};
