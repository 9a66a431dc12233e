/*
 * Runs the HTTP client against real servers on loopback: a plain one whose replies the test
 * chooses, and an openssl process for TLS. The calls return whether a response came at all and
 * fill in status and body, so a 404 is a success and a refused connection is not. The servers'
 * record of requests shows what was sent and, just as important, that nothing was sent where a
 * call must fail early.
 */
#include "ddd/app/http/HttpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tests/support/LoopbackServer.h"
#include "tests/support/OpenSsl.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app::http {
namespace {

using ddd::testing::httpResponse;
using ddd::testing::LoopbackServer;

constexpr std::uint32_t kTimeout = 3000;

TEST(HttpClient, ErrorStatusesAreResponsesWithTheirBody) {
    LoopbackServer server([](const testing::SeenRequest& r) {
        return r.target == "/missing" ? httpResponse(404, "not here") : httpResponse(200, "");
    });
    const Client client;
    int status = -1;
    // Filled beforehand, so the test notices if a call adds to the old text instead of replacing
    // it.
    std::string body = "left over";
    EXPECT_TRUE(client.get(server.base() + "/missing", kTimeout, status, body));
    EXPECT_EQ(status, 404);
    EXPECT_EQ(body, "not here");
    // The base address has no path; the server must still see "/" as the target.
    EXPECT_TRUE(client.get(server.base(), kTimeout, status, body));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "");  // no body, and the previous one is gone
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].target, "/");
    EXPECT_EQ(seen[1].headers.at("user-agent"), "QUORVELIN-DDD/0.2.4 (linux)");
}

TEST(HttpClient, PostsJsonWithItsContentType) {
    LoopbackServer server(
        [](const testing::SeenRequest&) { return httpResponse(201, "{\"ok\":true}"); });
    int status = 0;
    std::string response;
    // 5008 bytes in total; the server must receive them unchanged.
    const std::string body = "{\"a\":\"" + std::string(5000, 'x') + "\"}";
    EXPECT_TRUE(Client().postJson(server.base() + "/v1/stats", body, kTimeout, status, response));
    EXPECT_EQ(status, 201);
    EXPECT_EQ(response, "{\"ok\":true}");
    const auto seen = server.requests();
    // Exactly one request: the post is not sent a second time.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(seen[0].body, body);
}

TEST(HttpClient, KeepsWhatArrivedOfABrokenOrOversizedBody) {
    // 3 MiB, meant to be above kMaxBodyBytes so that the limit takes effect.
    const std::string big(3 << 20, 'b');
    LoopbackServer server([&](const testing::SeenRequest& r) -> std::string {
        if (r.target == "/big") return httpResponse(200, big);
        // Announces 100 bytes but sends 9.
        return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part";  // then the connection
                                                                           // closes
    });
    int status = 0;
    std::string body;
    // The call counts as answered although the body broke off: the status had arrived, and the 9
    // bytes are kept.
    EXPECT_TRUE(Client().get(server.base() + "/cut", kTimeout, status, body));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "only part");
    EXPECT_TRUE(Client().get(server.base() + "/big", kTimeout, status, body));
    EXPECT_EQ(status, 200);
    // An oversized body is cut at the limit and keeps its beginning; the call does not fail.
    EXPECT_EQ(body, big.substr(0, kMaxBodyBytes));
}

TEST(HttpClient, FailsWithoutAResponseOrWithoutTheLibrary) {
    LoopbackServer server([](const testing::SeenRequest&) { return httpResponse(200, "x"); });
    int status = -1;
    std::string body = "old";
    const std::string closedPort =
        "http://127.0.0.1:" + std::to_string(testing::unusedLoopbackPort()) + "/";
    // Nothing listens on this port. The failure must also overwrite the -1 and "old" set above, so
    // a caller cannot take leftovers for a reply.
    EXPECT_FALSE(Client().get(closedPort, kTimeout, status, body));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(body, "");

    body = "old";
    // A host of 256 characters is one more than the address splitter accepts.
    EXPECT_FALSE(Client().get("http://" + std::string(256, 'a') + "/", kTimeout, status, body));
    EXPECT_EQ(body, "");
    // The port belongs to the running server, so only the scheme can be the reason for the
    // failure; the empty request list at the end confirms it.
    EXPECT_FALSE(Client().get("ftp://127.0.0.1:" + std::to_string(server.port()) + "/", kTimeout,
                              status, body));

    // Constructing a client with a library that does not exist raises nothing; the calls report
    // it. The loop runs twice so that calls made after a failed load are covered too.
    const Client missing("libno-such-http-library.so.9");
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(missing.get(server.base() + "/", kTimeout, status, body));
        EXPECT_FALSE(missing.postJson(server.base() + "/", "{}", kTimeout, status, body));
        EXPECT_EQ(status, 0);
    }
    EXPECT_TRUE(server.requests().empty());
}

// An `openssl s_server -HTTP` on loopback with a certificate made for the test; it serves the
// files of its folder, each a complete response.
class TlsServer {
  public:
    explicit TlsServer(const std::filesystem::path& dir) : dir_(dir) {
        // The certificate names the IP address as subjectAltName because the client connects by
        // address and the name is checked against it. `-nodes` leaves the key unencrypted, so the
        // server starts without asking for a passphrase.
        ok_ =
            testing::runOpenSsl(dir,
                                "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                "-keyout key.pem -out cert.pem -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1")
                .has_value();
        if (!ok_) return;
        port_ = testing::unusedLoopbackPort();
        // Everything the child needs is made before the fork: it only calls exec.
        const std::string accept = "127.0.0.1:" + std::to_string(port_);
        const std::string folder = dir.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // The certificate, the key and the served files are given by relative name, so the
            // child must be in this folder. On failure it leaves with `_exit`, which skips the
            // exit handlers and stream buffers copied from the test process.
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-HTTP", "-accept", accept.c_str(),
                     "-cert", "cert.pem", "-key", "key.pem", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A started child is not yet a listening server; without the wait the first request could
        // come too early.
        ok_ = pid_ > 0 && waitUntilListening();
    }
    ~TlsServer() {
        // The check matters: `kill(-1, ...)` would signal every process the user may signal.
        // waitpid then collects the child, so no zombie is left.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return ok_; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The stream closes before this returns, so a request made afterwards finds the complete
    // response.
    void serve(const std::string& name, const std::string& response) const {
        std::ofstream(dir_ / name, std::ios::binary) << response;
    }

  private:
    // Tries a plain TCP connection with a new socket each time and closes it at once. That is
    // enough to see that the port accepts; no TLS is spoken.
    bool waitUntilListening() const {
        return testing::waitUntil([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port_);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool connected =
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return connected;
        });
    }

    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    // Stays -1 when no child was started, for example because the certificate could not be made.
    pid_t pid_ = -1;
    bool ok_ = false;
};

TEST(HttpClient, ChecksCertificatesAndKeepsRedirectsOnHttps) {
    if (!testing::openSslAvailable()) GTEST_SKIP() << "openssl is not installed";
    testing::TempDir dir;
    TlsServer tls(dir.path());
    ASSERT_TRUE(tls.ok());
    LoopbackServer plain([](const testing::SeenRequest&) { return httpResponse(200, "plain"); });
    tls.serve("page", httpResponse(200, "secret"));
    // Redirects can be served as files because each file holds the whole response, headers
    // included.
    tls.serve("to-https", httpResponse(302, "", "Location: " + tls.base() + "/page\r\n"));
    tls.serve("to-http", httpResponse(302, "", "Location: " + plain.base() + "/x\r\n"));

    int status = 0;
    std::string body;
    EXPECT_FALSE(Client().get(tls.base() + "/page", kTimeout, status, body));  // not trusted
    EXPECT_EQ(status, 0);

    // The same request as above, now with the test's own certificate as the trusted one.
    const Client trusting("libcurl.so.4", (dir.path() / "cert.pem").string());
    EXPECT_TRUE(trusting.get(tls.base() + "/to-https", kTimeout, status, body));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "secret");
    // The return value is left open on purpose: what counts is that the redirect from https down
    // to http is not followed, so the plain server sees no request and its text does not arrive.
    trusting.get(tls.base() + "/to-http", kTimeout, status, body);
    EXPECT_NE(body, "plain");
    EXPECT_TRUE(plain.requests().empty());
    // From plain http both schemes may be followed.
    LoopbackServer hop([&](const testing::SeenRequest&) {
        return httpResponse(301, "", "Location: " + tls.base() + "/page\r\n");
    });
    // The way up is allowed: the plain server's 301 leads to the https page, with the certificate
    // still checked against the given file.
    EXPECT_TRUE(trusting.get(hop.base() + "/", kTimeout, status, body));
    EXPECT_EQ(body, "secret");
}

}  // namespace
}  // namespace ddd::app::http
