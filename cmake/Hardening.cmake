# Optimised Linux builds (Release, RelWithDebInfo: what the Debian package is made from) are hardened as
# Debian hardens its own packages: the flags come from dpkg-buildflags with every hardening feature on
# (fortify, stack protector, format checks, full RELRO, immediate binding; PIE is the compiler's default
# there and stays on). Only the hardening flags are taken: the build type keeps choosing the optimisation
# and the debug information. Debug and sanitizer builds and cross builds stay as they are (fortify needs an
# optimised build, and it would hide what the sanitizers look for).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING OR VELQUIST_SANITIZE)
    return()
endif()

get_property(vq_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT vq_multi_config AND NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    return()
endif()

find_program(VELQUIST_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VELQUIST_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "An optimised Linux build takes Debian's hardening flags from dpkg-buildflags, which "
                        "was not found. Install it (Debian: dpkg-dev).")
endif()

# Reads one flag set of dpkg-buildflags with all hardening on, less what the build type decides.
function(_velquist_hardening_flags name out)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            "${VELQUIST_DPKG_BUILDFLAGS}" --get ${name}
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE flags
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${name} failed: ${error}")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(${out} "${flags}" PARENT_SCOPE)
endfunction()

_velquist_hardening_flags(CFLAGS vq_cflags)
_velquist_hardening_flags(CXXFLAGS vq_cxxflags)
_velquist_hardening_flags(CPPFLAGS vq_cppflags)
_velquist_hardening_flags(LDFLAGS vq_ldflags)
foreach(required -D_FORTIFY_SOURCE=2 -Wl,-z,now)
    if(NOT "${vq_cppflags};${vq_ldflags}" MATCHES "(^|;)${required}(;|$)")
        message(FATAL_ERROR "dpkg-buildflags with hardening=+all gave no ${required} "
                            "(CPPFLAGS: ${vq_cppflags}; LDFLAGS: ${vq_ldflags})")
    endif()
endforeach()

set(vq_optimised "$<CONFIG:Release,RelWithDebInfo>")
add_compile_options("$<${vq_optimised}:$<$<COMPILE_LANGUAGE:C>:${vq_cflags}>>"
                    "$<${vq_optimised}:$<$<COMPILE_LANGUAGE:CXX>:${vq_cxxflags}>>"
                    "$<${vq_optimised}:${vq_cppflags}>")
add_link_options("$<${vq_optimised}:${vq_ldflags}>")
list(JOIN vq_cppflags " " vq_shown_cppflags)
list(JOIN vq_cxxflags " " vq_shown_cxxflags)
list(JOIN vq_ldflags " " vq_shown_ldflags)
message(STATUS "Optimised builds hardened with Debian's flags: ${vq_shown_cppflags} ${vq_shown_cxxflags} "
               "${vq_shown_ldflags}")
