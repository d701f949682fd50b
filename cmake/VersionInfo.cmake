# Stamps an executable with the 52-byte fixed version record: a VERSIONINFO resource on Windows, an ELF
# note (owner "VS_VERSION_INFO", type 1) elsewhere. Both hold the same numbers. On Windows the resource
# also carries the strings Windows shows in a file's properties (from the VELQUIST_* values below, which
# the setup's own resource takes too: cmake/WindowsSetup.cmake), and the executable gets the application
# manifest (cmake/application.manifest).
#
#   velquist_add_version_info(<target> [MAJOR n] [MINOR n] [BUILD n] [REVISION n] [DESCRIPTION text])
#
# The numbers default to the project version; DESCRIPTION is the FileDescription, the name Windows shows
# for a running program.
set(_velquist_version_templates "${CMAKE_CURRENT_LIST_DIR}")

# What every Windows executable of the product says of itself, in one place.
set(VELQUIST_PRODUCT_NAME "Orrinda")
set(VELQUIST_COMPANY_NAME "Zantelle")
set(VELQUIST_COPYRIGHT "版权所有 © ${VELQUIST_COMPANY_NAME}")
# Each executable's FileDescription.
set(VELQUIST_CLIENT_DESCRIPTION "${VELQUIST_PRODUCT_NAME}")
set(VELQUIST_UPDATER_DESCRIPTION "${VELQUIST_PRODUCT_NAME} 升级程序")
set(VELQUIST_SETUP_DESCRIPTION "${VELQUIST_PRODUCT_NAME} 安装程序")
set(VELQUIST_SETUP_HELPER_DESCRIPTION "${VELQUIST_PRODUCT_NAME} 安装程序的辅助程序")
set(VELQUIST_APPLICATION_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/application.manifest")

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
    # A resource script's string takes a doubled quote for one.
    string(REPLACE "\"" "\"\"" VERSION_DESCRIPTION "${V_DESCRIPTION}")
    string(REPLACE "\"" "\"\"" VERSION_PRODUCT_NAME "${VELQUIST_PRODUCT_NAME}")
    string(REPLACE "\"" "\"\"" VERSION_COMPANY_NAME "${VELQUIST_COMPANY_NAME}")
    string(REPLACE "\"" "\"\"" VERSION_COPYRIGHT "${VELQUIST_COPYRIGHT}")
    set(VERSION_MANIFEST "${VELQUIST_APPLICATION_MANIFEST}")
    get_target_property(VERSION_ORIGINAL_NAME ${target} OUTPUT_NAME)
    if(NOT VERSION_ORIGINAL_NAME)
        set(VERSION_ORIGINAL_NAME ${target})
    endif()
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/versioninfo/${target}")
    if(WIN32)
        configure_file("${_velquist_version_templates}/versioninfo.rc.in" "${out_dir}/versioninfo.rc" @ONLY)
        target_sources(${target} PRIVATE "${out_dir}/versioninfo.rc")
        # The resource compiler reads the manifest: a change to it rebuilds the resource.
        set_source_files_properties("${out_dir}/versioninfo.rc" TARGET_DIRECTORY ${target}
            PROPERTIES OBJECT_DEPENDS "${VELQUIST_APPLICATION_MANIFEST}")
        if(MSVC)
            # The resource holds the whole manifest: the linker makes none of its own to clash with it.
            target_link_options(${target} PRIVATE /MANIFEST:NO)
        endif()
    else()
        configure_file("${_velquist_version_templates}/versionnote.cpp.in" "${out_dir}/versionnote.cpp" @ONLY)
        target_sources(${target} PRIVATE "${out_dir}/versionnote.cpp")
    endif()
endfunction()
