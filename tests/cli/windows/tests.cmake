# Windows: morlind-cli.exe run as a process under Wine, against the simulated vivuraz.dll and a
# SQLite production store, in working folders whose names lie outside every code page.
morlind_add_test(NAME cli_windows_test TIMEOUT 180 SOURCES windows/cli_process_test.cpp
                 LIBS vivuraz)
add_dependencies(cli_windows_test morlind_cli morlind_production_module vivuraz
                 vivuraz_incomplete_standin)
