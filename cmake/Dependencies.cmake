# Every dependency is a Debian package that scripts/setup.sh installs.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

# BLAKE3: the reference C implementation shipped in librust-blake3-dev's c/ folder.
file(GLOB BLAKE3_C_DIRS /usr/share/cargo/registry/blake3-*/c)
list(SORT BLAKE3_C_DIRS)
list(POP_BACK BLAKE3_C_DIRS BLAKE3_C_DIR)
if(NOT EXISTS "${BLAKE3_C_DIR}/blake3.h")
  message(FATAL_ERROR "BLAKE3 C sources not found; install librust-blake3-dev")
endif()
add_library(vostrel_blake3 STATIC
  ${BLAKE3_C_DIR}/blake3.c ${BLAKE3_C_DIR}/blake3_dispatch.c ${BLAKE3_C_DIR}/blake3_portable.c)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  enable_language(ASM)
  target_sources(vostrel_blake3 PRIVATE
    ${BLAKE3_C_DIR}/blake3_sse2_x86-64_unix.S ${BLAKE3_C_DIR}/blake3_sse41_x86-64_unix.S
    ${BLAKE3_C_DIR}/blake3_avx2_x86-64_unix.S ${BLAKE3_C_DIR}/blake3_avx512_x86-64_unix.S)
else()
  target_compile_definitions(vostrel_blake3 PRIVATE BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512)
endif()
set_target_properties(vostrel_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(vostrel_blake3 SYSTEM PUBLIC ${BLAKE3_C_DIR})

# The libraries a module may use, as shared objects (tests, benchmarks) and
# as static archives (the programs, see VOSTREL_STATIC_PROGRAMS). With static
# programs fmt is used header-only everywhere, since Debian ships no libfmt.a.
set(VOSTREL_SHARED_DEPS SQLite::SQLite3 PkgConfig::YAML PkgConfig::RE2 ICU::i18n ICU::uc)
if(VOSTREL_STATIC_PROGRAMS)
  set(VOSTREL_FMT fmt::fmt-header-only)
  set(VOSTREL_STATIC_DEPS "")
  foreach(archive sqlite3 yaml re2 icui18n icuuc icudata)
    find_library(VOSTREL_${archive}_ARCHIVE NAMES lib${archive}.a REQUIRED)
    list(APPEND VOSTREL_STATIC_DEPS ${VOSTREL_${archive}_ARCHIVE})
  endforeach()
  list(APPEND VOSTREL_STATIC_DEPS ${CMAKE_DL_LIBS} m)
else()
  set(VOSTREL_FMT fmt::fmt)
  set(VOSTREL_STATIC_DEPS ${VOSTREL_SHARED_DEPS})
endif()
