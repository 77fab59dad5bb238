/*
 * Pins the bytes exchanged between client and service, together with the decimal parser for signed
 * numbers. A request is a version tag, a directory and arguments, each ended by NUL; a reply is a
 * status line followed by free text. Encoding and decoding are checked against literal bytes first
 * and then against each other, since a round trip alone would miss a change made to both sides.
 */
#include <gtest/gtest.h>

#include "core/decimal.hpp"
#include "core/protocol.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;

// The negative range reaches one further than the positive one, so 9223372036854775808 is accepted
// with a minus sign and refused without it.
TEST(Decimal, AcceptsOnlyASignAndDigitsWithinRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"+17", 17},
      {"-12", -12},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // ARABIC-INDIC DIGIT ONE is no ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(parse_signed_decimal(c.text), c.value) << c.text;

  // The 32-bit variant must refuse values that the 64-bit parser accepts, rather than cut them
  // down.
  EXPECT_EQ(parse_signed_decimal32("2147483647"), INT32_MAX);
  EXPECT_EQ(parse_signed_decimal32("-2147483648"), INT32_MIN);
  EXPECT_EQ(parse_signed_decimal32("2147483648"), std::nullopt);
  EXPECT_EQ(parse_signed_decimal32("-2147483649"), std::nullopt);
}

TEST(Protocol, RequestBytesAreTagDirectoryAndArgumentsEachEndedByNul) {
  // The s suffix keeps the embedded NULs; a plain literal turned into a string would end at the
  // first one.
  EXPECT_EQ(encode_request({"/home/a b", {"Meeting", "-t", "milk"}}),
            "vesk/1\0/home/a b\0Meeting\0-t\0milk\0"s);
  EXPECT_EQ(encode_request({"/", {}}), "vesk/1\0/\0"s);
  // Raw bytes travel unchanged, empty arguments included.
  EXPECT_EQ(encode_request({"/d\xFF", {"", "\xC3"}}), "vesk/1\0/d\xFF\0\0\xC3\0"s);
}

TEST(Protocol, DecodingARequest) {
  struct Case {
    std::string bytes;
    RequestStatus status;
    // Compared only when the status is ok; the refused rows leave it empty. Invalid bytes stay raw
    // in the directory, which must name a real folder, but become U+FFFD in an argument.
    ServiceRequest request;
  } cases[] = {
      {"vesk/1\0/tmp\0a\0b\0"s, RequestStatus::ok, {"/tmp", {"a", "b"}}},
      {"vesk/1\0/tmp\0"s, RequestStatus::ok, {"/tmp", {}}},
      {"vesk/1\0/tmp\0a\0last"s, RequestStatus::ok, {"/tmp", {"a"}}},  // no NUL: dropped
      {"vesk/1\0/tmp\0\0"s, RequestStatus::ok, {"/tmp", {""}}},
      {"vesk/1\0\0"s, RequestStatus::ok, {"", {}}},
      {"vesk/1\0/d\xFF\0x\xFFy\0"s, RequestStatus::ok, {"/d\xFF", {"x\xEF\xBF\xBDy"}}},
      {"vesk/1\0/tmp"s, RequestStatus::malformed, {}},
      {"vesk/1\0"s, RequestStatus::malformed, {}},
      {"vesk/2\0/tmp\0a\0"s, RequestStatus::wrong_tag, {}},
      {"vesk/1"s, RequestStatus::wrong_tag, {}},
      {"", RequestStatus::wrong_tag, {}},
  };
  for (const auto& c : cases) {
    const DecodedRequest d = decode_request(c.bytes);
    EXPECT_EQ(d.status, c.status) << c.bytes;
    if (c.status == RequestStatus::ok) {
      EXPECT_EQ(d.request, c.request) << c.bytes;
    }
  }
}

TEST(Protocol, ARequestSurvivesTheRoundTrip) {
  const ServiceRequest r{"/home/u/notes", {"--bench", "Meeting.md", "--t0=-12"}};
  const DecodedRequest d = decode_request(encode_request(r));
  EXPECT_EQ(d.status, RequestStatus::ok);
  EXPECT_EQ(d.request, r);
}

TEST(Protocol, ReplyBytes) {
  EXPECT_EQ(encode_reply({0, ""}), "exit 0\n");
  EXPECT_EQ(encode_reply({-3, "vesk: no\n"}), "exit -3\nvesk: no\n");
  // The constant must stay equal to what the encoder makes of status 2 and this text.
  EXPECT_EQ(VERSION_MISMATCH_REPLY,
            encode_reply({2, "vesk: client and service versions differ; restart the service\n"}));
}

TEST(Protocol, DecodingAReply) {
  struct Case {
    std::string bytes;
    // A status line that cannot be read gives exit code 1, and the text after the first LF is
    // kept. So 2147483648, one beyond 32 bits, yields 1 with the text "big".
    ServiceReply reply;
  } cases[] = {
      {"exit 0\n", {0, ""}},
      {"exit 2\nvesk: unknown option --x\nUsage\n", {2, "vesk: unknown option --x\nUsage\n"}},
      {"exit 0", {0, ""}},  // no LF: all status line, no text
      {"exit  -3 \n", {-3, ""}},
      {"exit +4\xE3\x80\x80\nx", {4, "x"}},  // Unicode white space is trimmed
      {"exit 1x\ntext", {1, "text"}},
      {"exit 7 7\n", {1, ""}},
      {"exit\n", {1, ""}},
      {"Exit 0\n", {1, ""}},
      {"exit 2147483648\nbig", {1, "big"}},
      {"", {1, ""}},
      {"exit 0\n\xFFok", {0, "\xEF\xBF\xBDok"}},
      {"exit 5\nline\nline\n", {5, "line\nline\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_reply(c.bytes), c.reply) << c.bytes;
}

}  // namespace
}  // namespace vesk
