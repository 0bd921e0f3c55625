# Instrumented builds. Every target is built alike, so that a fault anywhere
# stops the run; the sanitizer runtimes cannot be linked statically.
#   SYSCONV_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer.
#   SYSCONV_FUZZ:     the same plus libFuzzer coverage, and the targets in fuzz/.
#   SYSCONV_COVERAGE: clang's source-based coverage, for scripts/coverage.sh.
option(SYSCONV_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SYSCONV_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(SYSCONV_SANITIZE OR SYSCONV_FUZZ)
  if(MSVC)
    message(FATAL_ERROR "SYSCONV_SANITIZE and SYSCONV_FUZZ need GCC or Clang")
  endif()
  if(SYSCONV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SYSCONV_FUZZ needs clang++, which brings libFuzzer")
  endif()
  set(SYSCONV_STATIC OFF)
  set(sysconv_sanitizers address,undefined)
  if(SYSCONV_FUZZ)
    set(sysconv_sanitizers fuzzer-no-link,${sysconv_sanitizers})
  endif()
  # The library's own checks (bounds of std::array, std::span, ...) as well.
  add_compile_options(-fsanitize=${sysconv_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer
                      -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

option(SYSCONV_COVERAGE "Build everything with clang's source-based coverage (scripts/coverage.sh)" OFF)
if(SYSCONV_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SYSCONV_COVERAGE needs clang++")
  endif()
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate)
endif()
