# Settings every target of the project shares.
add_compile_definitions(
  UNICODE _UNICODE NOMINMAX
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000
  __USE_MINGW_ANSI_STDIO=0)
add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall>
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>
  # The build stays free of warnings: a new one fails it.
  $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wno-unused-parameter>
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wno-missing-field-initializers>
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wno-cast-function-type>)
# Resource scripts hold Chinese text in UTF-8.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
# Every program and DLL goes into one folder, as they sit beside each other
# in the installed program folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# Line tables are all the debug information the crash reports need (module
# and offset, for addr2line); full -g made every statically linked test
# program some 150 MB and its link slow.
add_compile_options($<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANGUAGE:C,CXX>>:-g1>)
# Sections aligned to whole pages in the file as in memory: the loader can
# then map each section from the file instead of reading it into private
# memory, so the debug information (most of every binary) stays on disk
# instead of being read and held at each start.
add_link_options(-Wl,--file-alignment=4096)
