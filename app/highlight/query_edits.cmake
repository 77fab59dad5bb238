# Adjustments to the grammars' published highlight queries, applied when they
# are embedded (cmake/embed_queries.cmake). Our highlighter lets the last of
# several patterns that capture one node win; some queries were written for
# the first one winning, and one uses capture names outside HIGHLIGHT_NAMES.
# Each edit names the exact text it expects, so the build stops when a package
# changes under it.

# Go lists its catch-all identifier patterns after the function patterns, so
# every function name would come out as a variable or a property.
query_move_to_front(go_highlights [=[
(type_identifier) @type
(field_identifier) @property
(identifier) @variable
]=])

# JSON: the key pattern comes before `(string) @string`, which would win.
query_move_to_end(json_highlights [=[
(pair
  key: (_) @string.special.key)
]=])

# TOML captured the whole pair rather than its key; quoted keys are keys too.
query_replace(toml_highlights [=[
(pair
  (bare_key)) @property
]=] [=[
(pair
  [
    (bare_key)
    (quoted_key)
  ] @property)
]=])

# Lua's capture names that map to no highlight name (or, for
# `keyword.function`, to `function`) become the names a reader expects.
query_replace(lua_highlights "@keyword.function" "@keyword")
query_replace(lua_highlights "@conditional" "@keyword")
query_replace(lua_highlights "@repeat" "@keyword")
query_replace(lua_highlights "@method.call" "@function.method")
query_replace(lua_highlights "@method)" "@function.method)")
query_replace(lua_highlights "@field)" "@property)")
query_replace(lua_highlights "@parameter)" "@variable.parameter)")
query_replace(lua_highlights "@preproc" "@comment")

# CSS: the class and property names come after the pseudo-class pattern
# that should win over them.
query_move_to_front(css_highlights [=[
(class_name) @property
(id_name) @property
(namespace_name) @property
(property_name) @property
(feature_name) @property
]=])

# Rust: all-caps names are constants, not constructors; the published
# pattern came first and its expression ends in a stray quote.
query_replace(rust_highlights [=[
; Assume all-caps names are constants
((identifier) @constant
 (#match? @constant "^[A-Z][A-Z\\d_]+$'"))

; Assume uppercase names are enum constructors
((identifier) @constructor
 (#match? @constructor "^[A-Z]"))
]=] [=[
; Assume uppercase names are enum constructors
((identifier) @constructor
 (#match? @constructor "^[A-Z]"))

; Assume all-caps names are constants
((identifier) @constant
 (#match? @constant "^[A-Z][A-Z\\d_]+$"))
]=])

# Python: attributes are properties unless called, so the property pattern
# goes before the call patterns.
query_move_before(python_highlights [=[
(attribute attribute: (identifier) @property)
]=] [=[
; Function calls
]=])

# Keywords the published queries leave out.
query_append(c_highlights [=[
[
  "auto"
  "goto"
  "register"
  "restrict"
] @keyword

[
  (true)
  (false)
] @constant.builtin
]=])
query_append(bash_highlights [=[
[
  "declare"
  "local"
  "readonly"
  "typeset"
] @keyword
]=])
