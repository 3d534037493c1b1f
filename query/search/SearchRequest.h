// One search of a condition over several data sources: its parsed request, the model references
// recorded while one data source is searched, and the steps of the search.
//
// Each data source is searched with its own CollectCall: the classes that carry the condition's
// aliases and their field lists belong to that call alone, so concurrent searches and queries
// never see one another's entries, and the entries are gone when the data source is done.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "collect/Collect.h"
#include "common/Failure.h"

namespace nkquery {
// A referring row whose class takes its models from another class: the filter that finds its
// model objects, its class's type name and its field values by alias.
struct ModelRefRecord {
  CNkQueryFilter condition;
  CNkString typeName;
  Json fields = Json::object();
};

struct SearchRequest {
  std::vector<CNkString> dataSources;  // as the request gives them
  CNkQueryFilter filter;
  int32_t maxItems = 0;  // per directly collected class, per owned table and per model class
  bool noFields = false;
  bool noExtent = false;
  std::map<int32_t, std::vector<ModelRefRecord>> modelRefResults;  // by model class id
};

// False with the error to answer: 6 "无效的json", 5 "未定义查询条件where" or the guard's.
bool ParseSearchRequest(SearchRequest& request, const char* requestUtf8, Failure& failure);
// The answer text {"objs","datasources"?,"Error"}, or the first data source's error when none
// could be searched; for nkFreeMem.
char* RunSearch(SearchRequest& request);
// False with the failure when the data source cannot be searched (nothing was added then).
bool SearchDataSource(SearchRequest& request, const CNkString& name, Json& answer,
                      Failure& failure);
// The owners of X's sibling component tables that match, appended to the class answer's "objs".
bool SearchOwnerTables(SearchRequest& request, CollectCall& call, CNkGeoClass* geoClass,
                       Json& classAnswer, int dataSourceIndex);
// Records the matching rows of class c, whose models are objects of class m.
void LookupModelRefs(SearchRequest& request, CollectCall& call, int32_t modelClassId,
                     int32_t classId);
// The model objects of the recorded rows appended to objs; answers how many were appended.
int BuildSearchResultItems(SearchRequest& request, CollectCall& call, int dataSourceIndex,
                           Json& objs);
void ClearSearchCache(SearchRequest& request);
}  // namespace nkquery
