# The program folder of a Windows build with Qt runs as it is, on a machine without Qt or mingw-w64: what
# windeployqt would lay beside the executables, written out here because windeployqt is no cross tool.
#   - the Qt DLLs the executables link (from the imported targets, not from a list of names),
#   - the plugins those modules load: the Windows platform, the Windows style, every image format and TLS
#     backend Qt was built with (as windeployqt takes them),
#   - Qt's own Chinese texts for the standard buttons (translations/qtbase_zh_CN.qm),
#   - the compiler's runtime DLLs that any of these import, found by reading their import tables, and
#     libstdc++ stripped of its debugging symbols.
# Tests built outside the program folder find Qt's DLLs through WINEPATH (the emulator's --dll-dir).

# Called after Qt is found and before any target is made.
macro(velquist_windows_runtime_setup)
    if(MINGW AND VELQUIST_GUI)
        get_target_property(vq_qtcore_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
        if(NOT vq_qtcore_dll)
            get_target_property(vq_qtcore_dll Qt6::Core IMPORTED_LOCATION)
        endif()
        get_filename_component(VQ_QT_BIN_DIR "${vq_qtcore_dll}" DIRECTORY)
        list(APPEND CMAKE_CROSSCOMPILING_EMULATOR "--dll-dir" "${VQ_QT_BIN_DIR}")
    endif()
endmacro()

# Lays out the runtime beside the executables named, in the program folder, after each build.
function(velquist_windows_runtime)
    if(NOT (MINGW AND VELQUIST_GUI))
        return()
    endif()
    set(plugins)
    foreach(plugin IN ITEMS
            QWindowsIntegrationPlugin QWindowsVistaStylePlugin
            QGifPlugin QICOPlugin QJpegPlugin QSvgPlugin
            QSchannelBackendPlugin QTlsBackendCertOnlyPlugin QTlsBackendOpenSSLPlugin)
        if(TARGET Qt6::${plugin})
            get_target_property(type Qt6::${plugin} QT_PLUGIN_TYPE)
            list(APPEND plugins "${type}=$<TARGET_FILE:Qt6::${plugin}>")
        endif()
    endforeach()
    set(translations)
    if(QT_HOST_PATH AND EXISTS "${QT_HOST_PATH}/share/qt6/translations/qtbase_zh_CN.qm")
        set(translations "${QT_HOST_PATH}/share/qt6/translations/qtbase_zh_CN.qm")
    endif()
    set(executables)
    set(qt_dlls)
    foreach(target IN LISTS ARGN)
        list(APPEND executables "$<TARGET_FILE:${target}>")
        list(APPEND qt_dlls "$<JOIN:$<TARGET_RUNTIME_DLLS:${target}>,|>")
    endforeach()
    get_filename_component(runtime_dir "${VQ_MINGW_RUNTIME_DLL}" DIRECTORY)
    # Lists cross the command line joined by "|".
    string(JOIN "|" executables ${executables})
    string(JOIN "|" qt_dlls ${qt_dlls})
    string(JOIN "|" plugins ${plugins})
    string(JOIN "|" runtime_dirs "${runtime_dir}" "${CMAKE_FIND_ROOT_PATH}/lib" "${CMAKE_FIND_ROOT_PATH}/bin")
    set(stamp "${CMAKE_BINARY_DIR}/windows-runtime.stamp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}"
            "-DPROGRAM_DIR=${VELQUIST_PROGRAM_DIR}"
            "-DEXECUTABLES=${executables}"
            "-DQT_DLLS=${qt_dlls}"
            "-DPLUGINS=${plugins}"
            "-DTRANSLATIONS=${translations}"
            "-DRUNTIME_DIRS=${runtime_dirs}"
            "-DOBJDUMP=${CMAKE_OBJDUMP}"
            "-DSTRIP=${CMAKE_STRIP}"
            -P "${PROJECT_SOURCE_DIR}/cmake/DeployWindowsRuntime.cmake"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${ARGN} "${PROJECT_SOURCE_DIR}/cmake/DeployWindowsRuntime.cmake"
        COMMENT "Laying out Qt and the compiler's runtime in the program folder"
        VERBATIM)
    add_custom_target(vq_windows_runtime ALL DEPENDS "${stamp}")
endfunction()
