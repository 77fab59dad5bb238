/*
 * Turns requests and replies into bytes and back. Decoding a request peels the tag, the directory
 * and the arguments off the front of one view, in that order, and reports its outcome as a status.
 * Decoding a reply always yields one, with a failure status when the first line can't be read.
 */
#include "core/protocol.hpp"

#include "core/decimal.hpp"
#include "core/unicode.hpp"

namespace vesk {

std::string encode_request(const ServiceRequest& request) {
  std::size_t size = PROTOCOL_TAG.size() + request.directory.size() + 1;
  for (const auto& a : request.arguments) size += a.size() + 1;
  std::string out;
  out.reserve(size);
  out += PROTOCOL_TAG;
  out += request.directory;
  // The NUL is the only separator, so a directory or argument must not contain one: decode_request
  // would cut it there.
  out += '\0';
  for (const auto& a : request.arguments) {
    out += a;
    out += '\0';
  }
  return out;
}

DecodedRequest decode_request(std::string_view bytes) {
  DecodedRequest out;
  if (!bytes.starts_with(PROTOCOL_TAG)) {
    out.status = RequestStatus::wrong_tag;
    return out;
  }
  bytes.remove_prefix(PROTOCOL_TAG.size());
  const auto end = bytes.find('\0');
  // The status is still the initial malformed here.
  if (end == std::string_view::npos) return out;
  out.request.directory = bytes.substr(0, end);
  bytes.remove_prefix(end + 1);
  // Only pieces ended by a NUL are arguments.
  for (auto nul = bytes.find('\0'); nul != std::string_view::npos; nul = bytes.find('\0')) {
    out.request.arguments.push_back(lossy_utf8(bytes.substr(0, nul)));
    bytes.remove_prefix(nul + 1);
  }
  out.status = RequestStatus::ok;
  return out;
}

std::string encode_reply(const ServiceReply& reply) {
  return "exit " + std::to_string(reply.status) + "\n" + reply.text;
}

ServiceReply decode_reply(std::string_view bytes) {
  const std::string text = lossy_utf8(bytes);
  const std::string_view all = text;
  const auto lf = all.find('\n');
  // Without a LF, `lf` is npos and the line is the whole text: "exit 3" alone gives status 3.
  const std::string_view line = all.substr(0, lf);

  ServiceReply out{1, lf == std::string_view::npos ? std::string() : std::string(all.substr(lf + 1))};
  constexpr std::string_view prefix = "exit ";
  if (line.starts_with(prefix)) {
    if (const auto status = parse_signed_decimal32(trim(line.substr(prefix.size()))))
      out.status = *status;
  }
  return out;
}

}  // namespace vesk
