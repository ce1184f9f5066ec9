// A server: a listening TCP socket or a bound UDP socket, polled once a step.
// It accepts TCP clients up to its limit and, unless raw, greets each with a
// short exchange of fixed values both ends know; a client that fails it is
// dropped. Connects, disconnects and all data of logged-in clients become
// Networking events.
#pragma once

#include <cstdint>
#include <vector>

#include "net/Net_Socket.h"

// The greeting exchange (little-endian): the server sends the 18-byte
// greeting text (17 characters and a zero byte), the client answers 16 bytes
// {first, second client word, 16, 0}, the server acknowledges with 12 bytes
// {first, second server word, 12}.
extern const char NET_GREETING[18];
constexpr uint32_t NET_CLIENT_WORD_1 = 0x4C43534B;  // "KSCL"
constexpr uint32_t NET_CLIENT_WORD_2 = 0x00010000;
constexpr uint32_t NET_SERVER_WORD_1 = 0x5653534B;  // "KSSV"
constexpr uint32_t NET_SERVER_WORD_2 = 0x00010000;
// Sent to a refused client before it is closed.
constexpr char NET_REFUSAL[] = "KS:BYE";
constexpr int32_t NET_MAX_CLIENTS = 1014;

// The sockets a server polls: owners in the order they joined.
class qbSocketSet {
public:
    int Add(qbSocket* socket);
    bool Remove(qbSocket* socket);
    std::vector<qbSocket*> owners;
};

class qbServer {
public:
    explicit qbServer(bool raw);
    ~qbServer() { Destroy(); }
    qbServer(const qbServer&) = delete;
    qbServer& operator=(const qbServer&) = delete;

    int Create(int32_t type, int32_t port, int32_t limit, bool debugger);
    void SetTableIndex(int32_t index);
    void Process();
    void PollTcp();
    void PollUdp();
    // The work of a poll once readability is known (the socket poll asks for
    // every socket of the table at once): the owners as they were polled and
    // a readable flag for each.
    void ServeTcp(const std::vector<qbSocket*>& owners, const uint8_t* readable);
    void ServeUdp();
    void CheckLogin(qbSocket* socket, const uint8_t* data, int64_t size);
    // The work of every poll whether or not anything can be read: sends the
    // clients' queued bytes, drops clients whose sends failed or overflowed
    // and clients that have not logged in within the login timeout.
    void Tend();
    // Whether a client holds bytes the last poll's budget left unhandled.
    bool HasBacklog() const;
    bool RemoveClient(qbSocket* socket);
    void Destroy();

    qbSocket* mainSocket = nullptr;
    qbSocketSet socketSet;
    NetBytes datagramBuffer;
    int32_t tableIndex = -1;
    bool raw = false;
    int32_t type = SOCKET_TCP;
    int32_t clientLimit = NET_MAX_CLIENTS;
    int32_t clientCount = 0;

private:
    void Accept();
    void Refuse(qbSocket* socket);
    void Disconnect(qbSocket* socket);
    // Scratch for each poll.
    std::vector<int> scratchHandles;
    std::vector<uint8_t> scratchReadable;
    // Where the next poll starts among the clients, so a budget that runs out
    // falls on different clients each time.
    size_t rotor = 0;
};
