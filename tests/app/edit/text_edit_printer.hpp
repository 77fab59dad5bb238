// Readable failure output for edit results, line breaks shown escaped.
#pragma once

#include <ostream>

#include "app/edit/note_source.hpp"

namespace vesk {

inline void PrintTo(const TextEdit& edit, std::ostream* os) {
  *os << "{\"";
  for (char c : edit.text) {
    if (c == '\n') *os << "\\n";
    else if (c == '\r') *os << "\\r";
    else *os << c;
  }
  *os << "\", caret " << edit.caret << "}";
}

}  // namespace vesk
