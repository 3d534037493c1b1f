// POST /login: the viewer's login form. The access token goes to the library's login; the JWT
// it issues comes back only as an HttpOnly, SameSite=Strict cookie, out of reach of scripts.
#pragma once
#include "HttpMessage.h"

namespace nkhost {

HttpResponse AnswerLogin(const HttpRequest& request);

}  // namespace nkhost
