#pragma once
// The workstation's IPv4 address and an ICMP echo client.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Exceptions.h"

namespace platform {

// A name that does not resolve, or a socket that cannot be opened or used.
class ENetError : public core::Exception {
public:
    using core::Exception::Exception;
};

// The address the workstation presents as its own. A setting overrides the
// look-up (tests set 127.0.0.1): the value given to SetLocalIPv4Override,
// else the environment variable PDV_LOCAL_IP, else the host look-up.
void SetLocalIPv4Override(std::string address);   // empty clears it
std::string LocalIPv4Override();

// The local IPv4 address as dotted text ("%d.%d.%d.%d", no leading zeros):
// the override when set, else the first IPv4 address of the host name.
// When the host name does not resolve to an IPv4 address the result is
// "127.0.0.1" (never empty: an empty address would make every prefix test
// succeed and every stand-alone connection string malformed).
std::string GetLocalIPv4();

// Formats four address bytes, first byte first.
std::string FormatIPv4(const uint8_t bytes[4]);

struct TReplyStatus {
    bool Received = false;     // an echo reply for our request came in time
    int BytesReceived = 0;     // size of the reply as read from the socket
    std::string FromIpAddress;
    uint16_t SequenceId = 0;
    int TimeToLive = 0;        // 0 when the socket does not show it
};

// One ICMP echo request and the wait for its reply. On Linux it uses an
// unprivileged ICMP datagram socket when the system allows it
// (net.ipv4.ping_group_range), else a raw socket (root or CAP_NET_RAW).
class TIcmpClient {
public:
    std::string Host;            // name or dotted address
    int ReceiveTimeout = 500;    // milliseconds
    TReplyStatus ReplyStatus;    // of the last Ping

    // Sends one echo request with the payload and sequence number and waits
    // up to ReceiveTimeout for its reply. A reply that does not come in time
    // leaves ReplyStatus.Received false and BytesReceived 0. Raises
    // ENetError when the host does not resolve or no ICMP socket can be
    // opened or written.
    const TReplyStatus& Ping(std::string_view payload = {}, uint16_t sequence = 0);
};

} // namespace platform
