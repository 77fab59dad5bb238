#include "core/text_file.hpp"

#include <fstream>
#include <sstream>

#include "core/unicode.hpp"

namespace vesk {

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = std::move(s).str();
  if (!is_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace vesk
