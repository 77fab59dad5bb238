// The bytes that `vesk` and `vesk-app --service` exchange on the socket:
// one request per connection, ended by the client's half-close, and one reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr std::string_view PROTOCOL_TAG{"vesk/1\0", 7};
inline constexpr std::string_view SOCKET_NAME = "vesk.sock";

// The whole reply to a request that begins with another tag.
inline constexpr std::string_view VERSION_MISMATCH_REPLY =
    "exit 2\nvesk: client and service versions differ; restart the service\n";
static_assert(VERSION_MISMATCH_REPLY.size() == 69);

// A longer request is closed unanswered.
inline constexpr std::size_t MAX_REQUEST_BYTES = std::size_t{16} << 20;

struct ServiceRequest {
  std::string directory;  // raw bytes
  std::vector<std::string> arguments;

  bool operator==(const ServiceRequest&) const = default;
};

// The tag, the directory and each argument, each but the tag ended by a NUL.
std::string encode_request(const ServiceRequest& request);

enum class RequestStatus {
  ok,
  wrong_tag,  // answered with VERSION_MISMATCH_REPLY
  malformed,  // no NUL after the directory: closed unanswered
};

struct DecodedRequest {
  RequestStatus status = RequestStatus::malformed;
  // When ok: the directory raw, the arguments as UTF-8 with invalid
  // sequences replaced; bytes after the last NUL are dropped.
  ServiceRequest request;
};

DecodedRequest decode_request(std::string_view bytes);

struct ServiceReply {
  std::int32_t status = 0;
  std::string text;

  bool operator==(const ServiceReply&) const = default;
};

// "exit {status}\n{text}".
std::string encode_reply(const ServiceReply& reply);

// The bytes as UTF-8 with invalid sequences replaced, split at the first LF.
// The status line must be "exit " and a 32-bit decimal (white space around
// it allowed), else the status is 1. Without a LF there is no text.
ServiceReply decode_reply(std::string_view bytes);

}  // namespace vesk
