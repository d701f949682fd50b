# libzstd (the binary patches of updates: zstd's patch-from mode) as the interface target vq_zstd.
# Natively it is Debian's libzstd-dev, found through pkg-config. For mingw-w64 the Windows build makes a
# static one from Debian's own source package, as it does libsodium (DebianSource.cmake), once per build
# folder. VELQUIST_ZSTD_PREFIX points at a libzstd built elsewhere instead.

if(TARGET vq_zstd)
    return()
endif()
set(VELQUIST_ZSTD_PREFIX "" CACHE PATH
    "A static libzstd to use (folder with include/ and lib/); empty: pkg-config's, or for mingw-w64 one built \
from Debian's source package into the build folder")

include("${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake")
velquist_native_library(vq_zstd libzstd libzstd-dev "${VELQUIST_ZSTD_PREFIX}" vq_native)
if(vq_native)
    return()
endif()

if(VELQUIST_ZSTD_PREFIX)
    set(vq_zstd_prefix "${VELQUIST_ZSTD_PREFIX}")
else()
    set(vq_zstd_prefix "${CMAKE_BINARY_DIR}/libzstd-mingw")
endif()
set(vq_zstd_lib "${vq_zstd_prefix}/lib/libzstd.a")

if(NOT EXISTS "${vq_zstd_lib}")
    if(VELQUIST_ZSTD_PREFIX)
        message(FATAL_ERROR "VELQUIST_ZSTD_PREFIX: no lib/libzstd.a in ${vq_zstd_prefix}")
    endif()
    set(work "${CMAKE_BINARY_DIR}/libzstd-source")
    message(STATUS "Building libzstd for Windows from Debian's source package (once; logs in ${work})")
    velquist_debian_source(libzstd "${work}" vq_zstd_src)
    # Only the library, single-threaded, without the legacy formats, the dictionary builder and
    # hand-written assembly; the toolchain's C compiler and archiver.
    velquist_build_jobs(jobs)
    set(step_make make -C lib -j${jobs} libzstd.a CC=${CMAKE_C_COMPILER} AR=${VQ_MINGW_PREFIX}-ar
        ZSTD_LEGACY_SUPPORT=0 ZSTD_LIB_DEPRECATED=0 ZSTD_LIB_DICTBUILDER=0 ZSTD_NO_ASM=1 MOREFLAGS=-O2)
    velquist_build_steps("${work}" "${vq_zstd_src}" make)
    file(MAKE_DIRECTORY "${vq_zstd_prefix}/lib" "${vq_zstd_prefix}/include")
    file(COPY "${vq_zstd_src}/lib/zstd.h" "${vq_zstd_src}/lib/zstd_errors.h"
        DESTINATION "${vq_zstd_prefix}/include")
    file(COPY "${vq_zstd_src}/lib/libzstd.a" DESTINATION "${vq_zstd_prefix}/lib")
    file(REMOVE_RECURSE "${vq_zstd_src}")
endif()

target_include_directories(vq_zstd SYSTEM INTERFACE "${vq_zstd_prefix}/include")
target_link_libraries(vq_zstd INTERFACE "${vq_zstd_lib}")
