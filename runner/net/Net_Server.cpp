/*
 * Runs a server's poll: Process first tends the TCP clients (queued sends, time limits), then
 * finds out what is readable and accepts, reads or takes datagrams. CheckLogin stands between
 * received data and the game, finishing the greeting or delivering the packet. Networking events
 * run at once inside these calls and may destroy a client or the server itself, so the loops work
 * on copies of the socket list and look at mainSocket and socketSet again after each event.
 * RemoveClient keeps clientCount in step with the set.
 */
#include "net/Net_Server.h"

#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/Timing.h"
#include "net/Net_Main.h"
#include "platform/net/Platform_Socket.h"

const char NET_GREETING[18] = "KS:GREETING:v1.00";

namespace {

NetLogThrottle g_RefuseLog;

}  // namespace

int qbSocketSet::Add(qbSocket* socket) {
    if (std::find(owners.begin(), owners.end(), socket) == owners.end()) owners.push_back(socket);
    return 0;
}

// The result tells RemoveClient whether the socket was still a member, so a client is not counted
// off twice.
bool qbSocketSet::Remove(qbSocket* socket) {
    const auto it = std::find(owners.begin(), owners.end(), socket);
    if (it == owners.end()) return false;
    owners.erase(it);
    return true;
}

qbServer::qbServer(bool isRaw) : datagramBuffer(65536), raw(isRaw) { Winsock_Init(); }

// mainSocket is set only once every step has succeeded, so after a failure Process finds none and
// does nothing. An unknown type or a socket that cannot be opened gives -1; a failed bind or
// listen gives its own negative result.
int qbServer::Create(int32_t serverType, int32_t serverPort, int32_t limit, bool debugger) {
    clientLimit = limit;
    type = serverType;
    if (type != SOCKET_TCP && type != SOCKET_UDP) return -1;
    auto* socket = new qbSocket(type);
    socket->debugger = debugger;
    socket->Create();
    if (socket->handle == -1) {
        dbg_csol->Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    int r = socket->Bind(0, serverPort);
    if (r < 0) {
        dbg_csol->Output("cannot bind port ");
        delete socket;
        return r;
    }
    if (type == SOCKET_TCP) {
        r = socket->Listen(5);
        if (r < 0) {
            dbg_csol->Output("cannot listen on selected port");
            delete socket;
            return r;
        }
    }
    mainSocket = socket;
    mainSocket->port = serverPort;
    socketSet.owners.clear();
    socketSet.Add(mainSocket);
    return 0;
}

// Call it after Create: the main socket takes the index only if it exists by then.
void qbServer::SetTableIndex(int32_t index) {
    tableIndex = index;
    if (mainSocket) mainSocket->tableIndex = index;
}

void qbServer::Process() {
    if (!mainSocket) return;
    Net_StartPollBudget();
    if (type == SOCKET_TCP) Tend();
    // Tend may have run a disconnect event that destroyed this server.
    if (!mainSocket) return;
    if (type == SOCKET_UDP)
        PollUdp();
    else
        PollTcp();
}

void qbServer::PollTcp() {
    const std::vector<qbSocket*> owners = socketSet.owners;
    scratchHandles.resize(owners.size());
    // One byte for each flag, because the poll needs an array of bool and a vector of bool packs
    // its flags into bits.
    scratchReadable.assign(owners.size(), 0);
    for (size_t i = 0; i < owners.size(); ++i) scratchHandles[i] = owners[i]->handle;
    const int r = Socket_PollReadable(scratchHandles.data(), reinterpret_cast<bool*>(scratchReadable.data()),
                                      int(owners.size()), 0);
    if (r < 0) {
        Winsock_LogError();
        return;
    }
    // A client whose bytes were left over from the last poll is served even when no handle reports
    // anything new.
    if (r == 0 && !HasBacklog()) return;
    // An event may poll this server again and refill the scratch, so the flags are copied before
    // any socket is served.
    const std::vector<uint8_t> readable = scratchReadable;
    ServeTcp(owners, readable.data());
}

void qbServer::ServeTcp(const std::vector<qbSocket*>& owners, const uint8_t* readable) {
    // Events may destroy this server or its clients while the loop runs: each
    // socket is looked for in the set again before it is read. The clients
    // are taken from a place that moves on each poll: when the poll's budget
    // runs out, those left over are the first served next time.
    const size_t count = owners.size();
    // With five sockets and rotor at 3, the order is 3, 4, 0, 1, 2. An empty set must not reach
    // the modulo.
    const size_t start = count > 0 ? rotor++ % count : 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = (start + k) % count;
        qbSocket* socket = owners[i];
        if (!mainSocket) return;
        // The pointer is only compared until it is found in the set; a socket removed by an
        // earlier event is not read through.
        if (std::find(socketSet.owners.begin(), socketSet.owners.end(), socket) == socketSet.owners.end()) continue;
        if (!readable[i] && !socket->backlog) continue;
        if (socket == mainSocket) {
            // One connection is taken in a poll, and the budget does not hold it back.
            Accept();
            continue;
        }
        if (g_NetPollBudget.events <= 0 || g_NetPollBudget.bytes <= 0) {
            // The mark makes the next poll visit this client even if its handle is not reported
            // readable.
            socket->backlog = true;
            continue;
        }
        socket->ProcessTcp(this);
        if (!mainSocket) return;
        if (std::find(socketSet.owners.begin(), socketSet.owners.end(), socket) == socketSet.owners.end()) continue;
        if (socket->refused || socket->peerClosed) Disconnect(socket);
    }
}

void qbServer::Tend() {
    if (!mainSocket) return;
    const uint64_t now = Net_Now();
    // Milliseconds become microseconds, so 5000 gives 5000000. A setting of 0 or less means a
    // limit of 0, not the absence of one.
    const uint64_t timeout = uint64_t(g_NetLoginTimeout > 0 ? g_NetLoginTimeout : 0) * 1000;
    const uint64_t idle = uint64_t(g_NetRawIdleTimeout > 0 ? g_NetRawIdleTimeout : 0) * 1000;
    // An event run by this loop may poll the servers again, so a time noted since can be later than now.
    auto since = [now](uint64_t then) { return now > then ? now - then : 0; };
    const std::vector<qbSocket*> owners = socketSet.owners;
    for (qbSocket* socket : owners) {
        if (socket == mainSocket) continue;
        if (std::find(socketSet.owners.begin(), socketSet.owners.end(), socket) == socketSet.owners.end()) continue;
        if (socket->loginState == LOGIN_WAITING && since(socket->acceptedAt) > timeout) {
            // Silent or too slow: it never logged in, so it goes without an event.
            dbg_csol->Output("Client(%d) Login timed out: %s\n", socket->tableIndex, socket->peerAddress);
            // Leaving the set comes before freeing the entry, so the set does not keep a pointer
            // to a freed client. As no event is raised, mainSocket need not be checked afterwards.
            RemoveClient(socket);
            Network_FreeClientSlot(socket);
            continue;
        }
        char why[160];
        if (socket->loginState == LOGIN_DONE && socket->PacketOverdue(now, why, sizeof why)) {
            // A packet begun and never finished holds memory other peers need.
            dbg_csol->Output("Client(%d) Dropped: %s: %s\n", socket->tableIndex, socket->peerAddress, why);
            Disconnect(socket);
            if (!mainSocket) return;
            continue;
        }
        if (raw && socket->loginState == LOGIN_DONE && since(socket->lastActive) > idle) {
            dbg_csol->Output("Client(%d) Dropped: %s: idle for %d ms\n", socket->tableIndex, socket->peerAddress,
                             g_NetRawIdleTimeout);
            Disconnect(socket);
            if (!mainSocket) return;
            continue;
        }
        if (socket->QueuedBytes() > 0) socket->FlushSendQueue();
        // Catches a send that failed in the flush just above as well as one that failed earlier.
        if (socket->refused) Disconnect(socket);
        if (!mainSocket) return;
    }
}

bool qbServer::HasBacklog() const {
    for (const qbSocket* socket : socketSet.owners)
        if (socket->backlog) return true;
    return false;
}

void qbServer::Accept() {
    uint32_t ip = 0;
    const int h = mainSocket->Accept(&ip);
    if (h < 0) return;
    auto* client = new qbSocket(type);
    client->InitAccepted(h, type, true);
    // All the time limits count from the moment of acceptance; left at 0, they would seem long
    // past.
    client->acceptedAt = client->lastReceived = client->lastActive = Net_Now();
    // A peer that vanished (its machine gone, its network cut) answers no
    // probe: the connection then fails and the poll drops it.
    Socket_SetKeepAlive(h, g_NetKeepAliveIdle, g_NetKeepAliveInterval, g_NetKeepAliveCount);
    Net_FormatAddress(ip, client->peerAddress);
    // Handles are numbered from the lowest free one, so this one's number
    // counts those open below it: past the reserve the game's own files come first.
    const bool handleLeft = int64_t(h) < int64_t(Socket_HandleLimit()) - g_NetHandleReserve;
    // The entry is claimed only when both conditions hold, so a refusal has none to give back.
    const int32_t index = clientCount < clientLimit && handleLeft ? Network_AllocSocketSlot() : -1;
    if (index < 0) {
        Refuse(client);
        return;
    }
    // Table entry, count and set are filled in before the greeting or the event, so that a failed
    // greeting can be undone by RemoveClient and an event finds the client in place.
    g_NetSockets[index].serverClient = true;
    g_NetSockets[index].socket = client;
    ++clientCount;
    socketSet.Add(client);
    dbg_csol->Output("Client(%d) Connected: %s\n", index, client->peerAddress);
    client->port = mainSocket->port;
    client->tableIndex = index;
    if (!raw) {
        client->loginState = LOGIN_WAITING;
        if (client->Write(NET_GREETING, 18) < 18) {
            dbg_csol->Output("send error");
            // The client can never log in: its entry goes back to the table.
            RemoveClient(client);
            Network_FreeClientSlot(client);
        }
    } else {
        client->loginState = LOGIN_DONE;
        // This comes last because the event may destroy the client or the server.
        Network_OnConnection(tableIndex, index, client->port, client->peerAddress, true);
    }
}

// The client is in neither the table nor the set yet, so it is deleted directly instead of being
// retired.
void qbServer::Refuse(qbSocket* client) {
    Net_LogThrottled(g_RefuseLog, "Client Refused: %s\n", client->peerAddress);
    if (client->Write(NET_REFUSAL, 6) < 6) dbg_csol->Output("send error");
    client->Shutdown();
    delete client;
}

void qbServer::Disconnect(qbSocket* client) {
    dbg_csol->Output("Client(%d) Disconnected: %s\n", client->tableIndex, client->peerAddress);
    // Port, address and login state are copied first, since the client may be gone once its entry
    // is freed.
    const int32_t clientPort = client->port;
    char address[16];
    std::memcpy(address, client->peerAddress, sizeof address);
    const bool loggedIn = client->loginState == LOGIN_DONE;
    RemoveClient(client);
    client->Shutdown();
    client->loginState = LOGIN_GONE;
    const int32_t index = Network_FreeClientSlot(client);
    // A client that never logged in had no connect event, so it gets no disconnect event either.
    // Callers must check mainSocket after this.
    if (loggedIn) Network_OnConnection(tableIndex, index, clientPort, address, false);
}

void qbServer::PollUdp() {
    int handle = mainSocket->handle;
    bool readable = false;
    if (Socket_PollReadable(&handle, &readable, 1, 0) <= 0 || !readable) return;
    ServeUdp();
}

void qbServer::ServeUdp() {
    if (!mainSocket) return;
    qbSocket* socket = mainSocket;
    // One poll takes a bounded number of datagrams; the rest wait for the next.
    for (int32_t taken = 0; taken < NET_POLL_PEER_EVENTS && g_NetPollBudget.events > 0 && g_NetPollBudget.bytes > 0; ++taken) {
        const int32_t available = socket->BytesAvailable();
        // If 70000 bytes wait and the buffer holds 65536, it grows to 102768, which leaves room
        // for later datagrams.
        if (available > int32_t(datagramBuffer.size())) datagramBuffer.resize(size_t(available) + 32768);
        if (available <= 0) return;
        SocketAddress from;
        const int64_t got = Socket_ReceiveFrom(socket->handle, datagramBuffer.data(), int64_t(datagramBuffer.size()), &from);
        if (got < 1) return;
        --g_NetPollBudget.events;
        g_NetPollBudget.bytes -= got;
        // One socket stands for all senders, so its address and port are overwritten before each
        // datagram is handled.
        Net_FormatAddress(from.ip, socket->peerAddress);
        socket->port = from.port;
        CheckLogin(socket, datagramBuffer.data(), got);
        socket->refused = false;  // a bad datagram is dropped; the server goes on
        // The event may have destroyed the server or closed its socket.
        if (mainSocket != socket || socket->handle == -1) return;
    }
}

void qbServer::CheckLogin(qbSocket* socket, const uint8_t* data, int64_t size) {
    if (type == SOCKET_UDP || socket->loginState == LOGIN_DONE) {
        socket->DeliverPacket(size, data);
        return;
    }
    if (socket->loginState != LOGIN_WAITING) return;
    // The size is tested first so that the three words can be read; the answer's fourth word is
    // not compared.
    const bool valid = size >= 12 && Net_ReadU32(data) == NET_CLIENT_WORD_1 && Net_ReadU32(data + 4) == NET_CLIENT_WORD_2 &&
                       Net_ReadU32(data + 8) == 16;
    if (!valid) {
        dbg_csol->Output("ERROR: login failed\n");
        // Dropped by the poll once this read ends, without any event.
        socket->refused = true;
        return;
    }
    uint8_t ack[12];
    Net_WriteU32(ack, NET_SERVER_WORD_1);
    Net_WriteU32(ack + 4, NET_SERVER_WORD_2);
    Net_WriteU32(ack + 8, 12);
    socket->Write(ack, 12);
    // The acknowledgement is written and the state changed before the event, so anything the game
    // sends from it follows the acknowledgement.
    socket->loginState = LOGIN_DONE;
    Network_OnConnection(tableIndex, socket->tableIndex, socket->port, socket->peerAddress, true);
}

// The main socket is not a client and is left out of the count.
bool qbServer::RemoveClient(qbSocket* socket) {
    if (socket == mainSocket || !socketSet.Remove(socket)) return false;
    --clientCount;
    return true;
}

// May run twice, by hand and then from the destructor; the second time there is no main socket
// left. The null mainSocket is also what stops a loop still running further up. Clients are only
// taken off the list here, not closed.
void qbServer::Destroy() {
    if (mainSocket) {
        socketSet.Remove(mainSocket);
        Network_RetireSocket(mainSocket);
        mainSocket = nullptr;
    }
    socketSet.owners.clear();
    // Swapping with an empty temporary gives the memory back, where clearing could keep it
    // reserved.
    NetBytes().swap(datagramBuffer);
}
