#include "gateway/UploadStore.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace talvero {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS uploads ("
    " id INTEGER PRIMARY KEY,"
    " uploaded_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),"
    " user TEXT NOT NULL,"
    " source_language TEXT NOT NULL,"
    " target_language TEXT NOT NULL,"
    " original TEXT NOT NULL,"
    " translation TEXT NOT NULL)";

// The same table on a server. "user" is a reserved word there; uploads from two gateways may
// create the table at the same moment, so creation holds a lock of its own.
constexpr const char* kServerSchema =
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(7309514);"
    "CREATE TABLE IF NOT EXISTS uploads ("
    " id BIGSERIAL PRIMARY KEY,"
    " uploaded_at TEXT NOT NULL"
    "  DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
    " \"user\" TEXT NOT NULL,"
    " source_language TEXT NOT NULL,"
    " target_language TEXT NOT NULL,"
    " original TEXT NOT NULL,"
    " translation TEXT NOT NULL);"
    "COMMIT";

// A server that is down is not asked again sooner than this, so that refused uploads are quick.
constexpr auto kReconnectPause = std::chrono::seconds(2);

// libpq's messages end with a line break and may run over several lines.
std::string ServerMessage(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

std::string Column(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

}  // namespace

UploadStore::~UploadStore()
{
    if (db) sqlite3_close(db);
    if (server) PQfinish(server);
}

bool UploadStore::IsServerAddress(const std::string& database)
{
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::string UploadStore::Shown(const std::string& database)
{
    if (!IsServerAddress(database)) return database;
    std::string shown = database;
    // scheme://user:password@host…: the password runs from the first ":" after the scheme to
    // the last "@" before the path.
    size_t begin = shown.find("://") + 3;
    size_t end = shown.find_first_of("/?", begin);
    size_t at = shown.rfind('@', end);
    size_t colon = shown.find(':', begin);
    if (at != std::string::npos && at >= begin && colon < at)
        shown = shown.substr(0, colon + 1) + "***" + shown.substr(at);
    // …?password=…: the same in the parameters.
    for (size_t key = shown.find("password=", shown.find('?')); key != std::string::npos;
         key = shown.find("password=", key + 1)) {
        size_t value = key + 9;
        shown.replace(value, shown.find('&', value) - value, "***");
    }
    return shown;
}

void UploadStore::Fail(const std::string& what)
{
    error = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

bool UploadStore::Exec(const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    Fail(sql);
    return false;
}

bool UploadStore::Open(const std::string& path)
{
    std::lock_guard lock(mutex);
    if (IsServerAddress(path)) {
        serverAddress = path;
        return ConnectServer();
    }
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        Fail("Could not open " + path);
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    return Exec("PRAGMA journal_mode=WAL") && Exec(kSchema);
}

sqlite3_stmt* UploadStore::Prepare(const char* sql)
{
    if (!db) {
        error = "The database is not open";
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) return statement;
    Fail(sql);
    return nullptr;
}

bool UploadStore::Add(const UploadRow& row)
{
    std::lock_guard lock(mutex);
    if (!serverAddress.empty()) return AddToServer(row);
    sqlite3_stmt* statement = Prepare(
        "INSERT INTO uploads (user, source_language, "
        "target_language, original, translation) "
        "VALUES (?, ?, ?, ?, ?)");
    if (!statement) return false;
    int column = 1;
    for (const std::string* value :
         {&row.user, &row.sourceLanguage, &row.targetLanguage, &row.original, &row.translation})
        sqlite3_bind_text(statement, column++, value->data(), static_cast<int>(value->size()),
                          SQLITE_TRANSIENT);
    bool ok = sqlite3_step(statement) == SQLITE_DONE;
    if (!ok) Fail("Could not store the upload");
    sqlite3_finalize(statement);
    return ok;
}

bool UploadStore::ForEach(const std::function<void(const UploadRow&)>& visit)
{
    std::lock_guard lock(mutex);
    if (!serverAddress.empty()) return ForEachOnServer(visit);
    sqlite3_stmt* statement = Prepare(
        "SELECT uploaded_at, user, source_language, "
        "target_language, original, translation "
        "FROM uploads ORDER BY id");
    if (!statement) return false;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        visit({Column(statement, 0), Column(statement, 1), Column(statement, 2),
               Column(statement, 3), Column(statement, 4), Column(statement, 5)});
    if (step != SQLITE_DONE) Fail("Could not read the uploads");
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}

std::string UploadStore::Error()
{
    std::lock_guard lock(mutex);
    return error;
}

bool UploadStore::ConnectServer()
{
    if (server && PQstatus(server) == CONNECTION_OK) return true;
    auto now = std::chrono::steady_clock::now();
    if (server && now - lastConnectAttempt < kReconnectPause) return false;  // `error` stands
    lastConnectAttempt = now;
    if (server) PQfinish(server);
    // A connect time-out unless the address sets one: an unreachable host must not hold a
    // request for the system's minutes. The address's own settings come later and win.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"10", serverAddress.c_str(), nullptr};
    server = PQconnectdbParams(keys, values, 1);
    if (!server) {
        error = "Could not connect to " + Shown(serverAddress) + ": out of memory";
        return false;
    }
    // The server's notices ("already exists, skipping") are not for the gateway's log or for
    // `list`'s output; failures come back as errors.
    PQsetNoticeProcessor(
        server, [](void*, const char*) {}, nullptr);
    if (PQstatus(server) != CONNECTION_OK) {
        error = "Could not connect to " + Shown(serverAddress) + ": " +
                ServerMessage(PQerrorMessage(server));
        return false;
    }
    PGresult* result = PQexec(server, kServerSchema);
    bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) {
        error = "Could not create the table of uploads in " + Shown(serverAddress) + ": " +
                ServerMessage(PQerrorMessage(server));
        // Leaves no transaction open on a connection that is kept.
        PQclear(PQexec(server, "ROLLBACK"));
    }
    PQclear(result);
    return ok;
}

bool UploadStore::AddToServer(const UploadRow& row)
{
    if (!ConnectServer()) return false;
    const char* values[] = {row.user.c_str(), row.sourceLanguage.c_str(),
                            row.targetLanguage.c_str(), row.original.c_str(),
                            row.translation.c_str()};
    const int lengths[] = {
        static_cast<int>(row.user.size()), static_cast<int>(row.sourceLanguage.size()),
        static_cast<int>(row.targetLanguage.size()), static_cast<int>(row.original.size()),
        static_cast<int>(row.translation.size())};
    // One statement outside a transaction: it is committed when the server answers. A
    // connection that breaks before the answer reports a failure, never a success, and is
    // opened afresh for the next upload (not retried here: the row may have been committed).
    PGresult* result = PQexecParams(server,
                                    "INSERT INTO uploads (\"user\", source_language, "
                                    "target_language, original, translation) "
                                    "VALUES ($1, $2, $3, $4, $5)",
                                    5, nullptr, values, lengths, nullptr, 0);
    bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok)
        error = "Could not store the upload in " + Shown(serverAddress) + ": " +
                ServerMessage(PQerrorMessage(server));
    PQclear(result);
    return ok;
}

bool UploadStore::ForEachOnServer(const std::function<void(const UploadRow&)>& visit)
{
    if (!ConnectServer()) return false;
    // Row by row, so that a large table is never held in memory at once.
    if (!PQsendQuery(server,
                     "SELECT uploaded_at, \"user\", source_language, target_language, original, "
                     "translation FROM uploads ORDER BY id") ||
        !PQsetSingleRowMode(server)) {
        error = "Could not read the uploads: " + ServerMessage(PQerrorMessage(server));
        return false;
    }
    bool ok = true;
    while (PGresult* result = PQgetResult(server)) {
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE) {
            auto value = [&](int column) {
                return std::string(PQgetvalue(result, 0, column),
                                   static_cast<size_t>(PQgetlength(result, 0, column)));
            };
            visit({value(0), value(1), value(2), value(3), value(4), value(5)});
        } else if (status != PGRES_TUPLES_OK) {
            ok = false;
            error = "Could not read the uploads: " + ServerMessage(PQerrorMessage(server));
        }
        PQclear(result);
    }
    return ok;
}

}  // namespace talvero
