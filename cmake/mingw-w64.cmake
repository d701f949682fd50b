# Cross build for 64-bit Windows with mingw-w64 (POSIX thread model). Test executables run under Wine
# through cmake/wine-run.sh, so ctest works in the build folder as it does natively.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#       -DCMAKE_PREFIX_PATH=$(scripts/qt-windows) -DQT_HOST_PATH=/usr \
#       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DVELQUIST_PAGE_ENGINE=standin
# (or -DVELQUIST_GUI=OFF for the Qt-free libraries alone).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VQ_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VQ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VQ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VQ_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VQ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages are also found where CMAKE_PREFIX_PATH points (Qt for Windows lies outside the mingw root);
# libraries and headers only for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# std::min / std::max stay usable next to <windows.h>.
set(CMAKE_C_FLAGS_INIT "-DNOMINMAX")
set(CMAKE_CXX_FLAGS_INIT "-DNOMINMAX")

# Test executables find the compiler's runtime DLLs (and Qt's, see WindowsRuntime.cmake) on WINEPATH.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE VQ_MINGW_RUNTIME_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(VQ_MINGW_RUNTIME_DIR "${VQ_MINGW_RUNTIME_DLL}" DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;--captured;--locale-dir;${CMAKE_BINARY_DIR}/wine-locale;--dll-dir;${VQ_MINGW_RUNTIME_DIR};--dll-dir;/usr/${VQ_MINGW_PREFIX}/lib")
