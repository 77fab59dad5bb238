// app/window/reading: what a reader does besides editing: following links
// and find. May use app/window/editing and below.
//
// Following links from the block cursor and from clicks: web links (after a
// confirmation unless their scheme is trusted) and wiki links through the vault.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/window/window_state.hpp"
#include "core/links.hpp"

namespace vesk {

inline constexpr std::int64_t LINK_CONFIRM_US = 5000000;

// http, https, mailto and obsidian, in any case; the scheme of a text without
// ":" is the whole text, so it is not trusted.
bool trusted_scheme(std::string_view url);
// Whether a web link opens now, given the confirmation taken out of the window.
bool url_opens_now(std::string_view url, const std::optional<LinkConfirm>& pending, std::int64_t now);

void open_link(WindowState& w, const LinkTarget& target);
// The target of the first link with start <= offset < end.
std::optional<LinkTarget> link_at_offset(WindowState& w, std::int32_t offset);
// "g d": the first link that starts inside the selected block.
void follow_block_link(WindowState& w);
// Return on a block: fold a callout, follow a block that is only links, else edit.
void activate_block(WindowState& w);

}  // namespace vesk
