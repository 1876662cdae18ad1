# Windows: the simulated controller's file, lock and state-folder calls, and the DLL with
# vivuraz-sim.exe, run under Wine by scripts/windows.sh.
morlind_add_test(NAME vivuraz_windows_test SOURCES windows/system_calls_test.cpp
                 LIBS vivuraz vivuraz_core)
add_dependencies(vivuraz_windows_test vivuraz_sim)
