// Uploads into a real PostgreSQL server: a throw-away cluster in a temporary directory, reached
// through its Unix socket only (no TCP port, so runs at the same time never meet), with password
// authentication. Gateways run as processes of their own where one is killed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "gateway/GatewayServer.h"
#include "gateway/UploadStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace talvero {

namespace fs = std::filesystem;

namespace {

std::string ServerBinaries()
{
    std::string best;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ignored))
        if (fs::exists(entry.path() / "bin" / "initdb") && entry.path().string() > best)
            best = entry.path().string();
    return best.empty() ? best : best + "/bin";
}

// The cluster for the whole run.
class Cluster : public testing::Environment {
public:
    static inline std::string bin, socketDir, password = "pg-s3cret";
    static inline bool up = false;

    static std::string Url(const std::string& pass = password,
                           const std::string& database = "postgres",
                           const std::string& user = "talvero")
    {
        return "postgresql://" + user + ":" + pass + "@/" + database + "?host=" + socketDir;
    }
    // Runs SQL as the cluster's owner in `database`; the error text, empty when it worked.
    static std::string Sql(const std::string& sql, const std::string& database = "postgres")
    {
        PGconn* connection = PQconnectdb(Url(password, database).c_str());
        PGresult* result = PQexec(connection, sql.c_str());
        std::string error =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK
                ? ""
                : PQerrorMessage(connection);
        PQclear(result);
        PQfinish(connection);
        return error;
    }
    static bool Run(const std::string& command)
    {
        // The server refuses to run as root: as root it runs as the system's postgres user.
        std::string as = getuid() == 0 ? "runuser -u postgres -- " : "";
        return std::system((as + command + " >>" + socketDir + "/setup.log 2>&1").c_str()) == 0;
    }
    static bool Start()
    {
        return Run(bin + "/pg_ctl -D " + socketDir + "/data -l " + socketDir +
                   "/server.log -w -t 60 -o \"-c listen_addresses='' -k " + socketDir + "\" start");
    }
    static bool Stop() { return Run(bin + "/pg_ctl -D " + socketDir + "/data -m immediate stop"); }

    void SetUp() override
    {
        bin = ServerBinaries();
        if (bin.empty()) return;
        socketDir = dir.Path().string();
        if (getuid() == 0) {
            const passwd* postgres = getpwnam("postgres");
            if (!postgres || chown(socketDir.c_str(), postgres->pw_uid, postgres->pw_gid) != 0)
                return;
        }
        dir.Write("pw", password + "\n");
        chmod(dir.File("pw").c_str(), 0644);
        up = Run(bin + "/initdb -D " + socketDir + "/data -U talvero --pwfile " + socketDir +
                 "/pw -A scram-sha-256 -E UTF8 --locale=C --no-sync") &&
             Start();
    }
    void TearDown() override
    {
        if (up) Stop();
    }

private:
    TempDir dir;
};

#define REQUIRE_CLUSTER()                                                                          \
    if (Cluster::bin.empty()) GTEST_SKIP() << "no PostgreSQL server programs installed";           \
    ASSERT_TRUE(Cluster::up) << "the PostgreSQL cluster did not start; see " << Cluster::socketDir \
                             << "/setup.log and server.log"

std::string Upload(int port, const std::string& original, const std::string& translation = "t")
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(20);
    httplib::Params query{
        {"texttotranslate", original}, {"translation", translation}, {"from", "es"}, {"to", "en"},
        {"user_name_data", "ana"},     {"password_data", "pw"}};
    auto reply = client.Get("/upload_es.php", query, httplib::Headers{});
    return reply ? reply->body : "(no answer)";
}

// Run by a client at `from` (an address of 127/8): the status and the body of the reply.
std::pair<int, std::string> UploadFrom(const std::string& from, int port, const std::string& user,
                                       const std::string& password, const std::string& original)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(static_cast<uint16_t>(port));
    timeval wait{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        close(fd);
        return {0, "(no connection)"};
    }
    std::string request = "GET /upload_es.php?texttotranslate=" + original +
                          "&translation=t&from=es&to=en&user_name_data=" + user +
                          "&password_data=" + password +
                          " HTTP/1.1\r\nHost: talvero\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        reply.append(buffer, static_cast<size_t>(n));
    close(fd);
    if (reply.rfind("HTTP/1.", 0) != 0) return {0, reply};
    size_t body = reply.find("\r\n\r\n");
    return {std::atoi(reply.c_str() + 9), body == std::string::npos ? "" : reply.substr(body + 4)};
}

int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::set<std::string> StoredOriginals()
{
    auto store = UploadStore::For(Cluster::Url());
    std::set<std::string> rows;
    EXPECT_TRUE(store->OpenReadOnly()) << store->Error();
    EXPECT_TRUE(store->ForEach([&](const UploadRow& row) { rows.insert(row.original); }));
    return rows;
}

class PostgresStore : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(SetUserPassword(dir.File("users.txt"), "ana", "pw", error)) << error;
    }
    TempDir dir;
};

TEST(PostgresAddress, IsShownWithoutItsPassword)
{
    EXPECT_EQ(UploadStore::Shown("postgresql://ana:p@ss:w@db.example.org:5432/talvero"),
              "postgresql://ana:***@db.example.org:5432/talvero");
    EXPECT_EQ(UploadStore::Shown("postgres://db/t?user=ana&password=x1&sslmode=require"),
              "postgres://db/t?user=ana&password=***&sslmode=require");
    EXPECT_EQ(UploadStore::Shown("postgresql://ana@db/t"), "postgresql://ana@db/t");
    EXPECT_EQ(UploadStore::Shown("a:b@c.sqlite"), "a:b@c.sqlite");  // a file name
}

TEST_F(PostgresStore, TwoGatewaysTakeUploadsAtOnceAndAKilledOneLosesNothingAcknowledged)
{
    REQUIRE_CLUSTER();
    pid_t pids[2];
    int ports[2];
    for (int g = 0; g < 2; ++g) {
        std::string n = std::to_string(g);
        pids[g] = SpawnGroup(
            {TALVERO_GATEWAY, "--port", "0", "--port-file", dir.File("port" + n), "--apertium",
             "http://127.0.0.1:9", "--database", Cluster::Url(), "--users", dir.File("users.txt")},
            dir.File("gateway" + n + ".log"));
        ports[g] = WaitForPortFile(dir.File("port" + n));
        ASSERT_GT(ports[g], 0) << dir.Read("gateway" + n + ".log");
    }
    // Text that SQL, the query string or the character set could spoil is stored as it came.
    const std::string odd = "x');DROP TABLE uploads;-- \"ni\xC3\xB1o\" & <b>";
    ASSERT_EQ(Upload(ports[1], odd, "\xE2\x82\xAC 5"), "Result:OK");

    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<int> fromFirst{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; !stop && i < 400; ++i) {
                std::string original = "c" + std::to_string(c) + "-" + std::to_string(i);
                if (Upload(ports[c % 2], original) != "Result:OK") continue;
                std::lock_guard lock(mutex);
                acknowledged.insert(original);
                fromFirst += c % 2 == 0;
            }
        });
    while (fromFirst < 40)
        std::this_thread::yield();
    kill(-pids[0], SIGKILL);  // while its two clients are uploading
    waitpid(pids[0], nullptr, 0);
    for (int i = 0; i < 2000 && acknowledged.size() < 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    for (auto& t : clients)
        t.join();
    StopGroup(pids[1]);

    std::set<std::string> stored = StoredOriginals();
    for (const std::string& original : acknowledged)
        EXPECT_TRUE(stored.count(original)) << original << " was acknowledged but is not stored";
    EXPECT_GE(acknowledged.size(), 80u);

    // `list` reads the server as it reads a file (the odd row first, on one line).
    FILE* list = popen(
        (std::string(TALVERO_GATEWAY) + " list --database '" + Cluster::Url() + "' 2>&1").c_str(),
        "r");
    ASSERT_NE(list, nullptr);
    char line[512] = "";
    ASSERT_NE(std::fgets(line, sizeof line, list), nullptr);
    size_t lines = 1;
    char rest[512];
    while (std::fgets(rest, sizeof rest, list))
        ++lines;
    EXPECT_EQ(pclose(list), 0);
    std::string first = line;
    EXPECT_EQ(first.substr(20), "\tana\tes\ten\t" + odd + "\t\xE2\x82\xAC 5\n") << first;
    EXPECT_EQ(lines, stored.size());
}

TEST_F(PostgresStore, ADatabaseThatIsDownOrRefusesThePasswordRefusesUploadsClearly)
{
    REQUIRE_CLUSTER();
    GatewayConfig config;
    config.port = 0;
    config.apertiumAddress = "http://127.0.0.1:9";
    config.usersFile = dir.File("users.txt");
    std::string error;

    config.databaseFile = Cluster::Url("wrong");
    {
        GatewayServer gateway(config);
        ASSERT_TRUE(gateway.StartInBackground(error)) << error;  // translations still served
        EXPECT_NE(gateway.StoreProblem().find("password authentication failed"), std::string::npos)
            << gateway.StoreProblem();
        EXPECT_EQ(gateway.StoreProblem().find("wrong"), std::string::npos);  // not shown
        EXPECT_EQ(Upload(gateway.Port(), "w").rfind("Result:ERROR", 0), 0u);
    }

    // Down at start, then up: uploads are refused, then taken once it answers.
    config.databaseFile = Cluster::Url();
    ASSERT_TRUE(Cluster::Stop());
    GatewayServer gateway(config);
    bool started = gateway.StartInBackground(error);
    std::string problem = gateway.StoreProblem();
    EXPECT_EQ(Upload(gateway.Port(), "down").rfind("Result:ERROR", 0), 0u);
    ASSERT_TRUE(Cluster::Start());
    ASSERT_TRUE(started) << error;
    EXPECT_NE(problem.find("Could not connect"), std::string::npos) << problem;
    auto takenOnceUp = [&](const std::string& original) {
        for (int i = 0; i < 100; ++i) {  // the gateway asks a server that was down every 2 s
            if (Upload(gateway.Port(), original) == "Result:OK") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    EXPECT_TRUE(takenOnceUp("up"));

    // Going away while the gateway runs: refused, never acknowledged; taken again afterwards.
    // /health follows the database (its answer is kept a second).
    auto health = [&](int wanted) {
        httplib::Client client("127.0.0.1", gateway.Port());
        for (int i = 0; i < 40; ++i) {
            auto reply = client.Get("/health");
            if (reply && reply->status == wanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    EXPECT_TRUE(health(200));
    ASSERT_TRUE(Cluster::Stop());
    EXPECT_EQ(Upload(gateway.Port(), "gone").rfind("Result:ERROR", 0), 0u);
    EXPECT_TRUE(health(503));
    ASSERT_TRUE(Cluster::Start());
    EXPECT_TRUE(takenOnceUp("back"));
    EXPECT_TRUE(health(200));
    std::set<std::string> stored = StoredOriginals();
    EXPECT_TRUE(stored.count("up") && stored.count("back"));
    EXPECT_FALSE(stored.count("w") || stored.count("down") || stored.count("gone"));
}

TEST_F(PostgresStore, TablesMadeByTheOwnerServeARoleThatMayOnlyInsertAndSelect)
{
    REQUIRE_CLUSTER();
    ASSERT_EQ(Cluster::Sql("CREATE DATABASE granted"), "");
    ASSERT_EQ(Cluster::Sql("CREATE ROLE gateway LOGIN PASSWORD 'gw-pw'"), "");
    // The owner makes the tables, then grants what the README says.
    auto owner = UploadStore::For(Cluster::Url(Cluster::password, "granted"));
    ASSERT_TRUE(owner->Open()) << owner->Error();
    ASSERT_EQ(Cluster::Sql("GRANT SELECT, INSERT ON uploads TO gateway; "
                           "GRANT SELECT ON talvero_schema TO gateway",
                           "granted"),
              "");
    GatewayConfig config;
    config.port = 0;
    config.apertiumAddress = "http://127.0.0.1:9";
    config.usersFile = dir.File("users.txt");
    config.databaseFile = Cluster::Url("gw-pw", "granted", "gateway");
    {
        // Without the sequence the start says so, instead of each upload failing unexplained.
        GatewayServer gateway(config);
        std::string error;
        ASSERT_TRUE(gateway.StartInBackground(error)) << error;
        EXPECT_EQ(gateway.StoreProblem(), "");
        EXPECT_NE(gateway.StoreStatus().find("lacks USAGE on the sequence uploads_id_seq"),
                  std::string::npos)
            << gateway.StoreStatus();
    }
    ASSERT_EQ(Cluster::Sql("GRANT USAGE ON SEQUENCE uploads_id_seq TO gateway", "granted"), "");
    GatewayServer gateway(config);
    std::string error;
    ASSERT_TRUE(gateway.StartInBackground(error)) << error;
    EXPECT_EQ(gateway.StoreStatus(), "schema version 1");
    EXPECT_EQ(Upload(gateway.Port(), "granted"), "Result:OK");
    auto reader = UploadStore::For(config.databaseFile);
    ASSERT_TRUE(reader->OpenReadOnly()) << reader->Error();
    int rows = 0;
    EXPECT_TRUE(reader->ForEach([&](const UploadRow&) { ++rows; }));
    EXPECT_EQ(rows, 1);

    // A table of the same name that is not the gateway's stops the start.
    ASSERT_EQ(Cluster::Sql("CREATE DATABASE other"), "");
    ASSERT_EQ(Cluster::Sql("CREATE TABLE uploads (id SERIAL, word TEXT)", "other"), "");
    config.databaseFile = Cluster::Url(Cluster::password, "other");
    GatewayServer foreign(config);
    EXPECT_FALSE(foreign.StartInBackground(error));
    EXPECT_NE(error.find("has the column word"), std::string::npos) << error;
}

// HAProxy, as packaging/haproxy shows it, in front of two gateways: a gateway killed during a
// stream of uploads loses nothing acknowledged and the uploads go on through the other once
// the health check has taken it out; one client's wrong passwords refuse nobody else.
TEST_F(PostgresStore, BehindHaproxyAKilledGatewayLosesNothingAndOneGuesserLocksNobodyOut)
{
    REQUIRE_CLUSTER();
    if (access("/usr/sbin/haproxy", X_OK) != 0) GTEST_SKIP() << "haproxy is not installed";
    std::string error;
    ASSERT_TRUE(SetUserPassword(dir.File("users.txt"), "bob", "pw2", error)) << error;
    pid_t pids[2];
    int ports[2];
    for (int g = 0; g < 2; ++g) {
        std::string n = std::to_string(g);
        pids[g] = SpawnGroup({TALVERO_GATEWAY, "--port", "0", "--port-file", dir.File("port" + n),
                              "--apertium", "http://127.0.0.1:9", "--database", Cluster::Url(),
                              "--users", dir.File("users.txt"), "--trusted-proxy", "127.0.0.1"},
                             dir.File("gateway" + n + ".log"));
        ports[g] = WaitForPortFile(dir.File("port" + n));
        ASSERT_GT(ports[g], 0) << dir.Read("gateway" + n + ".log");
    }
    // The health check: every 200 ms, two failures take a gateway out.
    constexpr int kCheckMs = 200, kFall = 2;
    const int front = FreePort();
    dir.Write("haproxy.cfg",
              "global\n  maxconn 2000\n"
              "defaults\n  mode http\n  timeout connect 2s\n  timeout client 30s\n"
              "  timeout server 30s\n  retries 2\n  option redispatch\n"
              "frontend talvero\n  bind 127.0.0.1:" +
                  std::to_string(front) +
                  "\n  http-request del-header X-Forwarded-For\n  option forwardfor\n"
                  "  default_backend gateways\n"
                  "backend gateways\n  balance roundrobin\n  option httpchk GET /health\n"
                  "  http-check expect status 200\n  default-server inter " +
                  std::to_string(kCheckMs) + "ms fall " + std::to_string(kFall) +
                  " rise 2\n"
                  "  server g0 127.0.0.1:" +
                  std::to_string(ports[0]) +
                  " check\n"
                  "  server g1 127.0.0.1:" +
                  std::to_string(ports[1]) + " check\n");
    pid_t balancer = SpawnGroup({"/usr/sbin/haproxy", "-db", "-f", dir.File("haproxy.cfg")},
                                dir.File("haproxy.log"));
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
        up = UploadFrom("127.0.0.2", front, "ana", "pw", "first").second == "Result:OK";
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(up) << dir.Read("haproxy.log");

    using Clock = std::chrono::steady_clock;
    struct Attempt {
        Clock::time_point start, end;
        bool ok;
    };
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::vector<Attempt> attempts;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; !stop; ++i) {
                std::string original = "h" + std::to_string(c) + "-" + std::to_string(i);
                auto start = Clock::now();
                bool ok =
                    UploadFrom("127.0.0." + std::to_string(10 + c), front, "ana", "pw", original)
                        .second == "Result:OK";
                std::lock_guard lock(mutex);
                attempts.push_back({start, Clock::now(), ok});
                if (ok) acknowledged.insert(original);
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto killed = Clock::now();
    kill(-pids[0], SIGKILL);
    waitpid(pids[0], nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    stop = true;
    for (auto& t : clients)
        t.join();

    // Measured: the last failure after the kill, how many failed at all, and the longest time
    // without an acknowledged upload.
    double lastFailureMs = 0, longestGapMs = 0;
    int failed = 0, after = 0;
    std::vector<Clock::time_point> acknowledgedAt{killed};
    for (const Attempt& a : attempts)
        if (a.ok && a.end > killed) acknowledgedAt.push_back(a.end);
    std::sort(acknowledgedAt.begin(), acknowledgedAt.end());
    for (size_t i = 1; i < acknowledgedAt.size(); ++i)
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(
                                                  acknowledgedAt[i] - acknowledgedAt[i - 1])
                                                  .count());
    for (const Attempt& a : attempts) {
        if (a.start < killed) continue;
        ++after;
        if (a.ok) continue;
        ++failed;
        lastFailureMs = std::max(
            lastFailureMs, std::chrono::duration<double, std::milli>(a.start - killed).count());
    }
    std::printf(
        "balancer: %d uploads after the kill, %d failed, the last failure %.0f ms after "
        "it, at most %.0f ms without an acknowledged upload (health check every %d ms, "
        "out after %d failures)\n",
        after, failed, lastFailureMs, longestGapMs, kCheckMs, kFall);
    // Taken out within the checks' interval times their count; the bound leaves room for a
    // loaded machine.
    EXPECT_LE(lastFailureMs, kCheckMs * kFall + 1000);
    EXPECT_LE(longestGapMs, kCheckMs * kFall + 1000);
    EXPECT_GE(after, 20);
    std::set<std::string> stored = StoredOriginals();
    for (const std::string& original : acknowledged)
        EXPECT_TRUE(stored.count(original)) << original << " was acknowledged but is not stored";

    // 30 wrong passwords from one client behind the balancer: that client is refused, the
    // others (and the same user from elsewhere) are not.
    int refused = 0;
    for (int i = 0; i < 30; ++i)
        refused += UploadFrom("127.0.0.2", front, "ana", "guess", "x").first == 429;
    EXPECT_EQ(refused, 20);  // ten checked and wrong, then the pair is refused
    EXPECT_EQ(UploadFrom("127.0.0.3", front, "bob", "pw2", "second").second, "Result:OK");
    EXPECT_EQ(UploadFrom("127.0.0.3", front, "ana", "pw", "third").second, "Result:OK");
    StopGroup(balancer);
    StopGroup(pids[1]);
    EXPECT_NE(dir.Read("gateway1.log").find("for user \"ana\" from 127.0.0.2"), std::string::npos)
        << dir.Read("gateway1.log");
}

}  // namespace

}  // namespace talvero

int main(int argc, char** argv)
{
    using namespace talvero;
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new Cluster);
    return RUN_ALL_TESTS();
}
