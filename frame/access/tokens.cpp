// Adding, modifying and changing access tokens. The store applies its own rules (the caller's
// rights, the values); a refusal is answered with the store's code and text.
#include "caller_record.h"
#include "nkcore/datasources.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkRef.h"
#include "nkframe/Access.h"
#include "nkframe/ExportFrame.h"
#include "nkframe/Replies.h"

namespace nkframe {
namespace {
// Runs one change on the token store and turns its outcome into the JSON answer. The three
// functions below first look up the caller, which only fills *found, then pass their store call
// here as a lambda. True gives error code 0 without a text; false gives the code and text the
// store left in the error object.
template <class Call>
char* StoreAnswer(Call&& call, uint32_t* outLen) {
  CNkRef<CNkObject> error(new CNkObject);
  // The cast gives the null a type, so that it is taken as a const char* text.
  if (call(error.get()))
    return AnswerWithLength(NkErrorUtils::CreateErrorUTF8Json(0, static_cast<const char*>(nullptr)),
                            outLen);
  return AnswerWithLength(NkErrorUtils::CreateErrorUTF8JsonByObj(error.get(), nullptr), outLen);
}
}  // namespace

char* AddAccessToken(const char* accessToken, const char* newToken, const char* userName,
                     bool isAdmin, const char* expiry, uint32_t* outLen, bool* found) {
  // The record itself is dropped: an unknown caller still reaches the store, which decides on the
  // rights.
  CallerRecord(accessToken, found);
  return StoreAnswer(
      [&](CNkObject* error) {
        // The converted texts are temporaries that live until the store call returns, so they must
        // be made inside this expression.
        return CNkDataSources::GetInstance()->AddAccessToken(
            WideFromAnsi(accessToken), WideFromAnsi(newToken), WideFromAnsi(userName), isAdmin,
            WideFromAnsi(expiry), error);
      },
      outLen);
}

char* ModiAccessToken(const char* accessToken, const char* newToken, const char* userName,
                      bool isAdmin, const char* expiry, uint32_t* outLen, bool* found) {
  CallerRecord(accessToken, found);
  return StoreAnswer(
      [&](CNkObject* error) {
        // Takes the same arguments in the same order as AddAccessToken above.
        return CNkDataSources::GetInstance()->ModiAccessToken(
            WideFromAnsi(accessToken), WideFromAnsi(newToken), WideFromAnsi(userName), isAdmin,
            WideFromAnsi(expiry), error);
      },
      outLen);
}

char* ChangeAccessToken(const char* accessToken, const char* newValue, uint32_t* outLen,
                        bool* found) {
  CallerRecord(accessToken, found);
  return StoreAnswer(
      [&](CNkObject* error) {
        // Passes the new value alone, with no user name, admin flag or expiry.
        return CNkDataSources::GetInstance()->ChangeAccessToken(WideFromAnsi(accessToken),
                                                                WideFromAnsi(newValue), error);
      },
      outLen);
}
}  // namespace nkframe
