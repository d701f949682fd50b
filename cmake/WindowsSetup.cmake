# The Windows setup, made by NSIS's makensis (Debian's nsis package, or NSIS on Windows) from the program
# folder after every build: Velquist-Setup-<version>.exe in the build folder, Velquist-Setup-<version>-
# standin.exe for a test build whose page area is the stand-in. The script and its texts are in
# packaging/windows/; `cmake --build <build> --target windows-setup` makes it alone.
#
# The mingw-w64 build packs its program folder as it lies (Qt and the compiler's runtime are laid out
# there, WindowsRuntime.cmake); an MSVC build's folder is completed by windeployqt and the Visual C++
# runtime DLLs in a copy first (packaging/windows/MakeSetup.cmake). A build that signs its executables
# (cmake/CodeSigning.cmake) signs what the setup carries of its own, the uninstaller and the setup.
if(NOT WIN32 OR NOT VELQUIST_GUI)
    return()
endif()

find_program(VQ_MAKENSIS makensis PATHS "$ENV{ProgramFiles\(x86\)}/NSIS" "$ENV{ProgramFiles}/NSIS")
if(NOT VQ_MAKENSIS)
    message(FATAL_ERROR "makensis is missing: the Windows setup needs NSIS (Debian: nsis, which "
                        "scripts/install-deps installs; on Windows: NSIS 3)")
endif()

# The helper that ends the programs of the folder being installed or removed.
add_subdirectory("${PROJECT_SOURCE_DIR}/tools/setup-stop-client" "${CMAKE_BINARY_DIR}/tools/setup-stop-client")

set(vq_setup_name "Velquist-Setup-${PROJECT_VERSION}")
set(vq_setup_standin OFF)
if(VELQUIST_PAGE_ENGINE STREQUAL "standin")
    string(APPEND vq_setup_name "-standin")
    set(vq_setup_standin ON)
endif()
set(VELQUIST_WINDOWS_SETUP "${CMAKE_BINARY_DIR}/${vq_setup_name}.exe")
set(vq_setup_work "${CMAKE_BINARY_DIR}/windows-setup")
# The program folder's files the setup carries, one relative path a line, and beside it their checksums
# as carried (setup-files.sha256), for the tests.
set(VELQUIST_WINDOWS_SETUP_FILES "${vq_setup_work}/setup-files.txt")

set(vq_setup_args)
set(vq_setup_depends)
if(MINGW)
    # The program folder is complete once its runtime is laid out.
    list(APPEND vq_setup_depends vq_windows_runtime "${CMAKE_BINARY_DIR}/windows-runtime.stamp")
    list(APPEND vq_setup_args "-DSTRIP=${CMAKE_STRIP}")
elseif(MSVC)
    if(TARGET Qt6::windeployqt)
        set(vq_windeployqt "$<TARGET_FILE:Qt6::windeployqt>")
    else()
        get_target_property(vq_qmake Qt6::qmake IMPORTED_LOCATION)
        get_filename_component(vq_qt_bin "${vq_qmake}" DIRECTORY)
        find_program(vq_windeployqt windeployqt HINTS "${vq_qt_bin}" REQUIRED)
    endif()
    # The Visual C++ runtime beside the programs; the universal C runtime is part of Windows 10.
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_LIBS_SKIP TRUE)
    set(CMAKE_INSTALL_UCRT_LIBRARIES FALSE)
    include(InstallRequiredSystemLibraries)
    string(JOIN "|" vq_runtime_dlls ${CMAKE_INSTALL_SYSTEM_RUNTIME_LIBS})
    list(APPEND vq_setup_args "-DWINDEPLOYQT=${vq_windeployqt}" "-DRUNTIME_DLLS=${vq_runtime_dlls}")
endif()

file(GLOB vq_setup_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/packaging/windows/*")
# The command that makes the setup outfile of the program folder program (working files and the list of
# what it carries in work), in out_var; extra arguments (-D...) go before the script.
function(velquist_windows_setup_command out_var outfile work program)
    set(command "${CMAKE_COMMAND}"
        "-DPROGRAM_DIR=${program}"
        "-DWORK_DIR=${work}"
        "-DOUTFILE=${outfile}"
        "-DVERSION=${PROJECT_VERSION}"
        "-DMAKENSIS=${VQ_MAKENSIS}"
        "-DSTOP_HELPER=$<TARGET_FILE:setup-stop-client>"
        "-DICON=${PROJECT_SOURCE_DIR}/assets/icons/velquist.ico"
        "-DPRODUCT_NAME=${VELQUIST_PRODUCT_NAME}"
        "-DCOMPANY_NAME=${VELQUIST_COMPANY_NAME}"
        "-DCOPYRIGHT=${VELQUIST_COPYRIGHT}"
        "-DDESCRIPTION=${VELQUIST_SETUP_DESCRIPTION}"
        "-DSTANDIN=${vq_setup_standin}"
        ${vq_setup_args} ${ARGN}
        -P "${PROJECT_SOURCE_DIR}/packaging/windows/MakeSetup.cmake")
    set(${out_var} "${command}" PARENT_SCOPE)
endfunction()

# Makes the setup outfile of the program folder program (working files and the list of what it carries in
# work) after what follows DEPENDS, signed when the build signs.
function(velquist_windows_setup outfile work program comment)
    cmake_parse_arguments(PARSE_ARGV 4 arg "" "" DEPENDS)
    velquist_windows_setup_command(command "${outfile}" "${work}" "${program}"
        "-DCODESIGN_CONFIG=${VELQUIST_CODESIGN_CONFIG}")
    add_custom_command(OUTPUT "${outfile}" "${work}/setup-files.txt" "${work}/setup-files.sha256"
        COMMAND ${command}
        DEPENDS setup-stop-client ${vq_setup_depends} ${vq_setup_sources} ${VELQUIST_CODESIGN_CONFIG}
            "${PROJECT_SOURCE_DIR}/cmake/SignFile.cmake" ${arg_DEPENDS}
        COMMENT "${comment}"
        VERBATIM)
endfunction()

velquist_windows_setup("${VELQUIST_WINDOWS_SETUP}" "${vq_setup_work}" "${VELQUIST_PROGRAM_DIR}"
    "Making the Windows setup ${vq_setup_name}.exe"
    DEPENDS Velquist update vq_skin "${CMAKE_BINARY_DIR}/assets/skin.stamp")
add_custom_target(windows-setup ALL DEPENDS "${VELQUIST_WINDOWS_SETUP}")
