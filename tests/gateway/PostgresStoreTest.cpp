// Uploads into a real PostgreSQL server: a throw-away cluster in a temporary directory, reached
// through its Unix socket only (no TCP port, so runs at the same time never meet), with password
// authentication. Gateways run as processes of their own where one is killed.
#include <gtest/gtest.h>
#include <httplib.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

    static std::string Url(const std::string& pass = password)
    {
        return "postgresql://talvero:" + pass + "@/postgres?host=" + socketDir;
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
    ASSERT_TRUE(Cluster::Stop());
    EXPECT_EQ(Upload(gateway.Port(), "gone").rfind("Result:ERROR", 0), 0u);
    ASSERT_TRUE(Cluster::Start());
    EXPECT_TRUE(takenOnceUp("back"));
    std::set<std::string> stored = StoredOriginals();
    EXPECT_TRUE(stored.count("up") && stored.count("back"));
    EXPECT_FALSE(stored.count("w") || stored.count("down") || stored.count("gone"));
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
