// The database place source: a table reached through the database module. The search text goes
// into the statement as a bound value; a driver without parameters gets it as one quoted
// literal with its quotes doubled.
#include <memory>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOsFile.h"
#include "places/DatabaseModule.h"
#include "places/PlaceErrors.h"
#include "places/PlaceSources.h"

namespace nkquery {
namespace {

constexpr int kMaxRows = 4096;

struct Releaser {
  void operator()(IRzObject* o) const {
    if (o != nullptr) o->Release();
  }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

// "<workingDir>\" and "<workingDir>/" become the query folder (which ends with a separator).
CNkString WithWorkingFolder(const CNkString& connection, const std::u16string& queryFolder) {
  if (connection.Find(u"<workingDir>") < 0) return connection;
  std::u16string folder = queryFolder;
  if (folder.rfind(u"\\\\?\\", 0) == 0) folder.erase(0, 4);
  std::u16string os = NkStringUtils::FromUtf8(nkos::ToOsPath(folder));
  if (os.empty() || os.back() != u'/') os += u'/';
  CNkString out = connection;
  out.Replace(u"<workingDir>\\", os.c_str());
  out.Replace(u"<workingDir>/", os.c_str());
  return out;
}

// The values of PWD= and Password= in the connection string, cut out of a driver's message.
CNkString WithoutSecrets(CNkString message, const CNkString& connection) {
  CNkString lower = connection;
  lower.MakeLower();
  for (const NkWChar* key : {u"pwd=", u"password="}) {
    for (int at = lower.Find(key); at >= 0; at = lower.Find(key, at + 1)) {
      if (at > 0 && lower[at - 1] != u';' && lower[at - 1] != u' ') continue;
      const int start = at + static_cast<int>(std::char_traits<char16_t>::length(key));
      int end = connection.Find(u';', start);
      if (end < 0) end = connection.GetLength();
      CNkString secret = connection.Mid(start, end - start);
      secret.Trim();
      if (!secret.IsEmpty()) message.Replace(secret.c_str(), u"***");
    }
  }
  return message;
}

// x, y (and z) of the current row; false when the row gives none.
bool ReadValues(IRzRowset& rows, const std::vector<CNkString>& fields, double& x, double& y,
                double& z) {
  if (fields.size() == 1) {
    NkWChar* text = nullptr;
    if (rows.GetText(fields[0].c_str(), &text) == 0) return false;
    int count = 0;
    NkWChar** parts = NkStringUtils::SplitStr(text, u",", &count);
    nkFreeMem(text);
    const bool usable = count == 2 || count == 3;
    if (usable) {
      x = NkStringUtils::WToF(parts[0]);
      y = NkStringUtils::WToF(parts[1]);
      if (count == 3) z = NkStringUtils::WToF(parts[2]);
    }
    NkStringUtils::FreeStrArr(parts, count);
    return usable;
  }
  // A field that cannot be read keeps its default, as stored sources expect.
  if (fields.size() >= 2) {
    rows.GetNumber(fields[0].c_str(), &x);
    rows.GetNumber(fields[1].c_str(), &y);
  }
  if (fields.size() == 3) rows.GetNumber(fields[2].c_str(), &z);
  return true;
}

}  // namespace

bool QueryPoiDatabase(const PoiProviderRecord& record, const NkWChar* text, double defaultHeight,
                      const std::u16string& queryFolder, PlaceList& places, NkErrorHandle* error) {
  DatabaseModule module;
  const NkWChar* why = nullptr;
  if (!LoadDatabaseModule(module, &why)) return FailSource(error, kErrModule, why);

  const CNkString connection = WithWorkingFolder(record.connection, queryFolder);
  IRzDataSource* opened = nullptr;
  try {
    opened = module.connect(connection.ToAnsi().c_str());
  } catch (...) {
    opened = nullptr;
  }
  if (opened == nullptr) return FailSource(error, kErrModule, u"获取数据库数据源错误");
  Ref<IRzDataSource> source(opened);
  Ref<IRzSession> session(module.session(source.get()));
  if (!session) return FailSource(error, kErrDatabase, u"获取数据库会话错误");

  CNkString sql = u"select " + record.nameField.str();
  for (const CNkString& field : record.valueFields) sql += u", " + field.str();
  sql += u" from " + record.tableName.str() + u" where " + record.nameField.str() + u" like ";
  const CNkString pattern = CNkString(u"%") + CNkString(text).str() + u"%";
  Ref<IRzRowset> rows;
  if (session->CanBindParameters() != 0) {
    sql += u"?";
    const NkWChar* values[] = {pattern.c_str()};
    rows.reset(session->ExecuteBoundQuery(sql.c_str(), values, 1, kMaxRows));
  } else {
    CNkString literal = pattern;
    literal.Replace(u"'", u"''");
    sql += u"'" + literal.str() + u"'";
    rows.reset(session->ExecuteQuery(sql.c_str(), kMaxRows));
  }
  if (!rows) {
    const CNkString reason =
        WithoutSecrets(CNkString::FromAnsi(session->GetLastErrorA()), connection);
    return FailSource(error, kErrDatabase,
                      (CNkString(u"获取数据库数据错误,") + reason.str()).c_str());
  }

  // Every path through a row moves on to the next one.
  for (; rows->IsEnd() == 0; rows->MoveNext()) {
    NkWChar* nameText = nullptr;
    if (rows->GetText(record.nameField.c_str(), &nameText) == 0) continue;
    const CNkString name(nameText);
    nkFreeMem(nameText);
    double x = 0, y = 0, z = defaultHeight;
    if (!ReadValues(*rows, record.valueFields, x, y, z)) continue;
    double lon = x, lat = y;
    if (record.coordinateKind == kProjectedXY)
      CNkProCoordinateSystem::GaussToGeo(x, y, lon, lat, record.projection);
    else if (record.coordinateKind != kLonLat)
      continue;
    places.push_back(MakePlace(name.c_str(), lon, lat, z));
  }
  return true;
}

}  // namespace nkquery
