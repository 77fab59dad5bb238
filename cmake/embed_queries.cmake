# Writes OUTPUT, a C++ source defining one std::string_view per query file:
# INPUTS is a "|"-separated list of symbol=path. EDITS, when given, is a CMake
# file whose query_* calls adjust the query texts before they are embedded
# (see app/highlight/query_edits.cmake). Every byte is written as an escape, so
# any content survives.

# The functions below edit the text of query SYMBOL, held in query_<SYMBOL>.
# Each one fails the build when the text it expects is not in the query, so a
# changed package cannot silently undo an adjustment.
function(query_require symbol text)
  string(FIND "${query_${symbol}}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The ${symbol} query no longer contains the text to adjust:\n${text}")
  endif()
endfunction()

# Every occurrence of OLD becomes NEW.
function(query_replace symbol old new)
  query_require(${symbol} "${old}")
  string(REPLACE "${old}" "${new}" edited "${query_${symbol}}")
  set(query_${symbol} "${edited}" PARENT_SCOPE)
endfunction()

# TEXT moves to the start of the query: its patterns give way to every other.
function(query_move_to_front symbol text)
  query_require(${symbol} "${text}")
  string(REPLACE "${text}" "" edited "${query_${symbol}}")
  set(query_${symbol} "${text}\n${edited}" PARENT_SCOPE)
endfunction()

# TEXT moves to the end of the query: its patterns win over every other.
function(query_move_to_end symbol text)
  query_require(${symbol} "${text}")
  string(REPLACE "${text}" "" edited "${query_${symbol}}")
  set(query_${symbol} "${edited}\n${text}" PARENT_SCOPE)
endfunction()

# TEXT moves to just before ANCHOR.
function(query_move_before symbol text anchor)
  query_require(${symbol} "${text}")
  query_require(${symbol} "${anchor}")
  string(REPLACE "${text}" "" edited "${query_${symbol}}")
  string(REPLACE "${anchor}" "${text}\n${anchor}" edited "${edited}")
  set(query_${symbol} "${edited}" PARENT_SCOPE)
endfunction()

# TEXT is added at the end of the query.
function(query_append symbol text)
  set(query_${symbol} "${query_${symbol}}\n${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" inputs "${INPUTS}")
set(symbols)
foreach(entry IN LISTS inputs)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} symbol)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" query_${symbol})
  list(APPEND symbols ${symbol})
endforeach()

if(EDITS)
  include("${EDITS}")
endif()

set(out "// Generated from the grammars' query files; do not edit.\n#include <string_view>\n\nnamespace vesk::grammar_queries {\n")
foreach(symbol IN LISTS symbols)
  string(HEX "${query_${symbol}}" hex)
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
