# The cross-built dependencies (scripts/build-deps.sh) live in OV_DEPS_PREFIX.
if(NOT OV_DEPS_PREFIX OR NOT EXISTS "${OV_DEPS_PREFIX}/.complete")
  message(FATAL_ERROR "OV_DEPS_PREFIX must name the prefix that scripts/build-deps.sh printed")
endif()
list(PREPEND CMAKE_PREFIX_PATH "${OV_DEPS_PREFIX}")

find_package(ZLIB REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
find_package(pugixml CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(spdlog CONFIG REQUIRED)

add_library(ov_sqlite3 STATIC IMPORTED GLOBAL)
set_target_properties(ov_sqlite3 PROPERTIES
  IMPORTED_LOCATION "${OV_DEPS_PREFIX}/lib/libsqlite3.a"
  INTERFACE_INCLUDE_DIRECTORIES "${OV_DEPS_PREFIX}/include")
add_library(SQLite::SQLite3 ALIAS ov_sqlite3)

# nlohmann-json and RapidJSON are header-only, staged under the prefix.
add_library(ov_json_headers INTERFACE)
target_include_directories(ov_json_headers SYSTEM INTERFACE "${OV_DEPS_PREFIX}/include")
add_library(ov::json_headers ALIAS ov_json_headers)

if(OV_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
endif()
