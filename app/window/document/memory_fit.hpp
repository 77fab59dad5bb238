// Whether a document fits in the memory the machine can spare, judged before
// it is rendered: GTK's text buffer takes a few hundred bytes for every line
// and every change of style, so 64 MiB of short lines would take more memory
// than most machines have, and the service and all its windows with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// What showing `text` will take, from its bytes, its lines and the places
// where its style may change (Markdown's marks, a code file's punctuation).
std::uint64_t estimate_shown_bytes(std::string_view text);

// How much of a text fits within `budget` bytes once shown.
struct MemoryFit {
  std::size_t bytes = 0;  // of the text, ending at a line's end; all of it when it fits
  std::size_t lines = 0;  // lines shown
  std::size_t total_lines = 0;
  std::uint64_t needed = 0;  // the whole text's estimate
  bool whole = true;
};
MemoryFit fit_in_memory(std::string_view text, std::uint64_t budget);

// "MemAvailable" of /proc/meminfo, in bytes.
std::optional<std::uint64_t> mem_available(std::string_view meminfo);
// What the machine has available now; tests put their own in place (the
// previous one is answered).
using AvailableMemory = std::function<std::optional<std::uint64_t>()>;
AvailableMemory set_available_memory(AvailableMemory source);
// The share of `available` bytes one document may take once `given_back`
// bytes, the display it replaces, are freed.
std::uint64_t document_share(std::uint64_t available, std::uint64_t given_back);
// That share of what the machine has available now; none when the machine
// doesn't say.
std::optional<std::uint64_t> document_budget();

// Whether all of `text` fits in the share the machine can spare now (it
// does when the machine doesn't say). A text read again in place of
// `replaced` counts the memory that display gives back.
bool fits_in_memory(std::string_view text, std::string_view replaced = {});

// The lasting banner of a document shown in part, and the refusal of one of
// which not even a line fits.
std::string shown_in_part_banner(const MemoryFit& fit, std::uint64_t budget);
std::string too_large_refusal(const MemoryFit& fit, std::uint64_t budget);

}  // namespace vesk
