// ViDuveviZiraVavovi: the upload server. An HTTP server on IPv4 (NORKA_UPLOAD_BIND, default
// 127.0.0.1; NORKA_UPLOAD_PORT, default 0: the system picks) that stores uploads in
// NORKA_UPLOAD_DIR (default "upLod/" in the install folder):
//   POST /upload?name=<name>  the raw body becomes <folder>/<name>: {"Error":{"ErrorCode":0},
//                             "name":...,"size":n}; 400 (code 6) for a bad name, 413 (code 5)
//                             for a body above NORKA_UPLOAD_MAX_MB (default 1024), by its
//                             Content-Length before it is read or once a chunked body passes
//                             it; 500 (code 14) when it cannot be written
//   GET /files                {"Error":{"ErrorCode":0},"files":[{"name":...,"size":n}]} by name
//   GET /health               {"Error":{"ErrorCode":0}}
// No authentication: loopback only unless told otherwise; the host fronts it. SIGTERM or SIGINT
// stop it (exit 0).
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ProgramFolder.h"
#include "UploadFile.h"
#include "nkos/NkOsFile.h"

namespace {

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

std::string ErrorJson(int code, const char* text) {
  return std::string(R"({"Error":{"ErrorCode":)") + std::to_string(code) + R"(,"DisplayText":")" +
         text + "\"}}";
}

void Refuse(httplib::Response& res, int status, int code, const char* text) {
  res.status = status;
  // An unread body must not be taken for the next request.
  res.set_header("Connection", "close");
  res.set_content(ErrorJson(code, text), "application/json");
  // The answer to an "Expect: 100-continue" is written without the length otherwise, and a
  // client would wait for its end while sending the body after all.
  res.set_header("Content-Length", std::to_string(res.body.size()));
}

struct Settings {
  std::string folder;
  uint64_t maxBytes = 0;
};

// The checks a request passes before its body is read: 0 when it may be read.
int Precheck(const Settings& s, const httplib::Request& req, httplib::Response& res) {
  if (!IsUploadName(req.get_param_value("name"))) {
    Refuse(res, 400, 6, "name must be 1 to 128 of A-Z a-z 0-9 . _ - and not start with a dot");
    return 400;
  }
  if (req.has_header("Content-Length")) {
    const std::string text = req.get_header_value("Content-Length");
    char* end = nullptr;
    const unsigned long long length = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || length > s.maxBytes) {
      Refuse(res, 413, 5, "upload too large");
      return 413;
    }
  }
  return 0;
}

void Upload(const Settings& s, const httplib::Request& req, httplib::Response& res,
            const httplib::ContentReader& reader) {
  if (Precheck(s, req, res) != 0) return;
  const std::string name = req.get_param_value("name");
  UploadFile file(s.folder, name);
  if (!file.Opened()) {
    Refuse(res, 500, 14, "cannot create the upload file");
    return;
  }
  // A body past the limit is read on and dropped for a while before the refusal: closing on
  // unread bytes resets the connection, and the client would lose the answer with them.
  constexpr auto kDrain = std::chrono::seconds(10);
  std::chrono::steady_clock::time_point refusedAt;
  bool tooLarge = false, writeFailed = false;
  const bool read = reader([&](const char* data, size_t size) {
    if (tooLarge) return std::chrono::steady_clock::now() - refusedAt < kDrain;
    if (file.Size() + size > s.maxBytes) {
      tooLarge = true;
      refusedAt = std::chrono::steady_clock::now();
      return true;
    }
    if (!file.Write(data, size)) {
      writeFailed = true;
      return false;
    }
    return true;
  });
  if (tooLarge) return Refuse(res, 413, 5, "upload too large");
  if (writeFailed) return Refuse(res, 500, 14, "cannot write the upload file");
  if (!read) return Refuse(res, 400, 6, "the body could not be read");
  if (!file.Commit()) return Refuse(res, 500, 14, "cannot write the upload file");
  res.set_content(R"({"Error":{"ErrorCode":0},"name":")" + name + R"(","size":)" +
                      std::to_string(file.Size()) + "}",
                  "application/json");
}

void ListFiles(const Settings& s, httplib::Response& res) {
  std::vector<nkos::DirEntry> entries;
  (void)nkos::ScanDir(s.folder, u"*", entries);
  std::vector<std::pair<std::string, uint64_t>> files;
  for (const nkos::DirEntry& e : entries) {
    std::string name(e.name.begin(), e.name.end());
    if (!e.isDir && !e.isLink && IsUploadName(name)) files.emplace_back(name, e.size);
  }
  std::sort(files.begin(), files.end());
  std::string body = R"({"Error":{"ErrorCode":0},"files":[)";
  for (size_t i = 0; i < files.size(); ++i) {
    body += (i > 0 ? "," : "") + std::string(R"({"name":")") + files[i].first + R"(","size":)" +
            std::to_string(files[i].second) + "}";
  }
  res.set_content(body + "]}", "application/json");
}

}  // namespace

int main() {
  Settings s;
  const std::string install = InstallFolder();
  s.folder = Env("NORKA_UPLOAD_DIR", (install + "upLod/").c_str());
  if (s.folder.back() != '/') s.folder += '/';
  s.maxBytes = std::strtoull(Env("NORKA_UPLOAD_MAX_MB", "1024").c_str(), nullptr, 10) << 20;
  if (!nkos::MakeDirs(s.folder) && !nkos::IsDirectory(s.folder)) {
    std::fprintf(stderr, "ViDuveviZiraVavovi: cannot make %s\n", s.folder.c_str());
    return 2;
  }
  // Signals are taken by one thread with sigwait, so stop() never runs inside a handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  server.set_expect_100_continue_handler([&](const httplib::Request& req, httplib::Response& res) {
    const int refused = Precheck(s, req, res);
    return refused != 0 ? refused : 100;
  });
  server.Post("/upload",
              [&](const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) { Upload(s, req, res, reader); });
  server.Get("/files", [&](const httplib::Request&, httplib::Response& res) { ListFiles(s, res); });
  server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"Error":{"ErrorCode":0}})", "application/json");
  });

  const std::string bind = Env("NORKA_UPLOAD_BIND", "127.0.0.1");
  const int wanted = std::atoi(Env("NORKA_UPLOAD_PORT", "0").c_str());
  const int port = wanted > 0 ? (server.bind_to_port(bind, wanted) ? wanted : -1)
                              : server.bind_to_any_port(bind);
  if (port <= 0) {
    std::fprintf(stderr, "ViDuveviZiraVavovi: cannot listen on %s:%d\n", bind.c_str(), wanted);
    return 2;
  }
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  stopper.detach();
  server.listen_after_bind();
  return 0;
}
