# Builds the probe, whose calls are all banned, as the product's sources are
# built, and passes when the build fails on every one of them with the
# replacement named.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target banned_call_probe
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(APPEND out "${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the probe's banned calls built:\n${out}")
endif()
foreach(expected
    " sprintf\\([^\n]*deprecated: unbounded: use snprintf or fmt::format"
    " strcpy\\([^\n]*deprecated: unbounded: use std::string or snprintf"
    " strcat\\([^\n]*deprecated: unbounded: use std::string"
    " wcscpy\\([^\n]*deprecated: unbounded: use std::wstring"
    " system\\([^\n]*deprecated: a command line through cmd.exe and PATH"
    " _wsystem\\([^\n]*deprecated: a command line through cmd.exe and PATH"
    " lstrcpyW\\([^\n]*deprecated: unbounded: use std::wstring"
    " wsprintfW\\([^\n]*deprecated: unbounded: use swprintf with a size"
    " PathCombineW\\([^\n]*deprecated: a MAX_PATH buffer: use JoinPath"
    " PathAppendW\\([^\n]*deprecated: a MAX_PATH buffer: use JoinPath"
    " PathRemoveFileSpecW\\([^\n]*deprecated: a MAX_PATH buffer")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "no error matching '${expected}' in:\n${out}")
  endif()
endforeach()
message(STATUS "every banned call failed the build with its replacement named")
