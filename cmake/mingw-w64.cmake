# Cross-builds the engine for 64-bit Windows with Debian's mingw-w64 (the
# posix thread model, for std::mutex and std::thread). Programs link
# libstdc++ and libgcc statically, so an .exe runs without the compiler's
# DLLs beside it. Tests run under wine (the cross-compiling emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
find_program(MERVANE_WINE NAMES wine wine64)
if(MERVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MERVANE_WINE})
endif()

# With MERVANE_QT_WINDOWS naming a Qt for Windows (scripts/qt-windows.sh
# makes one outside the mingw root, where the ONLY search mode above would
# never look), Qt's own toolchain file is loaded on top of this one: it
# chain-loads this file for the compilers, then adds Qt's prefix to the
# search roots. moc, rcc and uic are the host Qt's (Debian's, in /usr).
if(MERVANE_QT_WINDOWS AND NOT MERVANE_QT_TOOLCHAIN_LOADING)
  set(MERVANE_QT_TOOLCHAIN_LOADING TRUE)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MERVANE_QT_WINDOWS)
  set(QT_CHAINLOAD_TOOLCHAIN_FILE "${CMAKE_CURRENT_LIST_FILE}")
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  include("${MERVANE_QT_WINDOWS}/lib/cmake/Qt6/qt.toolchain.cmake")
  # CMake reads a toolchain file more than once in one scope; each reading
  # has to load Qt's again, since the settings above reset the search roots.
  unset(MERVANE_QT_TOOLCHAIN_LOADING)
endif()
