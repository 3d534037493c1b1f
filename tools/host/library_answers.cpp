// nkhost's calls into the library (see LibraryAnswers.h).
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "LibraryAnswers.h"
#include "norka/NorkaTileset.h"

namespace nkhost {
namespace {

// Decodes up to the terminating zero; a null pointer gives an empty string. The pair D83D DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the four bytes F0 9F 98 80.
std::string Utf16ToUtf8(const NkWChar* text) {
  std::string out;
  for (const NkWChar* p = text; p != nullptr && *p != 0; ++p) {
    uint32_t c = *p;
    // Reading p[1] stays inside the text: *p is not zero, so p[1] is at worst the terminator,
    // which fails the range test.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      // Half of a pair standing alone has no valid UTF-8 form, so the replacement character takes
      // its place.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The result includes the surrounding quotes. Bytes from 0x80 up pass unchanged, so UTF-8 text
// stays intact; the loop variable must be unsigned, or those bytes could compare as below 0x20 and
// be escaped.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The library's error handle as an HTTP answer; the handle is closed.
HttpAnswer ErrorAnswer(NkErrorHandle error) {
  // Without a handle the answer falls back to code 1, which StatusOfErrorCode turns into 500, and
  // the text "unknown error".
  const int code = error != 0 ? nkGetErrorCode(error) : 1;
  NkWChar* text = error != 0 ? nkGetErrorW(error) : nullptr;
  const std::string message = text != nullptr ? Utf16ToUtf8(text) : "unknown error";
  // The message already holds its own converted copy, so the library's text can go back here.
  nkFreeMem(text);
  nkCloseHandle(error);
  HttpAnswer answer;
  answer.status = StatusOfErrorCode(code);
  answer.contentType = "application/json";
  answer.body = "{\"Error\":{\"ErrorCode\":" + std::to_string(code) +
                ",\"DisplayText\":" + JsonString(message) + "}}";
  return answer;
}

}  // namespace

// Codes without a case of their own, such as 1, end as 500.
int StatusOfErrorCode(int code) {
  if (code == 0) return 200;
  if (code == 2 || code == 16) return 404;
  if (code == 6) return 400;
  if (code == 403) return 403;  // a condition the query guard refuses
  return code == 12 ? 501 : 500;
}

HttpAnswer AnswerTileUrl(const std::string& dataSource, const std::string& url) {
  uint32_t length = 0;
  int type = -1;
  CNkObject* mime = nullptr;
  NkErrorHandle error = 0;
  char* bytes = nkGetDataByURLExA(dataSource.c_str(), url.c_str(), &length, &type, &mime, &error);
  if (bytes == nullptr) return ErrorAnswer(error);
  HttpAnswer answer;
  // Sent from the library's buffer itself; the buffer goes back to the library after the send.
  answer.shared.data =
      std::shared_ptr<const char>(bytes, [](const char* p) { nkFreeMem(const_cast<char*>(p)); });
  answer.shared.size = length;
  answer.dataType = type;
  char* mimeText = mime != nullptr ? nkGetMimeTypeA(mime) : nullptr;
  // A JSONP answer comes without a MIME object: it is a script.
  answer.contentType = mimeText != nullptr ? mimeText : "application/javascript";
  nkFreeMem(mimeText);
  nkCloseHandle(reinterpret_cast<uint64_t>(mime));
  nkCloseHandle(error);
  return answer;
}

HttpAnswer AnswerLayerList(const std::string& dataSource, const std::string& base) {
  uint32_t length = 0;
  char* json = nkGetTilesetURIListA(dataSource.c_str(), base.c_str(), &length);
  HttpAnswer answer;
  answer.contentType = "application/json";
  if (json == nullptr) {
    answer.status = 500;
    answer.body = "{\"Error\":{\"ErrorCode\":1}}";
    return answer;
  }
  // The length counts the terminating NUL, which must not reach the body: "{}" arrives as 3 and 2
  // characters are kept. The test for zero keeps the unsigned subtraction from wrapping.
  answer.body.assign(json, length > 0 ? length - 1 : 0);
  nkFreeMem(json);
  // The error code is not read here, unlike in JsonTextAnswer: the quoted word anywhere in the
  // body gives 404.
  if (answer.body.find("\"Error\"") != std::string::npos) answer.status = 404;
  return answer;
}

HttpAnswer AnswerStatistics() {
  constexpr int kRecords = 256;
  // One block holds twelve columns of 256 records; record i of column k is at k * 256 + i, so
  // record 3 of column 5 is figure 1283. The zero fill lets records the library leaves untouched
  // add nothing.
  std::vector<uint32_t> figures(12 * kRecords, 0);
  uint32_t* f = figures.data();
  nkStatisticsGetInfo(kRecords, f, f + kRecords, f + 2 * kRecords, f + 3 * kRecords,
                      f + 4 * kRecords, f + 5 * kRecords, f + 6 * kRecords, f + 7 * kRecords,
                      f + 8 * kRecords, f + 9 * kRecords, f + 10 * kRecords, f + 11 * kRecords);
  // The sums are 64 bits wide because 256 figures of 32 bits can exceed a 32-bit total.
  uint64_t cache = 0, built = 0, sent = 0;
  int threads = 0;
  for (int i = 0; i < kRecords; ++i) {
    cache += f[kRecords + i];
    built += f[5 * kRecords + i];
    sent += f[9 * kRecords + i];
    // A record counts as a thread only when one of the three summed figures is not zero, so a
    // thread with nothing to show is left out.
    if (f[kRecords + i] != 0 || f[5 * kRecords + i] != 0 || f[9 * kRecords + i] != 0) ++threads;
  }
  HttpAnswer answer;
  answer.contentType = "application/json";
  answer.body =
      "{\"cacheBytes\":" + std::to_string(cache) + ",\"builtBytes\":" + std::to_string(built) +
      ",\"sentBytes\":" + std::to_string(sent) + ",\"threads\":" + std::to_string(threads) + "}";
  return answer;
}

// Must be called on the thread that is to be registered, since both the flag and the id belong to
// the caller. Repeated calls return at once.
void RegisterRequestThread() {
  thread_local bool registered = false;
  if (registered) return;
  // The library keys a thread's record by the id gettid() answers.
  nkStatisticsInitThread(static_cast<uint32_t>(syscall(SYS_gettid)));
  registered = true;
}

void ReportSent(uint32_t bytes, uint32_t milliseconds) {
  nkStatisticsSendData(bytes, milliseconds);
}

}  // namespace nkhost
