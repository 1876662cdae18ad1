# Windows: the binding loading DLLs at run time. Two stand-ins for a maker's DLL lie beside the
# test program: one exporting stdcall-decorated names, one lacking VivuRAZLib_Unload.
add_library(vivuraz_stdcall_standin SHARED windows/stdcall_library.c)
add_library(vivuraz_incomplete_standin SHARED windows/stdcall_library.c)
target_compile_definitions(vivuraz_incomplete_standin PRIVATE LEAVE_OUT_UNLOAD)
foreach(standin stdcall incomplete)
  target_link_libraries(vivuraz_${standin}_standin PRIVATE morlind_options)
  set_target_properties(vivuraz_${standin}_standin PROPERTIES PREFIX "" OUTPUT_NAME vivuraz-${standin})
endforeach()

morlind_add_test(NAME device_library_windows_test SOURCES windows/library_loading_test.cpp
                 LIBS morlind_device)
add_dependencies(device_library_windows_test vivuraz vivuraz_stdcall_standin
                 vivuraz_incomplete_standin)
