# Tree-sitter grammars from deps/node_modules (installed by scripts/setup):
# their parsers and scanners in one static library, built without sanitizers
# and without warnings (third-party code), and their highlight queries
# embedded as a generated source, adjusted by app/highlight/query_edits.cmake.
set(VESK_GRAMMAR_DIRS
  tree-sitter-c/src
  tree-sitter-go/src
  @tree-sitter-grammars/tree-sitter-lua/src
  tree-sitter-css/src
  tree-sitter-typescript/tsx/src
  tree-sitter-typescript/typescript/src
  tree-sitter-html/src
  tree-sitter-bash/src
  tree-sitter-rust/src
  tree-sitter-json/src
  @tree-sitter-grammars/tree-sitter-toml/src
  @tree-sitter-grammars/tree-sitter-yaml/src
  tree-sitter-python/src
  tree-sitter-javascript/src)

set(VESK_GRAMMAR_QUERIES
  c_highlights=tree-sitter-c/queries/highlights.scm
  go_highlights=tree-sitter-go/queries/highlights.scm
  lua_highlights=@tree-sitter-grammars/tree-sitter-lua/queries/highlights.scm
  css_highlights=tree-sitter-css/queries/highlights.scm
  html_highlights=tree-sitter-html/queries/highlights.scm
  bash_highlights=tree-sitter-bash/queries/highlights.scm
  rust_highlights=tree-sitter-rust/queries/highlights.scm
  json_highlights=tree-sitter-json/queries/highlights.scm
  toml_highlights=@tree-sitter-grammars/tree-sitter-toml/queries/highlights.scm
  yaml_highlights=@tree-sitter-grammars/tree-sitter-yaml/queries/highlights.scm
  python_highlights=tree-sitter-python/queries/highlights.scm
  typescript_highlights=tree-sitter-typescript/queries/highlights.scm
  javascript_highlights=tree-sitter-javascript/queries/highlights.scm
  javascript_jsx=tree-sitter-javascript/queries/highlights-jsx.scm
  javascript_locals=tree-sitter-javascript/queries/locals.scm)

set(grammar_sources)
foreach(dir IN LISTS VESK_GRAMMAR_DIRS)
  set(dir ${VESK_NODE_MODULES}/${dir})
  if(NOT EXISTS ${dir}/parser.c)
    message(FATAL_ERROR "Grammar sources missing in ${dir}: run scripts/setup")
  endif()
  list(APPEND grammar_sources ${dir}/parser.c)
  if(EXISTS ${dir}/scanner.c)
    list(APPEND grammar_sources ${dir}/scanner.c)
  endif()
endforeach()

set(query_inputs)
set(query_files)
foreach(entry IN LISTS VESK_GRAMMAR_QUERIES)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 symbol)
  list(GET pair 1 file)
  list(APPEND query_inputs "${symbol}=${VESK_NODE_MODULES}/${file}")
  list(APPEND query_files ${VESK_NODE_MODULES}/${file})
endforeach()
string(REPLACE ";" "|" query_inputs_joined "${query_inputs}")
set(VESK_GRAMMAR_QUERIES_CPP ${CMAKE_CURRENT_BINARY_DIR}/grammar_queries.cpp)
set(VESK_QUERY_EDITS ${CMAKE_SOURCE_DIR}/app/highlight/query_edits.cmake)
add_custom_command(
  OUTPUT ${VESK_GRAMMAR_QUERIES_CPP}
  COMMAND ${CMAKE_COMMAND} "-DINPUTS=${query_inputs_joined}" -DOUTPUT=${VESK_GRAMMAR_QUERIES_CPP}
          -DEDITS=${VESK_QUERY_EDITS} -P ${CMAKE_SOURCE_DIR}/cmake/embed_queries.cmake
  DEPENDS ${query_files} ${CMAKE_SOURCE_DIR}/cmake/embed_queries.cmake ${VESK_QUERY_EDITS}
  COMMENT "Embedding the grammars' highlight queries"
  VERBATIM)

add_library(vesk_grammars STATIC ${grammar_sources} ${VESK_GRAMMAR_QUERIES_CPP})
set_target_properties(vesk_grammars PROPERTIES C_STANDARD 11)
# Generated parsers are large; optimise them even in debug builds so that the
# tests run at a useful speed, and drop their debug information.
target_compile_options(vesk_grammars PRIVATE -w $<$<CONFIG:Debug>:-O1 -g0>)
