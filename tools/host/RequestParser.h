// Reads one HTTP/1.x request from the bytes a connection has received so far.
#pragma once
#include <cstddef>
#include <string_view>

#include "HttpMessage.h"

namespace nkhost {

// Limits on what a client may send: the viewer's requests are small, the login form tiny.
constexpr size_t kMaxRequestHead = 16 * 1024;
constexpr size_t kMaxRequestBody = 16 * 1024;

enum class ParseStatus { Incomplete, Complete, Bad, TooLarge, Unsupported };

// On Complete, request holds the request and consumed the bytes it took (the rest may be the next
// pipelined request). Bad, TooLarge and Unsupported end the connection after a 400, 413/431 or
// 501 answer.
ParseStatus ParseRequest(std::string_view bytes, HttpRequest& request, size_t& consumed);

}  // namespace nkhost
