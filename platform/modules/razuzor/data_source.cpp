// nkConnectionOleDB_A and nkGetOleDBSession: an ODBC connection opened with SQLDriverConnect.
#include <exception>
#include <mutex>
#include <string>

#include "OdbcObjects.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"

namespace razuzor {
namespace {

// Opens and closes the ODBC connections behind the module's two exported C functions. Connect
// turns the connection string into UTF-8, allocates an environment and then a connection in it,
// sets the options and connects; a failing step reports its reason and frees the handles allocated
// so far. The resulting DataSource owns both handles until Destroy. Opening and closing share one
// process-wide mutex.
constexpr SQLULEN kLoginTimeoutSeconds = 10;

// unixODBC's driver manager formats connection details into shared buffers while it connects
// and disconnects: opening and closing connections go one at a time, their statements do not.
std::mutex& ConnectionGate() {
  static std::mutex gate;
  return gate;
}

// The driver's reason only: the connection string may carry a password.
void ReportConnectFailure(SQLSMALLINT type, SQLHANDLE handle) {
  std::string why = handle != SQL_NULL_HANDLE ? FirstDiagnostic(type, handle) : "";
  if (why.empty()) why = "no diagnostic";
  nkos::DebugOutput("RaZuzOR: the database connection failed: " + why);
}

IRzDataSource* Connect(const char* connectionString) {
  if (connectionString == nullptr) return nullptr;
  const std::string utf8 = NkStringUtils::ToUtf8(NkStringUtils::FromAnsi(connectionString));
  const std::lock_guard<std::mutex> lock(ConnectionGate());
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    // Without an environment there is no handle to question, so this reports "no diagnostic".
    ReportConnectFailure(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    return nullptr;
  }
  // ODBC wants the version declared before a connection is allocated in the environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    // The connection handle does not exist yet, so the reason is recorded on its parent, the
    // environment.
    ReportConnectFailure(SQL_HANDLE_ENV, env);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return nullptr;
  }
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds),
                    0);
  SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  // SQLDriverConnect takes a non-const buffer, hence the copy. With SQL_DRIVER_NOPROMPT no dialog
  // asks for missing details: the string must be complete or the call fails.
  std::string text = utf8;
  const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // The diagnostic belongs to the handle, so it is read before the handle is freed.
    ReportConnectFailure(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return nullptr;
  }
  return new DataSource(env, dbc);
}

}  // namespace

void DataSource::Destroy(int freeSelf) {
  std::unique_lock<std::mutex> lock(ConnectionGate());
  // ODBC fixes this order: disconnect, free the connection, then its environment.
  SQLDisconnect(m_dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, m_env);
  m_dbc = SQL_NULL_HDBC;
  m_env = SQL_NULL_HENV;
  lock.unlock();
  if (freeSelf != 0) delete this;
}

}  // namespace razuzor

extern "C" RAZUZOR_API IRzDataSource* nkConnectionOleDB_A(const char* connectionString) {
  try {
    return razuzor::Connect(connectionString);
  } catch (const std::exception&) {
    return nullptr;
  }
}

extern "C" RAZUZOR_API IRzSession* nkGetOleDBSession(IRzDataSource* dataSource) {
  if (dataSource == nullptr) return nullptr;
  try {
    // The cast requires a data source made by this module. The session adds its own reference, so
    // the caller still has to release the one it holds.
    return new razuzor::Session(static_cast<razuzor::DataSource*>(dataSource));
  } catch (const std::exception&) {
    return nullptr;
  }
}
