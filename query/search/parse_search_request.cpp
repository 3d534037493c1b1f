// The request of a search. Values are read as the foundation's JSON reads them: data-source
// names as text whatever their type, the item limit truncated and clamped to 32 bits.
#include "common/ParseRequest.h"
#include "common/QueryErrors.h"
#include "guard/WhereGuard.h"
#include "nkfcu/NkJson.h"
#include "search/SearchRequest.h"

namespace nkquery {
namespace {
// Fills a SearchRequest from the request text: data sources, checked clauses, item limit and two
// output switches. It returns at the first problem, so after false the request may be partly
// filled and should not be searched. The limit always ends between 1 and kMostItems unless the
// request lifts it.
constexpr int32_t kDefaultItems = 10;
constexpr int32_t kMostItems = 10000;
// The largest int32_t, so a counter that runs down from it still fits its type.
constexpr int32_t kUnlimitedItems = 2147483647;

// Only a JSON true switches an option on; an absent key, 1 or "true" counts as false.
bool IsTrue(CMyJsonObj& doc, const char* key) {
  CMyJsonValue* v = doc.Value(key);
  return v != nullptr && v->IsBool() && v->ValueBool();
}
}  // namespace

bool ParseSearchRequest(SearchRequest& request, const char* requestUtf8, Failure& failure) {
  Json tree;
  CMyJsonObj doc;
  CMyJsonValue* sources = nullptr;
  if (ParseRequestObject(requestUtf8, tree)) {
    // doc owns the tree from here on, and the value pointers taken below depend on it staying
    // alive.
    doc.Adopt(std::move(tree));
    sources = doc.Value("datasources");
  }
  // Text that does not parse leaves sources null, so it shares this error with a missing or
  // wrongly typed list.
  if (sources == nullptr || !sources->IsArr()) {
    failure = Fail(kErrParameter, u"无效的json");
    return false;
  }
  for (int i = 0; i < sources->ValueArrLength(); ++i) {
    request.dataSources.push_back(sources->ValueArrItem(i)->ValueStr());
  }
  CMyJsonValue* where = doc.Value("where");
  if (where == nullptr || !where->IsStr()) {
    failure = Fail(kErrInvalid, u"未定义查询条件where");
    return false;
  }
  const CNkString whereText = where->ValueStr();
  if (!CheckWhereClause(whereText.c_str(), failure)) return false;
  request.filter.SetWhereClause(whereText.c_str());
  if (CMyJsonValue* prefix = doc.Value("prefix"); prefix != nullptr && prefix->IsStr()) {
    const CNkString prefixText = prefix->ValueStr();
    if (!prefixText.IsEmpty()) {
      if (!CheckWhereClause(prefixText.c_str(), failure)) return false;
      request.filter.SetPrefixClause(prefixText.c_str());
    }
  }
  // This switch skips both retMaxItem and the upper bound.
  if (IsTrue(doc, "NoRecCountLimit")) {
    request.maxItems = kUnlimitedItems;
  } else {
    if (CMyJsonValue* n = doc.Value("retMaxItem"); n != nullptr && n->IsNumber()) {
      request.maxItems = n->ValueInt();
    }
    // maxItems starts at 0, so an absent or non-numeric limit lands here just as 0 or -5 does and
    // becomes 10; 50000 is cut to 10000 below.
    if (request.maxItems < 1) request.maxItems = kDefaultItems;
    if (request.maxItems > kMostItems) request.maxItems = kMostItems;
  }
  request.noFields = IsTrue(doc, "NoFields");
  request.noExtent = IsTrue(doc, "NoExtent");
  return true;
}
}  // namespace nkquery
