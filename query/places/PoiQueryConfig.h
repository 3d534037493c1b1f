// "POIConfig.json" of a depot's query folder: the default height and the place sources in file
// order, and the reason when nothing usable was read.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "nkfcu/NkGeoCoordSys.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkString.h"

namespace nkquery {

enum PoiSourceType : int32_t { kPoiArcGis = 0, kPoiDatabase = 1, kPoiLocalJson = 2 };
enum PoiCoordinateKind : int32_t { kLonLat = 0, kProjectedXY = 1, kUnknownKind = 2 };

struct PoiProviderRecord {
  int32_t type = kPoiArcGis;
  CNkString connection;
  CNkString nameField;                 // map service, database
  CNkString tableName;                 // database
  int32_t coordinateKind = kLonLat;    // database
  std::vector<CNkString> valueFields;  // database: 1 to 3 names
  CNkProCoordinateSystem projection;   // map service, database
};

// Mask bits answered by Load.
inline constexpr uint32_t kMaskArcGis = 1, kMaskDatabase = 2, kMaskLocalJson = 4;

class CPOIQueryConfig {
 public:
  CPOIQueryConfig() = default;
  virtual ~CPOIQueryConfig() = default;
  CPOIQueryConfig(const CPOIQueryConfig&) = delete;
  CPOIQueryConfig& operator=(const CPOIQueryConfig&) = delete;

  // The OR of the mask bits of the types whose last element was read; 0 when nothing usable
  // was read (GetErrorText(-1) then says why, or is empty).
  uint32_t Load(const NkWChar* path);
  // -1 the configuration, 0 map service, 1 database, 2 local JSON; "" for any other.
  CNkString GetErrorText(int type) const;
  bool ReadArcGisProvider(CMyJsonObj& item);
  bool ReadDatabaseProvider(CMyJsonObj& item);
  bool ReadLocalJsonProvider(CMyJsonObj& item);

  double DefaultHeight() const { return m_defaultHeight; }
  // The first record of the type; NULL when there is none.
  const PoiProviderRecord* First(int32_t type) const;
  const std::vector<std::unique_ptr<PoiProviderRecord>>& Records() const { return m_records; }

 private:
  bool Fail(int type, const NkWChar* text);
  double m_defaultHeight = 100.0;
  std::vector<std::unique_ptr<PoiProviderRecord>> m_records;
  CNkString m_errors[4];  // index type + 1
};

}  // namespace nkquery
