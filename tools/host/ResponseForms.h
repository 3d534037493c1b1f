// The shapes of the host's own answers: plain text, redirects, and what the library answered.
#pragma once
#include <string>

#include "AccessCheck.h"
#include "HttpMessage.h"
#include "LibraryAnswers.h"

namespace nkhost {

HttpResponse Plain(int status, std::string text);
HttpResponse Redirect(std::string location);
// A library answer with its type; what needed a JWT stays out of shared caches.
HttpResponse FromLibrary(HttpAnswer answer, Access access);

}  // namespace nkhost
