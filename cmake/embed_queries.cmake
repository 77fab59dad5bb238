# Writes OUTPUT, a C++ source defining one std::string_view per query file:
# INPUTS is a "|"-separated list of symbol=path. Every byte is written as an escape, so
# any content survives.
set(out "// Generated from the grammars' query files; do not edit.\n#include <string_view>\n\nnamespace vesk::grammar_queries {\n")
string(REPLACE "|" ";" inputs "${INPUTS}")
foreach(entry IN LISTS inputs)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} symbol)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Each escape ends where the next backslash begins.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
  string(APPEND out "extern const std::string_view ${symbol}{\n    \"${bytes}\",\n    ${size}};\n\n")
endforeach()
string(APPEND out "}  // namespace vesk::grammar_queries\n")
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
