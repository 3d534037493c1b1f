// Request, guard, filter, connection, dataset and classes of a query.
#include "common/Connection.h"
#include "common/ParseRequest.h"
#include "common/QueryErrors.h"
#include "common/RequestIds.h"
#include "guard/ClassResolution.h"
#include "guard/WhereGuard.h"
#include "queries/QueryRequest.h"

namespace nkquery {
namespace {
// Turns the request text of a query into a QueryRequest with its classes opened, stopping at the
// first step that fails. The clauses are checked before a connection is taken, so a refused
// request costs no connection. Connection, dataset and classes follow in that order because each
// is opened from the one before. The item limit is read separately, from the same parsed request.
constexpr int32_t kDefaultItems = 10;
constexpr int32_t kMostItems = 200;
}  // namespace

// On false, out may already hold the parts that earlier steps filled, so only failure is to be
// used.
bool OpenQueryRequest(const char* dataSource, const char* requestUtf8, QueryRequest& out,
                      Failure& failure) {
  if (!ParseRequestObject(requestUtf8, out.request)) {
    failure = Fail(kErrInvalid, u"无效的json");
    return false;
  }
  const Json* where = MemberOf(out.request, "where");
  if (where == nullptr || !where->is_string()) {
    failure = Fail(kErrInvalid, u"未定义查询条件where");
    return false;
  }
  const CNkString whereText = CNkString::FromUtf8(where->get<std::string>());
  if (!CheckWhereClause(whereText.c_str(), failure)) return false;
  out.filter.SetWhereClause(whereText.c_str());
  // A prefix that is absent, empty or not text is skipped without an error; otherwise it passes
  // the same check as where.
  if (const Json* prefix = MemberOf(out.request, "prefix");
      prefix != nullptr && prefix->is_string() && !prefix->get<std::string>().empty()) {
    const CNkString prefixText = CNkString::FromUtf8(prefix->get<std::string>());
    if (!CheckWhereClause(prefixText.c_str(), failure)) return false;
    out.filter.SetPrefixClause(prefixText.c_str());
  }
  out.connection = TakeConnection(dataSource, failure);
  if (!out.connection) return false;
  out.dataset = OpenDatasetOf(out.connection.get(), failure);
  if (!out.dataset) return false;
  return ResolveGeoClass(out.request, out.dataset.get(), out.queried, failure) &&
         ResolveOwnerGeoClass(out.request, out.dataset.get(), out.owner, failure);
}

int32_t MaxItemsOf(const Json& request) {
  const auto n = TruncatedNumber(MemberOf(request, "retMaxItem"));
  if (!n || !FitsInt32(*n) || *n < 1) return kDefaultItems;
  // The range test above keeps this cast defined. 0.9 truncates to 0 and gives 10, while 250 gives
  // 200.
  return *n > kMostItems ? kMostItems : static_cast<int32_t>(*n);
}
}  // namespace nkquery
