# Stamps an executable with the 52-byte fixed version record: a VERSIONINFO resource on Windows, an ELF
# note (owner "VS_VERSION_INFO", type 1) elsewhere. Both hold the same numbers.
#
#   velquist_add_version_info(<target> [MAJOR n] [MINOR n] [BUILD n] [REVISION n] [DESCRIPTION text])
#
# The numbers default to the project version.
set(_velquist_version_templates "${CMAKE_CURRENT_LIST_DIR}")

function(velquist_add_version_info target)
    cmake_parse_arguments(V "" "MAJOR;MINOR;BUILD;REVISION;DESCRIPTION" "" ${ARGN})
    # Each number the template takes (VERSION_MAJOR ...), defaulting to its part of the project version.
    set(parts MAJOR MINOR BUILD REVISION)
    set(project_parts MAJOR MINOR PATCH TWEAK)
    foreach(part project_part IN ZIP_LISTS parts project_parts)
        if(NOT DEFINED V_${part})
            set(V_${part} ${PROJECT_VERSION_${project_part}})
        endif()
        set(VERSION_${part} ${V_${part}})
    endforeach()
    if(NOT DEFINED V_DESCRIPTION)
        set(V_DESCRIPTION "${target}")
    endif()
    math(EXPR VERSION_MS "(${V_MAJOR} << 16) | ${V_MINOR}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR VERSION_LS "(${V_BUILD} << 16) | ${V_REVISION}" OUTPUT_FORMAT HEXADECIMAL)
    set(VERSION_DESCRIPTION "${V_DESCRIPTION}")
    get_target_property(VERSION_ORIGINAL_NAME ${target} OUTPUT_NAME)
    if(NOT VERSION_ORIGINAL_NAME)
        set(VERSION_ORIGINAL_NAME ${target})
    endif()
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/versioninfo/${target}")
    if(WIN32)
        configure_file("${_velquist_version_templates}/versioninfo.rc.in" "${out_dir}/versioninfo.rc" @ONLY)
        target_sources(${target} PRIVATE "${out_dir}/versioninfo.rc")
    else()
        configure_file("${_velquist_version_templates}/versionnote.cpp.in" "${out_dir}/versionnote.cpp" @ONLY)
        target_sources(${target} PRIVATE "${out_dir}/versionnote.cpp")
    endif()
endfunction()
