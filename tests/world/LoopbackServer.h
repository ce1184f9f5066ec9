// A loopback HTTP server for tests of the HTTP client and its callers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>

// A loopback HTTP server answering by path, one connection at a time.
class LoopbackServer {
public:
    // Extra answers by path: the whole reply, status line and headers included.
    explicit LoopbackServer(std::map<std::string, std::string> replies = {}) : extraReplies(std::move(replies)) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        // The number chosen is read back with getsockname below and used by Url.
        address.sin_port = 0;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Listening starts before the thread does, so a client that connects right after
        // construction waits in the queue and is not refused.
        listen(listener, 16);
        thread = std::thread([this] { Serve(); });
    }
    // The flag is set before the listener is shut down, which wakes a thread blocked in accept.
    // The join comes last, because the thread uses the members of this object.
    ~LoopbackServer() {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Filled in before the reply is sent. The served counter goes up after the connection is
    // closed, so a client may have its answer before the count has moved.
    std::string lastRequest;
    std::atomic<int> served{0};

private:
    void Serve() {
        while (!stopping) {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            size_t headerEnd = std::string::npos;
            size_t bodyLength = 0;
            // A request can arrive in several pieces. Reading goes on until the blank line is
            // found and the announced body is complete, or the client stops sending.
            for (;;) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
                if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
                    const size_t at = request.find("Content-Length: ");
                    // The header name with its colon and space is 16 characters long, and stoul
                    // stops at the line end after the digits.
                    if (at != std::string::npos && at < headerEnd) bodyLength = std::stoul(request.substr(at + 16));
                }
                if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + bodyLength) break;
            }
            lastRequest = request;
            // Takes what stands between the first two spaces. In "GET /hello HTTP/1.1" they are at
            // 3 and 10, so 6 characters from position 4 give "/hello".
            const std::string path = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) -
                                                                                 request.find(' ') - 1);
            std::string reply;
            // The replies given by the test are looked up first, so they can also replace a
            // built-in path.
            if (const auto extra = extraReplies.find(path); extra != extraReplies.end()) {
                reply = extra->second;
            } else if (path == "/hello") {
                reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A: 1\r\nContent-Length: 5\r\n\r\nhello";
            } else if (path == "/empty") {
                reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            } else if (path == "/redirect") {
                reply = "HTTP/1.1 302 Found\r\nLocation: /hello\r\nContent-Length: 0\r\n\r\n";
            } else if (path == "/loop") {
                reply = "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n";
            } else if (path == "/ftp") {
                reply = "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n";
            } else if (path == "/echo") {
                const std::string body = request.substr(headerEnd + 4);
                reply = "HTTP/1.1 201 Created\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            } else {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope";
            }
            // With MSG_NOSIGNAL a client that has already hung up causes an error return, not a
            // signal that would end the test process.
            send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(client);
            ++served;
        }
    }
    std::map<std::string, std::string> extraReplies;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
