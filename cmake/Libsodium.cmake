# libsodium (Ed25519 signatures, SHA-256) for signed updates, as the interface target vq_sodium.
# Natively it is Debian's libsodium-dev, found through pkg-config. Debian has no package of it for
# mingw-w64, so the Windows build makes one from Debian's own source package (`apt-get source libsodium`,
# which needs deb-src entries: scripts/install-deps adds them) and keeps it in the build folder, so that
# it is built once per folder. VELQUIST_SODIUM_PREFIX points at a libsodium built elsewhere instead.

if(TARGET vq_sodium)
    return()
endif()
set(VELQUIST_SODIUM_PREFIX "" CACHE PATH
    "A static libsodium to use (folder with include/ and lib/); empty: pkg-config's, or for mingw-w64 one built \
from Debian's source package into the build folder")

include("${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake")
velquist_native_library(vq_sodium libsodium libsodium-dev "${VELQUIST_SODIUM_PREFIX}" vq_native)
if(vq_native)
    return()
endif()

if(VELQUIST_SODIUM_PREFIX)
    set(vq_sodium_prefix "${VELQUIST_SODIUM_PREFIX}")
    find_library(VQ_SODIUM_LIBRARY NAMES libsodium.a sodium libsodium PATHS "${vq_sodium_prefix}/lib"
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT VQ_SODIUM_LIBRARY)
        message(FATAL_ERROR "VELQUIST_SODIUM_PREFIX: no libsodium in ${vq_sodium_prefix}/lib")
    endif()
    set(vq_sodium_lib "${VQ_SODIUM_LIBRARY}")
else()
    set(vq_sodium_prefix "${CMAKE_BINARY_DIR}/libsodium-mingw")
    set(vq_sodium_lib "${vq_sodium_prefix}/lib/libsodium.a")
endif()

if(NOT EXISTS "${vq_sodium_lib}")
    set(work "${CMAKE_BINARY_DIR}/libsodium-source")
    message(STATUS "Building libsodium for Windows from Debian's source package (once; logs in ${work})")
    velquist_debian_source(libsodium "${work}" vq_sodium_src)
    # The source package carries no generated configure script: autoreconf makes it. Then a static
    # library without stack protector (that would need libssp at link time), built with the toolchain's
    # C compiler.
    velquist_build_jobs(jobs)
    set(step_autoreconf autoreconf -fi)
    set(step_configure "${vq_sodium_src}/configure" --host=${VQ_MINGW_PREFIX} --prefix=${vq_sodium_prefix}
        --enable-static --disable-shared --disable-ssp CC=${CMAKE_C_COMPILER} CFLAGS=-O2)
    set(step_make make -j${jobs} install)
    velquist_build_steps("${work}" "${vq_sodium_src}" autoreconf configure make)
    if(NOT EXISTS "${vq_sodium_lib}")
        message(FATAL_ERROR "Building libsodium for Windows made no ${vq_sodium_lib} (see ${work})")
    endif()
    file(REMOVE_RECURSE "${vq_sodium_src}")
endif()

# A static library. SODIUM_STATIC: the headers would otherwise declare every function as imported from a
# DLL. On Windows the random source calls RtlGenRandom from advapi32.
target_include_directories(vq_sodium SYSTEM INTERFACE "${vq_sodium_prefix}/include")
target_compile_definitions(vq_sodium INTERFACE SODIUM_STATIC)
target_link_libraries(vq_sodium INTERFACE "${vq_sodium_lib}")
if(WIN32)
    target_link_libraries(vq_sodium INTERFACE advapi32)
endif()
