# Writes OUTPUT, a C++ file defining dashboard::kDashboardJs, kDashboardCss and kDashboardIcon
# with the bytes of JS, CSS and ICON.
# Run at build time: cmake -DJS=... -DCSS=... -DICON=... -DOUTPUT=... -P embed_assets.cmake
function(bytes_of file variable)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," array "${hex}")
  set(${variable} "${array}" PARENT_SCOPE)
endfunction()
bytes_of(${JS} js)
bytes_of(${CSS} css)
bytes_of(${ICON} icon)
file(WRITE ${OUTPUT} "// Generated from dashboard/assets/ by embed_assets.cmake.\n"
  "#include \"dashboard/assets.h\"\n"
  "namespace dashboard {\nnamespace {\n"
  "constexpr char kJs[] = {${js}};\nconstexpr char kCss[] = {${css}};\n"
  "constexpr char kIcon[] = {${icon}};\n}  // namespace\n"
  "const std::string_view kDashboardJs(kJs, sizeof kJs);\n"
  "const std::string_view kDashboardCss(kCss, sizeof kCss);\n"
  "const std::string_view kDashboardIcon(kIcon, sizeof kIcon);\n}  // namespace dashboard\n")
