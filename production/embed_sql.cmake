# Writes OUTPUT, a C++ file defining production::sql::k<NAME>SchemaFiles: the text of DIR's
# schema.sql and of its upgrade-N.sql for each N of VERSIONS, in that order, so that the program
# holds its schema and looks nothing up when it runs.
# Run at build time: cmake -DNAME=... -DDIR=... -DVERSIONS=2;3 -DOUTPUT=... -P embed_sql.cmake
function(bytes_of file variable)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," array "${hex}")
  set(${variable} "${array}" PARENT_SCOPE)
endfunction()
set(arrays "")
bytes_of(${DIR}/schema.sql bytes)
string(APPEND arrays "constexpr char kVersion1[] = {${bytes}};\n")
set(views "    std::string_view(kVersion1, sizeof kVersion1),\n")
foreach(version IN LISTS VERSIONS)
  bytes_of(${DIR}/upgrade-${version}.sql bytes)
  string(APPEND arrays "constexpr char kVersion${version}[] = {${bytes}};\n")
  string(APPEND views "    std::string_view(kVersion${version}, sizeof kVersion${version}),\n")
endforeach()
list(LENGTH VERSIONS upgrades)
math(EXPR files "${upgrades} + 1")
file(WRITE ${OUTPUT} "// Generated from ${DIR} by production/embed_sql.cmake.\n"
  "#include \"production/schema_files.h\"\n"
  "namespace production::sql {\nnamespace {\n${arrays}}  // namespace\n"
  "extern const SchemaFiles k${NAME}SchemaFiles;\n"
  "static_assert(${files} == kSchemaVersion, \"a file for every schema version\");\n"
  "const SchemaFiles k${NAME}SchemaFiles = {\n${views}};\n}  // namespace production::sql\n")
