// Screenshots of a window read back as pixels, for tests that check where
// things are drawn.
#pragma once

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "app/style/theme.hpp"

namespace vesk::test {

// Pixels of a screenshot, read back as 8-bit RGB.
class Image {
 public:
  explicit Image(const std::filesystem::path& path) {
    GError* error = nullptr;
    GdkTexture* t = gdk_texture_new_from_filename(path.c_str(), &error);
    if (!t) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    width_ = gdk_texture_get_width(t);
    height_ = gdk_texture_get_height(t);
    data_.resize(static_cast<std::size_t>(width_) * height_ * 4);
    gdk_texture_download(t, data_.data(), static_cast<gsize>(width_) * 4);  // native-endian ARGB
    g_object_unref(t);
  }
  int width() const { return width_; }
  int height() const { return height_; }
  std::array<int, 3> at(int x, int y) const {
    const guint32 p = *reinterpret_cast<const guint32*>(&data_[(static_cast<std::size_t>(y) * width_ + x) * 4]);
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  }
  // How many pixels in rows [y0, y1) and columns [x0, x1) have the colour (±2 per channel).
  int count(std::string_view hex, int y0, int y1, int x0 = 0, int x1 = INT_MAX) const {
    const auto rgb = parse_hex_rgb(hex);
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
        const auto p = at(x, y);
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && std::abs(p[c] - static_cast<int>(rgb[c])) <= 2;
        n += same;
      }
    return n;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<unsigned char> data_;
};

// The first row in [y0, y1) with a pixel of columns [x0, x1) that is neither
// the background nor a box (text, a bar, a rule), or y1 when there is none.
inline int first_lit_row(const Image& image, int y0, int y1, int x0, int x1) {
  const Theme theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
  for (int y = std::max(y0, 0); y < std::min(y1, image.height()); ++y)
    if (image.count(theme.bg, y, y + 1, x0, x1) + image.count(theme.surface, y, y + 1, x0, x1) <
        std::min(x1, image.width()) - std::max(x0, 0))
      return y;
  return y1;
}

// The columns [x0, x1) of the image that hold a pixel of rows [y0, y1)
// neither background nor box: the first and the last, or x1 when none.
inline std::pair<int, int> lit_columns(const Image& image, int y0, int y1, int x0 = 0, int x1 = INT_MAX) {
  x1 = std::min(x1, image.width());
  int first = x1, last = x1;
  for (int x = std::max(x0, 0); x < x1; ++x) {
    if (first_lit_row(image, y0, y1, x, x + 1) == y1) continue;
    if (first == x1) first = x;
    last = x;
  }
  return {first, last};
}

// How many separate pieces of ink a box of the image holds: pixels at least
// half as far from the box's top-left colour (its background) as the
// farthest one, joined when they touch, corners included. A plain "i" is two:
// its dot and its stem.
inline int ink_pieces(const Image& image, const GdkRectangle& box) {
  const auto bg = image.at(box.x, box.y);
  const auto far = [&](int x, int y) {
    const auto p = image.at(x, y);
    return std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]);
  };
  int most = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) most = std::max(most, far(x, y));
  std::vector<char> ink(static_cast<std::size_t>(box.width) * box.height);
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) ink[y * box.width + x] = most > 0 && 2 * far(box.x + x, box.y + y) >= most;
  int pieces = 0;
  std::vector<int> stack;
  for (int start = 0; start < static_cast<int>(ink.size()); ++start) {
    if (!ink[start]) continue;
    ++pieces;
    ink[start] = 0;
    stack.push_back(start);
    while (!stack.empty()) {
      const int at = stack.back(), x = at % box.width, y = at / box.width;
      stack.pop_back();
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= box.width || ny >= box.height || !ink[ny * box.width + nx]) continue;
          ink[ny * box.width + nx] = 0;
          stack.push_back(ny * box.width + nx);
        }
    }
  }
  return pieces;
}

}  // namespace vesk::test
