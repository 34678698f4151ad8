#include "gateway/UploadStore.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

namespace talvero {

namespace {

// The columns of `uploads`: name, type in SQLite, type as PostgreSQL's information_schema
// names it.
struct ExpectedColumn {
    const char* name;
    const char* fileType;
    const char* serverType;
};
constexpr ExpectedColumn kColumns[] = {
    {"id", "INTEGER", "bigint"},
    {"uploaded_at", "TEXT", "text"},
    {"user", "TEXT", "text"},
    {"source_language", "TEXT", "text"},
    {"target_language", "TEXT", "text"},
    {"original", "TEXT", "text"},
    {"translation", "TEXT", "text"},
};

constexpr const char* kFileTables =
    "CREATE TABLE uploads ("
    " id INTEGER PRIMARY KEY,"
    " uploaded_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),"
    " user TEXT NOT NULL,"
    " source_language TEXT NOT NULL,"
    " target_language TEXT NOT NULL,"
    " original TEXT NOT NULL,"
    " translation TEXT NOT NULL);";

// "user" is a reserved word on a server.
constexpr const char* kServerTables =
    "CREATE TABLE uploads ("
    " id BIGSERIAL PRIMARY KEY,"
    " uploaded_at TEXT NOT NULL"
    "  DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
    " \"user\" TEXT NOT NULL,"
    " source_language TEXT NOT NULL,"
    " target_language TEXT NOT NULL,"
    " original TEXT NOT NULL,"
    " translation TEXT NOT NULL);";

// The version's own table; version 0 is a database of a gateway from before it existed.
constexpr const char* kVersionTable = "CREATE TABLE talvero_schema (version INTEGER NOT NULL);";

// A server that is down is not asked again sooner than this, so that refused uploads are quick.
constexpr auto kReconnectPause = std::chrono::seconds(2);

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string LaterVersion(int version)
{
    return "the tables were made by a later gateway (schema version " + std::to_string(version) +
           "; this one knows up to " + std::to_string(UploadStore::kSchemaVersion) +
           "): update this gateway";
}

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

// ---------------------------------------------------------------------------------------------
// SQLite

class FileStore : public UploadStore {
public:
    explicit FileStore(std::string path) : path(std::move(path)) {}
    ~FileStore() override
    {
        if (db) sqlite3_close(db);
        if (probe) sqlite3_close(probe);
    }

    bool Open() override
    {
        std::lock_guard lock(mutex);
        if (!OpenFile(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
        if (!Exec("PRAGMA journal_mode=WAL")) return false;
        // One transaction from the look to the last change: two gateways starting on a new file
        // at once make the tables once.
        if (!Exec("BEGIN IMMEDIATE")) return false;
        bool ok = Prepare();
        ok = ok && Exec("COMMIT");
        if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }

    bool OpenReadOnly() override
    {
        std::lock_guard lock(mutex);
        if (!OpenFile(SQLITE_OPEN_READONLY)) return false;
        if (!TableExists("uploads")) {
            error = path + " holds no uploads";
            return false;
        }
        return true;
    }

    bool Add(const UploadRow& row) override
    {
        std::lock_guard lock(mutex);
        sqlite3_stmt* statement = Statement(
            "INSERT INTO uploads (user, source_language, target_language, original, "
            "translation) VALUES (?, ?, ?, ?, ?)");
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

    bool ForEach(const std::function<void(const UploadRow&)>& visit) override
    {
        std::lock_guard lock(mutex);
        sqlite3_stmt* statement = Statement(
            "SELECT uploaded_at, user, source_language, target_language, original, translation "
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

    bool Answers() override
    {
        std::lock_guard lock(probeMutex);
        if (!probe &&
            sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(probe);
            probe = nullptr;
            return false;
        }
        sqlite3_busy_timeout(probe, 1000);
        return sqlite3_exec(probe, "SELECT count(*) FROM talvero_schema", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    }

    std::string Status() override
    {
        std::lock_guard lock(mutex);
        return "schema version " + std::to_string(kSchemaVersion) +
               (sqlite3_db_readonly(db, "main") == 1 ? "; the file is read-only: uploads fail"
                                                     : "");
    }

    std::string Error() override
    {
        std::lock_guard lock(mutex);
        return error;
    }

private:
    bool OpenFile(int flags)
    {
        if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) !=
            SQLITE_OK) {
            Fail("Could not open " + path);
            sqlite3_close(db);
            db = nullptr;
            return false;
        }
        sqlite3_busy_timeout(db, 5000);
        return true;
    }

    // With a transaction open: makes, checks or brings up to date the tables.
    bool Prepare()
    {
        if (!TableExists("uploads"))
            return Exec(kFileTables) && Exec(kVersionTable) && SetVersion();
        int version = 0;
        if (TableExists("talvero_schema")) {
            sqlite3_stmt* statement = Statement("SELECT max(version) FROM talvero_schema");
            if (!statement) return false;
            if (sqlite3_step(statement) == SQLITE_ROW) version = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        if (version > kSchemaVersion) {
            foreign = true;
            error = path + ": " + LaterVersion(version);
            return false;
        }
        std::vector<std::pair<std::string, std::string>> columns;
        sqlite3_stmt* statement = Statement("PRAGMA table_info(uploads)");
        if (!statement) return false;
        while (sqlite3_step(statement) == SQLITE_ROW)
            columns.emplace_back(Column(statement, 1), Column(statement, 2));
        sqlite3_finalize(statement);
        if (std::string difference = SchemaDifference(columns, false); !difference.empty()) {
            foreign = true;
            error = path + ": the table uploads is not this gateway's: " + difference;
            return false;
        }
        if (version == kSchemaVersion) return true;
        // Version 0 had the same table without the version's own.
        return (TableExists("talvero_schema") || Exec(kVersionTable)) && SetVersion();
    }

    bool SetVersion()
    {
        return Exec("DELETE FROM talvero_schema") &&
               Exec(("INSERT INTO talvero_schema (version) VALUES (" +
                     std::to_string(kSchemaVersion) + ")")
                        .c_str());
    }

    bool TableExists(const char* name)
    {
        sqlite3_stmt* statement =
            Statement("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        if (!statement) return false;
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
        bool found = sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
        return found;
    }

    void Fail(const std::string& what)
    {
        error = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    }

    bool Exec(const char* sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        Fail(sql);
        return false;
    }

    sqlite3_stmt* Statement(const char* sql)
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

    std::string path;
    std::mutex mutex;
    sqlite3* db = nullptr;
    std::string error;
    std::mutex probeMutex;
    sqlite3* probe = nullptr;
};

// ---------------------------------------------------------------------------------------------
// PostgreSQL

class ServerStore : public UploadStore {
public:
    explicit ServerStore(std::string address) : address(std::move(address)) {}
    ~ServerStore() override
    {
        if (server) PQfinish(server);
        if (probe) PQfinish(probe);
    }

    bool Open() override
    {
        std::lock_guard lock(mutex);
        return Connect();
    }

    bool OpenReadOnly() override
    {
        std::lock_guard lock(mutex);
        readOnly = true;
        return Connect();
    }

    bool Add(const UploadRow& row) override
    {
        std::lock_guard lock(mutex);
        if (!Connect()) return false;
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
            error = "Could not store the upload in " + Shown(address) + ": " +
                    ServerMessage(PQerrorMessage(server));
        PQclear(result);
        return ok;
    }

    bool ForEach(const std::function<void(const UploadRow&)>& visit) override
    {
        std::lock_guard lock(mutex);
        if (!Connect()) return false;
        // Row by row, so that a large table is never held in memory at once.
        if (!PQsendQuery(server,
                         "SELECT uploaded_at, \"user\", source_language, target_language, "
                         "original, translation FROM uploads ORDER BY id") ||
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

    bool Answers() override
    {
        std::lock_guard lock(probeMutex);
        if (!probe || PQstatus(probe) != CONNECTION_OK) {
            if (probe) PQfinish(probe);
            probe = ConnectTo(2);
            if (!probe || PQstatus(probe) != CONNECTION_OK) return false;
        }
        PGresult* result = PQexec(probe, "SELECT 1");
        bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        return ok;
    }

    std::string Status() override
    {
        std::lock_guard lock(mutex);
        if (!server || PQstatus(server) != CONNECTION_OK || !prepared) return error;
        // What the role may do, so that a missing grant is named at start, not at the first
        // upload.
        std::string missing;
        const std::pair<const char*, const char*> checks[] = {
            {"SELECT has_table_privilege('uploads', 'INSERT')", "INSERT on the table uploads"},
            {"SELECT has_sequence_privilege(pg_get_serial_sequence('uploads', 'id'), 'USAGE')",
             "USAGE on the sequence uploads_id_seq"}};
        for (const auto& [check, grant] : checks) {
            PGresult* result = PQexec(server, check);
            bool granted = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
                           std::string(PQgetvalue(result, 0, 0)) == "t";
            PQclear(result);
            if (!granted) missing += (missing.empty() ? "" : " and ") + std::string(grant);
        }
        std::string status = "schema version " + std::to_string(kSchemaVersion);
        if (!missing.empty())
            status += "; this role lacks " + missing + ": uploads fail until it is granted";
        return status;
    }

    std::string Error() override
    {
        std::lock_guard lock(mutex);
        return error;
    }

private:
    pg_conn* ConnectTo(int timeoutSeconds)
    {
        // A connect time-out unless the address sets one: an unreachable host must not hold a
        // request for the system's minutes. The address's own settings come later and win.
        std::string timeout = std::to_string(timeoutSeconds);
        const char* keys[] = {"connect_timeout", "dbname", nullptr};
        const char* values[] = {timeout.c_str(), address.c_str(), nullptr};
        pg_conn* connection = PQconnectdbParams(keys, values, 1);
        // The server's notices are not for the gateway's log or for `list`'s output; failures
        // come back as errors.
        if (connection)
            PQsetNoticeProcessor(
                connection, [](void*, const char*) {}, nullptr);
        return connection;
    }

    // With `mutex` held.
    bool Connect()
    {
        if (server && PQstatus(server) == CONNECTION_OK && prepared) return true;
        auto now = std::chrono::steady_clock::now();
        if (attempted && now - lastConnectAttempt < kReconnectPause)
            return false;  // `error` stands
        attempted = true;
        lastConnectAttempt = now;
        if (!server || PQstatus(server) != CONNECTION_OK) {
            if (server) PQfinish(server);
            server = ConnectTo(10);
            if (!server) {
                error = "Could not connect to " + Shown(address) + ": out of memory";
                return false;
            }
            if (PQstatus(server) != CONNECTION_OK) {
                error = "Could not connect to " + Shown(address) + ": " +
                        ServerMessage(PQerrorMessage(server));
                return false;
            }
            // An insert that waits on a lock longer than this fails (and is never acknowledged)
            // instead of holding a writer, and the gateway's stop, for as long as the lock lasts.
            PQclear(PQexec(server, "SET statement_timeout = 30000"));
        }
        prepared = readOnly ? CheckReadable() : Prepare();
        return prepared;
    }

    // One row of one column; false with `error` set.
    bool Query(const char* sql, std::string& value, bool& isNull)
    {
        PGresult* result = PQexec(server, sql);
        bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
        if (ok) {
            isNull = PQgetisnull(result, 0, 0);
            value = PQgetvalue(result, 0, 0);
        } else {
            error = "Could not read the tables of " + Shown(address) + ": " +
                    ServerMessage(PQerrorMessage(server));
        }
        PQclear(result);
        return ok;
    }

    bool Command(const char* sql)
    {
        PGresult* result = PQexec(server, sql);
        bool ok =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok)
            error = "Could not prepare the tables of uploads in " + Shown(address) + ": " +
                    ServerMessage(PQerrorMessage(server));
        PQclear(result);
        return ok;
    }

    bool CheckReadable()
    {
        std::string value;
        bool isNull = true;
        if (!Query("SELECT to_regclass('uploads')::text", value, isNull)) return false;
        if (isNull) error = Shown(address) + " holds no uploads";
        return !isNull;
    }

    // The version, or -1 with `error` set; 0 when the version's table is missing.
    int Version()
    {
        std::string value;
        bool isNull = true;
        if (!Query("SELECT to_regclass('talvero_schema')::text", value, isNull)) return -1;
        if (isNull) return 0;
        if (!Query("SELECT max(version) FROM talvero_schema", value, isNull)) return -1;
        return isNull ? 0 : std::atoi(value.c_str());
    }

    bool Prepare()
    {
        // Looked at first without a transaction or lock: a role that may only insert and select
        // never issues a statement it may not, as long as the tables are there and current.
        std::string value;
        bool missing = true;
        if (!Query("SELECT to_regclass('uploads')::text", value, missing)) return false;
        if (!missing) {
            int version = Version();
            if (version < 0) return false;
            if (!CheckTable(version)) return false;
            if (version == kSchemaVersion) return true;
        }
        // Made or brought up to date in one transaction, under a lock of its own: gateways
        // starting at the same moment do it once.
        if (!Command("BEGIN") || !Command("SELECT pg_advisory_xact_lock(7309514)")) {
            PQclear(PQexec(server, "ROLLBACK"));
            return false;
        }
        bool ok = Query("SELECT to_regclass('uploads')::text", value, missing);
        int version = ok && !missing ? Version() : 0;
        ok = ok && version >= 0;
        if (ok && missing) {
            ok = Command(kServerTables) && Command(kVersionTable) && SetVersion();
        } else if (ok && CheckTable(version) && version < kSchemaVersion) {
            ok = (version > 0 || Command(kVersionTable)) && SetVersion();
        } else {
            ok = ok && !foreign;
        }
        ok = ok && Command("COMMIT");
        if (!ok) PQclear(PQexec(server, "ROLLBACK"));
        return ok;
    }

    bool CheckTable(int version)
    {
        if (version > kSchemaVersion) {
            foreign = true;
            error = Shown(address) + ": " + LaterVersion(version);
            return false;
        }
        PGresult* result = PQexec(server,
                                  "SELECT column_name::text, data_type::text FROM "
                                  "information_schema.columns WHERE table_name = 'uploads' AND "
                                  "table_schema = current_schema() ORDER BY ordinal_position");
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            error = "Could not read the columns of uploads in " + Shown(address) + ": " +
                    ServerMessage(PQerrorMessage(server));
            PQclear(result);
            return false;
        }
        std::vector<std::pair<std::string, std::string>> columns;
        for (int i = 0; i < PQntuples(result); ++i)
            columns.emplace_back(PQgetvalue(result, i, 0), PQgetvalue(result, i, 1));
        PQclear(result);
        if (std::string difference = SchemaDifference(columns, true); !difference.empty()) {
            foreign = true;
            error = Shown(address) + ": the table uploads is not this gateway's: " + difference;
            return false;
        }
        return true;
    }

    bool SetVersion()
    {
        return Command("DELETE FROM talvero_schema") &&
               Command(("INSERT INTO talvero_schema (version) VALUES (" +
                        std::to_string(kSchemaVersion) + ")")
                           .c_str());
    }

    std::string address;
    std::mutex mutex;
    pg_conn* server = nullptr;
    bool prepared = false;
    bool readOnly = false;
    bool attempted = false;
    std::chrono::steady_clock::time_point lastConnectAttempt;
    std::string error;
    std::mutex probeMutex;
    pg_conn* probe = nullptr;
};

}  // namespace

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

std::unique_ptr<UploadStore> UploadStore::For(const std::string& database)
{
    if (IsServerAddress(database)) return std::make_unique<ServerStore>(database);
    return std::make_unique<FileStore>(database);
}

std::string SchemaDifference(const std::vector<std::pair<std::string, std::string>>& columns,
                             bool server)
{
    std::string difference;
    auto add = [&](const std::string& text) {
        difference += (difference.empty() ? "" : "; ") + text;
    };
    for (const ExpectedColumn& expected : kColumns) {
        auto it = std::find_if(columns.begin(), columns.end(),
                               [&](const auto& column) { return column.first == expected.name; });
        const std::string wanted = server ? expected.serverType : expected.fileType;
        if (it == columns.end())
            add(std::string("lacks the column ") + expected.name);
        else if (Lower(it->second) != Lower(wanted))
            add(std::string("the column ") + expected.name + " is " + it->second + ", not " +
                wanted);
    }
    for (const auto& column : columns)
        if (std::none_of(
                std::begin(kColumns), std::end(kColumns),
                [&](const ExpectedColumn& expected) { return column.first == expected.name; }))
            add("has the column " + column.first + ", which this gateway does not know");
    return difference;
}

bool BackupSqlite(const std::string& source, const std::string& target, std::string& error)
{
    struct stat from {
    }, to{};
    if (stat(source.c_str(), &from) != 0 || !S_ISREG(from.st_mode)) {
        error = "no database file " + source;
        return false;
    }
    if (stat(target.c_str(), &to) == 0) {
        if (S_ISDIR(to.st_mode)) {
            error = target + " is a directory; name the copy's file";
            return false;
        }
        if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
            error = target + " is the database itself";
            return false;
        }
    }
    sqlite3* in = nullptr;
    sqlite3* out = nullptr;
    // Read only: taking a copy never changes the database.
    if (sqlite3_open_v2(source.c_str(), &in, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "Could not open " + source + ": " + (in ? sqlite3_errmsg(in) : "out of memory");
        sqlite3_close(in);
        return false;
    }
    sqlite3_busy_timeout(in, 5000);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(std::random_device()()));
    const std::string temporary = target + suffix;
    bool ok = sqlite3_open_v2(temporary.c_str(), &out,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                              nullptr) == SQLITE_OK;
    if (!ok) {
        error = "Could not write " + temporary + ": " + (out ? sqlite3_errmsg(out) : "");
    } else {
        sqlite3_busy_timeout(out, 5000);
        sqlite3_backup* backup = sqlite3_backup_init(out, "main", in, "main");
        int rc = SQLITE_ERROR;
        if (backup) {
            // The whole database in one step: a writer that comes between steps would make
            // the backup start over, and the tables are small.
            do {
                rc = sqlite3_backup_step(backup, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(backup);
        }
        ok = rc == SQLITE_DONE && sqlite3_errcode(out) == SQLITE_OK;
        // The copy is a plain file of its own: no write-ahead log beside it.
        ok = ok && sqlite3_exec(out, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) ==
                       SQLITE_OK;
        if (!ok) error = "Could not copy " + source + " to " + target + ": " + sqlite3_errmsg(out);
    }
    sqlite3_close(out);
    sqlite3_close(in);
    if (ok) {
        int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
        if (!ok) error = "Could not write " + target;
    }
    if (!ok) {
        unlink(temporary.c_str());
        unlink((temporary + "-journal").c_str());
    }
    return ok;
}

}  // namespace talvero
