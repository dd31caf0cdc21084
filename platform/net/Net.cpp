/*
 * Works out which IPv4 address the workstation presents as its own, and sends a single ICMP echo
 * and waits for the matching reply. The address comes from a value set in the process, then the
 * environment, then the host name, with loopback as the last resort. Ping resolves the host, opens
 * a socket, builds and checksums the packet, sends it, then reads until a reply matches or the
 * deadline passes. The override string is shared by the whole process under a mutex.
 */
#include "platform/net/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::mutex overrideMutex;
std::string localOverride;

// Relies on the GNU form of strerror_r, which returns the text and may point at a static string
// instead of buf, so the returned pointer is what gets copied.
std::string ErrnoText(int err) {
    char buf[256];
    const char* msg = strerror_r(err, buf, sizeof buf);
    return msg;
}

// Closes its descriptor on scope exit, which covers the throws in Ping once the socket is open.
// Copying is deleted because two owners would close the same number twice.
class TSocket {
public:
    explicit TSocket(int fd) : fd_(fd) {}
    ~TSocket() { if (fd_ >= 0) ::close(fd_); }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int fd() const { return fd_; }
private:
    int fd_;
};

// One's complement sum of big-endian 16-bit words. For the bytes 08 00 00 00 00 01 00 01 the words
// add up to 0x0802, and the result is 0xF7FD.
uint16_t Checksum(const uint8_t* data, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero: 0xAB adds 0xAB00.
    if (len & 1)
        sum += static_cast<uint32_t>(data[len - 1] << 8);
    // Folding can carry again, hence the loop: 0x2FFFF becomes 0x10001, then 0x0002.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

in_addr ResolveIPv4(const std::string& host) {
    if (host.empty())
        throw ENetError("Endereço do host não informado");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0 || res == nullptr)
        throw ENetError("Não foi possível resolver o host \"" + host + "\": " + gai_strerror(rc));
    // The address is copied out before the list that holds it is freed.
    in_addr addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return addr;
}

} // namespace

void SetLocalIPv4Override(std::string address) {
    std::lock_guard<std::mutex> lock(overrideMutex);
    localOverride = std::move(address);
}

std::string LocalIPv4Override() {
    {
        // The inner scope ends the lock before the environment is read. The returned copy is made
        // while the lock is still held.
        std::lock_guard<std::mutex> lock(overrideMutex);
        if (!localOverride.empty())
            return localOverride;
    }
    const char* env = std::getenv("PDV_LOCAL_IP");
    return env ? std::string(env) : std::string();
}

std::string FormatIPv4(const uint8_t bytes[4]) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buf;
}

std::string GetLocalIPv4() {
    // A PDV_LOCAL_IP that is set but empty gives an empty string here, so the host look-up still
    // runs.
    std::string over = LocalIPv4Override();
    if (!over.empty())
        return over;
    // Zero-filled and passed one byte short, so the name stays terminated even if gethostname
    // truncates it.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr)
        return "127.0.0.1";
    uint8_t bytes[4];
    // s_addr is in network order, so its bytes in memory already run from first to last as
    // FormatIPv4 expects.
    std::memcpy(bytes, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr, 4);
    ::freeaddrinfo(res);
    return FormatIPv4(bytes);
}

const TReplyStatus& TIcmpClient::Ping(std::string_view payload, uint16_t sequence) {
    // Cleared before anything can throw, so a failed look-up or send doesn't leave the previous
    // reply visible.
    ReplyStatus = TReplyStatus{};
    ReplyStatus.SequenceId = sequence;
    const in_addr target = ResolveIPv4(Host);

    // Unprivileged datagram socket first; the kernel then owns the
    // identifier and hands us only replies to our own requests.
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        // The second socket call overwrites errno, and the message reports both failures.
        const int dgramErr = errno;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0)
            throw ENetError("Não foi possível abrir o socket ICMP: " + ErrnoText(dgramErr) + " / " + ErrnoText(errno));
        raw = true;
    }
    TSocket sock(fd);

    // The counter changes the high byte on successive calls: with the low 16 bits of the process
    // id at 0x1234, the first call gives 0x1334. Only the raw path compares this value.
    static uint16_t counter = 0;
    const uint16_t ident = static_cast<uint16_t>((::getpid() & 0xFFFF) ^ (++counter << 8));

    // Eight header bytes, then the payload. The vector starts zeroed, so the checksum field is
    // zero while the sum is taken.
    std::vector<uint8_t> packet(8 + payload.size());
    packet[0] = ICMP_ECHO;
    packet[1] = 0;
    packet[4] = static_cast<uint8_t>(ident >> 8);
    packet[5] = static_cast<uint8_t>(ident & 0xFF);
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence & 0xFF);
    if (!payload.empty())
        std::memcpy(packet.data() + 8, payload.data(), payload.size());
    // Must come after every other byte is filled in, since the sum covers the header and the
    // payload.
    const uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum & 0xFF);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    if (::sendto(sock.fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        throw ENetError("Falha ao enviar o eco ICMP para " + Host + ": " + ErrnoText(errno));

    using clock = std::chrono::steady_clock;
    // A fixed deadline, so interrupted waits and unrelated packets don't extend the total time. A
    // negative timeout counts as 0, and then the loop ends without reading.
    const auto deadline = clock::now() + std::chrono::milliseconds(ReceiveTimeout < 0 ? 0 : ReceiveTimeout);
    std::vector<uint8_t> buf(65536);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            break;
        pollfd pfd{sock.fd(), POLLIN, 0};
        int pr = ::poll(&pfd, 1, static_cast<int>(left));
        if (pr < 0) {
            if (errno == EINTR)
                continue;
            throw ENetError("Falha ao aguardar o eco ICMP: " + ErrnoText(errno));
        }
        if (pr == 0)
            break;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(sock.fd(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw ENetError("Falha ao receber o eco ICMP: " + ErrnoText(errno));
        }
        // These stay 0 for the datagram socket, whose data starts at the ICMP header, so no time
        // to live is reported there.
        size_t offset = 0;
        int ttl = 0;
        if (raw) {
            // A raw socket sees every ICMP message: skip the IP header and
            // keep only the reply to this request.
            if (n < 20)
                continue;
            // The low four bits give the IP header length in 32-bit words: 5 means 20 bytes. At
            // least 8 ICMP bytes must follow it.
            const size_t ihl = static_cast<size_t>(buf[0] & 0x0F) * 4;
            if (ihl < 20 || static_cast<size_t>(n) < ihl + 8)
                continue;
            ttl = buf[8];
            offset = ihl;
            if (from.sin_addr.s_addr != target.s_addr)
                continue;
            const uint16_t id = static_cast<uint16_t>(buf[offset + 4] << 8 | buf[offset + 5]);
            if (id != ident)
                continue;
        } else if (n < 8) {
            continue;
        }
        // Also drops the echo request itself, which a raw socket can receive when the target is
        // this machine.
        if (buf[offset] != ICMP_ECHOREPLY)
            continue;
        const uint16_t seq = static_cast<uint16_t>(buf[offset + 6] << 8 | buf[offset + 7]);
        if (seq != sequence)
            continue;
        uint8_t bytes[4];
        std::memcpy(bytes, &from.sin_addr.s_addr, 4);
        ReplyStatus.Received = true;
        // Counts what was read, so a 32-byte payload gives 40 on a datagram socket and 60 on a raw
        // one with a 20-byte IP header.
        ReplyStatus.BytesReceived = static_cast<int>(n);
        ReplyStatus.FromIpAddress = FormatIPv4(bytes);
        ReplyStatus.TimeToLive = ttl;
        break;
    }
    return ReplyStatus;
}

} // namespace platform
