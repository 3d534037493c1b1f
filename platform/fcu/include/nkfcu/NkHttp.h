// HTTP client on libcurl, in the shape of a session / connection / request file.
#pragma once
#include <memory>
#include <string>

#include "nkfcu/NkString.h"

class CNkHttpConnection;
class CNkHttpFile;

class NKFCU_API CNkInternetSession {
 public:
  explicit CNkInternetSession(const NkWChar* agent = nullptr, uint32_t context = 1,
                              uint32_t accessType = 0, const NkWChar* proxy = nullptr,
                              const NkWChar* proxyBypass = nullptr, uint32_t flags = 0);
  ~CNkInternetSession();
  CNkInternetSession(const CNkInternetSession&) = delete;
  CNkInternetSession& operator=(const CNkInternetSession&) = delete;
  CNkHttpConnection* GetHttpConnection(const NkWChar* server, uint32_t flags = 0, uint16_t port = 0,
                                       const NkWChar* user = nullptr,
                                       const NkWChar* password = nullptr);  // new; caller deletes
  void SetTimeouts(uint32_t connectMs, uint32_t totalMs);  // defaults 10000 and 30000
  void Close();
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
  bool AddRequestHeaders(const NkWChar* headers, uint32_t flags, int length = -1);
  bool SendRequest(const NkWChar* headers = nullptr, uint32_t headersLength = 0,
                   const void* body = nullptr, uint32_t bodyLength = 0);
  bool QueryInfoStatusCode(uint32_t& status) const;
  virtual bool ReadString(CNkString& piece);
  bool ReadAll(std::string& bytes);
  virtual ~CNkHttpFile();
  CNkHttpFile(const CNkHttpFile&) = delete;
  CNkHttpFile& operator=(const CNkHttpFile&) = delete;
  struct Impl;

 private:
  friend class CNkHttpConnection;
  explicit CNkHttpFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};
