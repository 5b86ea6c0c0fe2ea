# Import libraries whose DLL is loaded at the first call into it instead of
# before the program's entry point. Every DLL a program imports is mapped
# and initialised before its first line runs, and under Wine each costs
# that start a few server round trips more; these are DLLs the start-up
# does not call on its way to the main window (device enumeration runs on a
# worker, web images are fetched on one, the signature check and starting
# processes as the user wait for the user; crypt32 and normaliz serve
# libcurl's TLS and international names, first called by a request;
# msimg32 and dwmapi are called by the kit once something is blended or a
# window asks the compositor). The start-up animation's
# stand-in takes user32 and gdi32 so: the program waits for its greeting,
# which needs neither.
#
# ov::delayed_<name> stands for the system's import library lib<name>.a:
# made here from that library's own list of functions, so that it always
# covers what the system library does. The calls resolve through MinGW's
# __delayLoadHelper2 (libmingwex), which loads the DLL by its system name.
function(ov_delayed_import_library name dll)
  find_library(OV_IMPORT_LIBRARY_${name} NAMES lib${name}.a REQUIRED NO_CACHE)
  set(folder ${CMAKE_BINARY_DIR}/delayload)
  set(def ${folder}/${name}.def)
  set(lib ${folder}/lib${name}_delayed.a)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${CMAKE_NM} --defined-only ${OV_IMPORT_LIBRARY_${name}}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not list ${OV_IMPORT_LIBRARY_${name}}")
  endif()
  string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE " I __imp_" "")
  list(REMOVE_DUPLICATES imports)
  list(SORT imports)
  list(JOIN imports "\n" exports)
  set(content "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  set(previous "")
  if(EXISTS ${def})
    file(READ ${def} previous)
  endif()
  # Made again only when the list changed, so that a new configure does not
  # relink every program.
  if(NOT previous STREQUAL content OR NOT EXISTS ${lib})
    file(WRITE ${def} "${content}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-delaylib ${lib} --dllname ${dll}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT EXISTS ${lib})
      message(FATAL_ERROR "could not make the delay-load library of ${dll}")
    endif()
  endif()
  add_library(ov::delayed_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(ov::delayed_${name} PROPERTIES IMPORTED_LOCATION ${lib})
endfunction()

ov_delayed_import_library(crypt32 crypt32.dll)
ov_delayed_import_library(dwmapi dwmapi.dll)
ov_delayed_import_library(gdi32 gdi32.dll)
ov_delayed_import_library(msimg32 msimg32.dll)
ov_delayed_import_library(normaliz normaliz.dll)
ov_delayed_import_library(setupapi setupapi.dll)
ov_delayed_import_library(user32 user32.dll)
ov_delayed_import_library(userenv userenv.dll)
ov_delayed_import_library(wininet wininet.dll)
ov_delayed_import_library(wintrust wintrust.dll)
ov_delayed_import_library(wtsapi32 wtsapi32.dll)

# libcurl's own list names the system libraries; its TLS and name libraries
# are taken in their delay-loaded form.
get_target_property(ov_curl_libraries CURL::libcurl INTERFACE_LINK_LIBRARIES)
list(TRANSFORM ov_curl_libraries REPLACE "LINK_ONLY:(crypt32|normaliz)>" "LINK_ONLY:ov::delayed_\\1>")
set_property(TARGET CURL::libcurl PROPERTY INTERFACE_LINK_LIBRARIES "${ov_curl_libraries}")
