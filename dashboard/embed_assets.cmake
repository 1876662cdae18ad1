# Writes OUTPUT, a C++ file defining dashboard::kDashboardJs and kDashboardCss with the bytes
# of JS and CSS. Run at build time: cmake -DJS=... -DCSS=... -DOUTPUT=... -P embed_assets.cmake
function(bytes_of file variable)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," array "${hex}")
  set(${variable} "${array}" PARENT_SCOPE)
endfunction()
bytes_of(${JS} js)
bytes_of(${CSS} css)
file(WRITE ${OUTPUT} "// Generated from dashboard/assets/ by embed_assets.cmake.\n"
  "#include \"dashboard/assets.h\"\n"
  "namespace dashboard {\nnamespace {\n"
  "constexpr char kJs[] = {${js}};\nconstexpr char kCss[] = {${css}};\n}  // namespace\n"
  "const std::string_view kDashboardJs(kJs, sizeof kJs);\n"
  "const std::string_view kDashboardCss(kCss, sizeof kCss);\n}  // namespace dashboard\n")
