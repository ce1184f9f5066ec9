// The HTTP client against a local Python server: GET and POST with progress,
// more requests than workers, HTTPS with a test certificate made by openssl
// at test time, a refused certificate, a worker that cannot start, requests
// that fail (no connection, a reply cut short, a timeout) and downloads into
// files of the save area (a temporary folder).
#include "NetFixture.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "data/Async_Request.h"
#include "data/File_Area.h"
#include "data/Function_File.h"
#include "data/Http_Client.h"
#include "app/Run_Step.h"

namespace {

class HttpTest : public EventWorld {
protected:
    std::vector<std::map<std::string, std::string>> seen;  // event 62 maps, progress included
    ConsoleCapture console;
    std::filesystem::path folder;
    std::filesystem::path save;  // the save area http_get_file writes into

    void SetUp() override {
        EventWorld::SetUp();
        console.Start();
        DS_FreeAll();
        int32_t id = 0;
        if (!Function_Find("http_get", &id)) InitFileFunctions();
        const int32_t object = AddObject("oHttp", {{EV_OTHER, 62, 1}});
        Load();
        Make(object);
        eventworld::g_Actions[1] = [this](CInstance*, CInstance*) { seen.push_back(MapEntryTexts(g_AsyncLoad)); };
        char pattern[] = "/tmp/http_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        save = folder / "save";
        std::filesystem::create_directories(save);
        FileArea_SetSaveFolder((save.string() + "/").c_str());
    }
    void TearDown() override {
        StopServers();
        Http_WaitAll();
        AsyncRequest_FreeAll();
        g_HttpCertificateFile.clear();
        g_HttpStartThread = saved;
        DS_FreeAll();
        console.Stop();
        FileArea_SetSaveFolder(nullptr);
        std::filesystem::remove_all(folder);
        EventWorld::TearDown();
    }
    HttpThreadStart saved = g_HttpStartThread;
    std::vector<std::unique_ptr<PythonPeer>> peers;
    std::vector<int> servers;  // process ids of the Python servers this test started
    void StopServers() {
        for (int pid : servers)
            if (pid > 0) kill(pid, SIGTERM);
        servers.clear();
        peers.clear();
    }

    std::vector<std::map<std::string, std::string>> Results() const {
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& m : seen)
            if (m.count("result")) out.push_back(m);
        return out;
    }
    bool RunUntilResults(size_t count, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (Results().size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            ProcessAsyncEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Starts the Python server (with TLS when a certificate is given) and waits until it listens.
    PythonPeer* StartServer(int port, const std::string& tls = "") {
        auto peer = std::make_unique<PythonPeer>("http_peer.py", std::to_string(port) + tls);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!peer->Said("READY") && !peer->done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(peer->Said("READY")) << peer->Output();
        if (peer->Said("READY"))
            servers.push_back(std::atoi(peer->Output().substr(peer->Output().find("READY") + 6).c_str()));
        peers.push_back(std::move(peer));
        return peers.back().get();
    }
    // A certificate and key for 127.0.0.1 made by openssl in the test's folder; the arguments that give them to the server.
    std::string MakeCertificate() {
        const std::string cert = (folder / "cert.pem").string(), key = (folder / "key.pem").string();
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(make.c_str()), 0);
        g_HttpCertificateFile = cert;
        return " " + cert + " " + key;
    }
    // What a file of the save area holds ("(none)" when there is no such file).
    std::string SavedFile(const char* name) const {
        std::ifstream in(save / name, std::ios::binary);
        if (!std::filesystem::is_regular_file(save / name) || !in) return "(none)";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteSavedFile(const char* name, const std::string& bytes) const {
        std::ofstream(save / name, std::ios::binary) << bytes;
    }
    // The peer's /pattern/N and /unannounced/N bytes (no zero byte: a text result ends at one).
    static std::string Pattern(size_t n) {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i) bytes[i] = char(i % 251 + 1);
        return bytes;
    }
    static std::string Url(int port, const char* path, const char* scheme = "http") {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
    }
};

TEST_F(HttpTest, GetAndPostWithProgress) {
    const int port = FreePort();
    auto server = StartServer(port);
    const int get = int(Real("http_get", nullptr, nullptr, {Url(port, "/slow")}));
    const int post = int(Real("http_post_string", nullptr, nullptr, {Url(port, "/post"), std::string("a=1&b=2")}));
    ASSERT_TRUE(RunUntilResults(2)) << server->Output();
    // Progress while the slow body was read: status 1, the announced length, a partial count.
    bool partial = false;
    std::string counts;  // what the progress reports said, for the failure message
    for (const auto& m : seen) {
        if (m.count("result") || m.at("id") != std::to_string(get)) continue;
        EXPECT_EQ(m.at("status"), "1");
        EXPECT_EQ(m.at("contentLength"), "300000");
        const int n = std::stoi(m.at("sizeDownloaded"));
        partial = partial || (n > 0 && n < 300000);
        counts += m.at("sizeDownloaded") + " ";
    }
    EXPECT_TRUE(partial) << "progress reports: " << counts;
    for (const auto& m : Results()) {
        if (m.at("id") == std::to_string(get)) {
            EXPECT_EQ(m.at("result"), std::string(300000, 's'));
            EXPECT_EQ(m.at("http_status"), "200");
            EXPECT_EQ(m.at("status"), "0");
        } else {
            EXPECT_EQ(m.at("id"), std::to_string(post));
            EXPECT_EQ(m.at("result"), "POST a=1&b=2 application/x-www-form-urlencoded");
            EXPECT_EQ(m.at("http_status"), "201");
        }
    }
}

// A peer's announced length is not trusted: one past the response limit, one
// whose length + 1 wraps a 32-bit count, the largest 64-bit one, and one
// longer than what arrives each end as a failure with nothing delivered.
TEST_F(HttpTest, AnnouncedLengthsThatAreTooLargeOrNeverArriveFail) {
    const int port = FreePort();
    auto server = StartServer(port);
    const char* lengths[] = {"268435457", "4294967295", "9223372036854775807", "1000"};
    std::map<std::string, std::string> asked;  // id -> announced length
    for (const char* length : lengths)
        asked[std::to_string(int(Real("http_get", nullptr, nullptr, {Url(port, (std::string("/announce/") + length).c_str())})))] =
            length;
    ASSERT_TRUE(RunUntilResults(4)) << server->Output();
    for (const auto& m : Results()) {
        SCOPED_TRACE(asked[m.at("id")]);
        EXPECT_EQ(m.at("status"), "-1");
        EXPECT_EQ(m.at("result"), "");
    }
    // The client is not worn out by them: a plain request still works.
    Real("http_get", nullptr, nullptr, {Url(port, "/hello")});
    ASSERT_TRUE(RunUntilResults(5));
    EXPECT_EQ(Results()[4].at("result"), "hello");
}

TEST_F(HttpTest, NinthRequestWaitsForAWorker) {
    const int port = FreePort();
    StartServer(port);
    std::vector<int> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(int(Real("http_get", nullptr, nullptr, {Url(port, "/hold")})));
    // The eight oldest run; the ninth waits.
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next)
        EXPECT_EQ(r->Status() == ASYNC_STATUS_HTTP_WAITING, r->id == ids.back()) << r->id;
    ASSERT_TRUE(RunUntilResults(9));
    std::set<std::string> arrived;
    for (const auto& m : Results()) {
        EXPECT_EQ(m.at("result"), "held");
        arrived.insert(m.at("id"));
    }
    EXPECT_EQ(arrived.size(), 9u);
    // The ninth arrived last: it started only when a worker was free.
    EXPECT_EQ(Results().back().at("id"), std::to_string(ids.back()));
}

TEST_F(HttpTest, HttpsWithTheTestCertificateAndARefusedOne) {
    const int port = FreePort();
    StartServer(port, MakeCertificate());
    Real("http_get", nullptr, nullptr, {Url(port, "/hello", "https")});
    ASSERT_TRUE(RunUntilResults(1));
    EXPECT_EQ(Results()[0].at("result"), "hello");
    EXPECT_EQ(Results()[0].at("status"), "0");
    // With the system's authorities the same certificate is refused: an error event.
    g_HttpCertificateFile.clear();
    Real("http_get", nullptr, nullptr, {Url(port, "/hello", "https")});
    ASSERT_TRUE(RunUntilResults(2));
    EXPECT_EQ(Results()[1].at("status"), "-1");
    EXPECT_EQ(Results()[1].at("result"), "");
    EXPECT_NE(console.DebugLog().find("HttpError:HttpSendRequest: "), std::string::npos) << console.DebugLog();
}

// A secure request follows redirects to https only: one to http fails it.
TEST_F(HttpTest, AnHttpsRequestIsNotRedirectedToHttp) {
    const int securePort = FreePort();
    StartServer(securePort, MakeCertificate());
    const int plainPort = FreePort();
    StartServer(plainPort);
    const std::string toPlain = Url(securePort, ("/redirect/" + Url(plainPort, "/hello")).c_str(), "https");
    const std::string toSecure = Url(securePort, ("/redirect/" + Url(securePort, "/hello", "https")).c_str(), "https");
    const std::string plainToPlain = Url(plainPort, ("/redirect/" + Url(plainPort, "/hello")).c_str());
    const std::string refused = std::to_string(int(Real("http_get", nullptr, nullptr, {toPlain})));
    ASSERT_TRUE(RunUntilResults(1));
    Real("http_get", nullptr, nullptr, {toSecure});
    Real("http_get", nullptr, nullptr, {plainToPlain});
    ASSERT_TRUE(RunUntilResults(3));
    for (const auto& m : Results()) {
        SCOPED_TRACE(m.at("url"));
        EXPECT_EQ(m.at("status"), m.at("id") == refused ? "-1" : "0");
        EXPECT_EQ(m.at("result"), m.at("id") == refused ? "" : "hello");
    }
}

// The responses of requests in flight (received and not yet delivered)
// together stay under their limit: a response that would pass it fails, and
// once the others are delivered the same response fits again.
TEST_F(HttpTest, TheResponsesInFlightShareAMemoryLimit) {
    struct Restore {
        int64_t limit = g_HttpMaxResponsesInFlight;
        ~Restore() { g_HttpMaxResponsesInFlight = limit; }
    } restore;
    g_HttpMaxResponsesInFlight = 100000;
    const int port = FreePort();
    StartServer(port);
    const std::string held = std::to_string(int(Real("http_get", nullptr, nullptr, {Url(port, "/bytes/60000")})));
    Http_WaitAll();  // complete, and not yet delivered
    const std::string over = std::to_string(int(Real("http_get", nullptr, nullptr, {Url(port, "/bytes/60000")})));
    const std::string alone = std::to_string(int(Real("http_get", nullptr, nullptr, {Url(port, "/bytes/200000")})));
    Http_WaitAll();  // the first is delivered only after these two have ended
    ASSERT_TRUE(RunUntilResults(3));
    for (const auto& m : Results()) {
        SCOPED_TRACE(m.at("id"));
        EXPECT_EQ(m.at("status"), m.at("id") == held ? "0" : "-1");
        EXPECT_EQ(m.at("result").size(), m.at("id") == held ? 60000u : 0u);
    }
    EXPECT_NE(console.DebugLog().find("the responses in flight would pass their memory limit"), std::string::npos);
    Real("http_get", nullptr, nullptr, {Url(port, "/bytes/60000")});
    ASSERT_TRUE(RunUntilResults(4));
    EXPECT_EQ(Results()[3].at("status"), "0");
    EXPECT_EQ(Results()[3].at("result").size(), 60000u);
}

// A reply holds a share of the limit for the bytes that came, not for the
// length it announces: two replies announcing most of the limit and then
// trickling hold a small piece each, and a third request is served meanwhile.
TEST_F(HttpTest, AnnouncedLengthsHoldNoShareOfTheLimitBeforeTheirBytesCome) {
    struct Restore {
        int64_t limit = g_HttpMaxResponsesInFlight;
        ~Restore() { g_HttpMaxResponsesInFlight = limit; }
    } restore;
    g_HttpMaxResponsesInFlight = 1 << 20;
    const int port = FreePort();
    auto server = StartServer(port);
    std::set<std::string> trickles;
    for (int i = 0; i < 2; ++i)
        trickles.insert(std::to_string(int(Real("http_get", nullptr, nullptr, {Url(port, "/trickle/480000")}))));
    // Both have begun: a progress report with the announced length and a byte or more.
    std::set<std::string> begun;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (begun.size() < 2 && std::chrono::steady_clock::now() < end) {
        ProcessAsyncEvents();
        for (const auto& m : seen)
            if (!m.count("result") && trickles.count(m.at("id")) && m.at("contentLength") == "480000" &&
                std::stoi(m.at("sizeDownloaded")) > 0)
                begun.insert(m.at("id"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(begun.size(), 2u) << server->Output();
    EXPECT_LE(Http_ResponseBytesHeld(), 2 * (int64_t(64) << 10));
    const std::string plain = std::to_string(int(Real("http_get", nullptr, nullptr, {Url(port, "/bytes/300000")})));
    ASSERT_TRUE(RunUntilResults(1)) << console.DebugLog();
    EXPECT_EQ(Results()[0].at("id"), plain);
    EXPECT_EQ(Results()[0].at("status"), "0");
    EXPECT_EQ(Results()[0].at("result").size(), 300000u);
}

// Responses that never end (a byte every half second) hold every worker only
// until the total time limit: each then ends as a failure, and a request that
// waited for a worker is served.
TEST_F(HttpTest, RequestsEndAtTheTotalTimeLimit) {
    struct Restore {
        int64_t limit = g_HttpTotalTimeoutMs;
        ~Restore() { g_HttpTotalTimeoutMs = limit; }
    } restore;
    g_HttpTotalTimeoutMs = 1500;
    const int port = FreePort();
    auto server = StartServer(port);
    std::set<std::string> trickles;
    for (int i = 0; i < HTTP_MAX_WORKERS; ++i)
        trickles.insert(std::to_string(int(Real("http_get", nullptr, nullptr, {Url(port, "/trickle")}))));
    const std::string waiting = std::to_string(int(Real("http_get", nullptr, nullptr, {Url(port, "/hello")})));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntilResults(9, 15)) << server->Output();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    for (const auto& m : Results()) {
        SCOPED_TRACE(m.at("id"));
        const bool trickle = trickles.count(m.at("id")) > 0;
        EXPECT_TRUE(trickle || m.at("id") == waiting);
        EXPECT_EQ(m.at("status"), trickle ? "-1" : "0");
        EXPECT_EQ(m.at("result"), trickle ? "" : "hello");
    }
    EXPECT_NE(console.DebugLog().find("HttpError:InternetReadFile: Operation timed out after"), std::string::npos)
        << console.DebugLog();
}

TEST_F(HttpTest, AWorkerThatCannotStartFailsItsRequest) {
    g_HttpStartThread = [](std::thread&, void (*)(void*), void*) { return false; };
    const int id = int(Real("http_get", nullptr, nullptr, {std::string("http://127.0.0.1:9/x")}));
    EXPECT_GE(id, 0);
    ASSERT_TRUE(RunUntilResults(1, 2));
    EXPECT_EQ(Results()[0].at("id"), std::to_string(id));
    EXPECT_EQ(Results()[0].at("status"), "-1");
    EXPECT_NE(console.DebugLog().find("HttpError:Create Http Thread"), std::string::npos);
    // An unreachable host completes as a failure too.
    g_HttpStartThread = saved;
    Real("http_get", nullptr, nullptr, {Url(FreePort(), "/x")});
    ASSERT_TRUE(RunUntilResults(2));
    EXPECT_EQ(Results()[1].at("status"), "-1");
    EXPECT_NE(console.DebugLog().find("HttpError:InternetConnect: "), std::string::npos);
}

// No reply comes from a port nothing listens on: every kind of result fails
// (status -1) with no HTTP status of a reply that never came, and a download
// leaves no file, nor changes the one that was there.
TEST_F(HttpTest, RequestsThatNeverConnectFailWithNoHttpStatus) {
    const std::string dead = Url(FreePort(), "/x");
    WriteSavedFile("kept.bin", "old bytes");
    std::map<std::string, std::string> asked;  // id -> what was asked
    asked[std::to_string(int(Real("http_get", nullptr, nullptr, {dead})))] = "http_get";
    asked[std::to_string(int(Real("http_post_string", nullptr, nullptr, {dead, std::string("a=1")})))] = "http_post_string";
    asked[std::to_string(int(Real("http_get_file", nullptr, nullptr, {dead, std::string("new.bin")})))] = "new.bin";
    asked[std::to_string(int(Real("http_get_file", nullptr, nullptr, {dead, std::string("kept.bin")})))] = "kept.bin";
    ASSERT_EQ(asked.size(), 4u);
    ASSERT_TRUE(RunUntilResults(4));
    for (const auto& m : Results()) {
        SCOPED_TRACE(asked[m.at("id")]);
        EXPECT_EQ(m.at("status"), "-1");
        EXPECT_EQ(m.at("http_status"), "0");
    }
    EXPECT_EQ(SavedFile("new.bin"), "(none)");
    EXPECT_EQ(SavedFile("kept.bin"), "old bytes");
    EXPECT_NE(console.DebugLog().find("HttpError:InternetConnect: "), std::string::npos) << console.DebugLog();
}

// A download that fails after it began (a reply cut short, one that passes
// the time limit, a certificate refused) writes nothing: the file that was
// there keeps its bytes and a new name gets no file. The HTTP status is the
// reply's when its status line came.
TEST_F(HttpTest, FailedDownloadsLeaveTheFileAsItWas) {
    struct Restore {
        int64_t limit = g_HttpTotalTimeoutMs;
        ~Restore() { g_HttpTotalTimeoutMs = limit; }
    } restore;
    g_HttpTotalTimeoutMs = 1200;
    const int port = FreePort();
    auto server = StartServer(port);
    const int securePort = FreePort();
    StartServer(securePort, MakeCertificate());
    g_HttpCertificateFile.clear();  // the test's certificate is not trusted
    struct Case {
        const char* file;
        std::string url;
        const char* httpStatus;
        bool existed;
    };
    const Case cases[] = {
        {"cut.bin", Url(port, "/announce/1000"), "200", true},
        {"cut_new.bin", Url(port, "/announce/1000"), "200", false},
        {"slow.bin", Url(port, "/trickle"), "200", true},
        {"refused.bin", Url(securePort, "/hello", "https"), "0", true},
    };
    std::map<std::string, const Case*> asked;
    for (const Case& c : cases) {
        if (c.existed) WriteSavedFile(c.file, "old bytes");
        asked[std::to_string(int(Real("http_get_file", nullptr, nullptr, {c.url, std::string(c.file)})))] = &c;
    }
    ASSERT_TRUE(RunUntilResults(std::size(cases))) << server->Output();
    for (const auto& m : Results()) {
        const Case& c = *asked.at(m.at("id"));
        SCOPED_TRACE(c.file);
        EXPECT_EQ(m.at("status"), "-1");
        EXPECT_EQ(m.at("http_status"), c.httpStatus);
        EXPECT_EQ(SavedFile(c.file), c.existed ? "old bytes" : "(none)");
    }
}

// Downloads that work write the reply's bytes whole, whether its length was
// announced or not, over several of the reply's blocks; an empty reply that
// worked writes an empty file; a file that cannot be written (a folder stands
// in its place) fails the request.
TEST_F(HttpTest, DownloadsWriteTheWholeReplyOrFail) {
    const int port = FreePort();
    auto server = StartServer(port);
    std::filesystem::create_directories(save / "folder.bin");
    WriteSavedFile("empty.bin", "old bytes");
    struct Case {
        const char* file;
        std::string path;
        std::string bytes;  // what the file then holds
        const char* status;
    };
    const Case cases[] = {
        {"announced.bin", "/pattern/300000", Pattern(300000), "0"},
        {"unannounced.bin", "/unannounced/300000", Pattern(300000), "0"},
        {"empty.bin", "/pattern/0", "", "0"},
        {"folder.bin", "/pattern/1000", "(none)", "-1"},
    };
    std::map<std::string, const Case*> asked;
    for (const Case& c : cases)
        asked[std::to_string(int(Real("http_get_file", nullptr, nullptr, {Url(port, c.path.c_str()), std::string(c.file)})))] = &c;
    ASSERT_TRUE(RunUntilResults(std::size(cases))) << server->Output();
    for (const auto& m : Results()) {
        const Case& c = *asked.at(m.at("id"));
        SCOPED_TRACE(c.file);
        EXPECT_EQ(m.at("status"), c.status);
        EXPECT_EQ(m.at("http_status"), "200");
        EXPECT_TRUE(SavedFile(c.file) == c.bytes) << SavedFile(c.file).size() << " bytes";
    }
    EXPECT_TRUE(std::filesystem::is_directory(save / "folder.bin"));
    EXPECT_NE(console.DebugLog().find("could not be written"), std::string::npos) << console.DebugLog();
}

// A reply needs little more of the limit for all than its own size while it
// grows: under a limit an eighth above its size, one that announces its
// length holds exactly its size once complete and arrives as text and into a
// file, and one with no length announced arrives too; each gives its share
// back once delivered.
TEST_F(HttpTest, AReplyNeedsLittleMoreOfTheLimitThanItsSize) {
    struct Restore {
        int64_t limit = g_HttpMaxResponsesInFlight;
        ~Restore() { g_HttpMaxResponsesInFlight = limit; }
    } restore;
    const int64_t size = 1100000;
    g_HttpMaxResponsesInFlight = size + size / 8;
    const int port = FreePort();
    auto server = StartServer(port);
    const std::string announced = Url(port, ("/pattern/" + std::to_string(size)).c_str());
    Real("http_get", nullptr, nullptr, {announced});
    Http_WaitAll();  // complete, and not yet delivered
    EXPECT_EQ(Http_ResponseBytesHeld(), size);
    ASSERT_TRUE(RunUntilResults(1)) << server->Output();
    EXPECT_EQ(Results()[0].at("status"), "0") << console.DebugLog();
    EXPECT_TRUE(Results()[0].at("result") == Pattern(size)) << Results()[0].at("result").size() << " bytes";
    Real("http_get_file", nullptr, nullptr, {announced, std::string("big.bin")});
    ASSERT_TRUE(RunUntilResults(2)) << server->Output();
    EXPECT_EQ(Results()[1].at("status"), "0") << console.DebugLog();
    EXPECT_TRUE(SavedFile("big.bin") == Pattern(size)) << SavedFile("big.bin").size() << " bytes";
    Real("http_get", nullptr, nullptr, {Url(port, ("/unannounced/" + std::to_string(size)).c_str())});
    ASSERT_TRUE(RunUntilResults(3)) << server->Output();
    EXPECT_EQ(Results()[2].at("status"), "0") << console.DebugLog();
    EXPECT_TRUE(Results()[2].at("result") == Pattern(size)) << Results()[2].at("result").size() << " bytes";
    EXPECT_EQ(Http_ResponseBytesHeld(), 0);
}

// A reply into a buffer that the game freed before it arrived reaches no one:
// it fails, while the same reply into a buffer still there is kept.
TEST_F(HttpTest, AReplyIntoAFreedBufferFails) {
    const int port = FreePort();
    auto server = StartServer(port);
    const int32_t kept = CreateBuffer(16, BUFFER_GROW, 1);
    const int32_t freed = CreateBuffer(16, BUFFER_GROW, 1);
    std::map<std::string, int32_t> asked;  // id -> buffer
    for (const int32_t buffer : {kept, freed})
        asked[std::to_string(int(Real("http_request", nullptr, nullptr,
                                      {Url(port, "/hello"), std::string("GET"), -1.0, double(buffer)})))] = buffer;
    FreeBuffer(freed);
    ASSERT_TRUE(RunUntilResults(2)) << server->Output();
    for (const auto& m : Results()) {
        const bool intoKept = asked.at(m.at("id")) == kept;
        SCOPED_TRACE(intoKept ? "kept" : "freed");
        EXPECT_EQ(m.at("status"), intoKept ? "0" : "-1");
        EXPECT_EQ(m.at("http_status"), "200");
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetBufferFromIndex(kept)->data), 5), "hello");
    FreeBuffer(kept);
}

// A reply holding a zero byte past its first blocks: as text it ends there
// (status 0: bytes came), into a file every byte is kept.
TEST_F(HttpTest, ATextResultEndsAtAZeroByteAndAFileKeepsIt) {
    const int port = FreePort();
    auto server = StartServer(port);
    const std::string url = Url(port, "/zeroat/150000/300000");
    Real("http_get", nullptr, nullptr, {url});
    Real("http_get_file", nullptr, nullptr, {url, std::string("zero.bin")});
    ASSERT_TRUE(RunUntilResults(2)) << server->Output();
    std::string whole = Pattern(300000);
    whole[150000] = '\0';
    for (const auto& m : Results()) {
        EXPECT_EQ(m.at("status"), "0");
        if (m.at("result") != (save / "zero.bin").string()) {
            EXPECT_TRUE(m.at("result") == whole.substr(0, 150000)) << m.at("result").size() << " bytes";
        }
    }
    EXPECT_TRUE(SavedFile("zero.bin") == whole) << SavedFile("zero.bin").size() << " bytes";
}

}  // namespace
