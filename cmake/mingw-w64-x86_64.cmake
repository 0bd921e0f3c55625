# Cross build of the Windows executable with Debian's MinGW-w64 (the posix
# threads variant, whose C++ runtime has std::thread), run under Wine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SYSCONV_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${SYSCONV_MINGW_TRIPLET}-gcc-posix ${SYSCONV_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${SYSCONV_MINGW_TRIPLET}-g++-posix ${SYSCONV_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${SYSCONV_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SYSCONV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run the Windows programs through Wine; without it the build still
# works, only ctest cannot run them.
find_program(SYSCONV_WINE NAMES wine wine64 HINTS /usr/lib/wine)
if(SYSCONV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SYSCONV_WINE})
endif()
