# The Debian package of a Linux build, made by `cpack -G DEB` in the build folder (a Release build is what
# ships): the program folder under /opt/velquist as the build lays it out, the menu entry and the hicolor
# icons under /usr/share, the copyright and changelog under /usr/share/doc/velquist. Dependencies come from
# dpkg-shlibdeps, plus what it cannot see. Its file is velquist_<version>_<architecture>.deb, and
# velquist_<version>_<architecture>-standin.deb for a test build whose page area is the stand-in, which is
# never shipped.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT VELQUIST_GUI)
    return()
endif()

set(VELQUIST_PACKAGE_MAINTAINER "Velquist developers <velquist@portal.example>" CACHE STRING
    "Maintainer field of the Debian package")
set(vq_package_prefix "/opt/velquist")
set(vq_linux_packaging "${PROJECT_SOURCE_DIR}/packaging/linux")
set(vq_package_files "${CMAKE_BINARY_DIR}/packaging/deb")

# The menu entry. Its file name is the one the client gives its own Start-menu shortcut, so that the
# shortcut the client makes at its first start shadows this entry instead of adding a second one.
set(VQ_DESKTOP_EXEC "${vq_package_prefix}/Velquist")
set(VQ_DESKTOP_TRYEXEC "${vq_package_prefix}/Velquist")
configure_file("${vq_linux_packaging}/velquist.desktop.in" "${vq_package_files}/Orrinda.desktop" @ONLY)

string(TIMESTAMP VQ_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VQ_VERSION "${PROJECT_VERSION}")
set(VQ_MAINTAINER "${VELQUIST_PACKAGE_MAINTAINER}")
configure_file("${vq_linux_packaging}/changelog.in" "${vq_package_files}/changelog" @ONLY)

# Everything below is installed for the package only: `cmake --install` without a component lays out the
# program folder alone, wherever its prefix points.
install(FILES "${vq_package_files}/Orrinda.desktop" DESTINATION /usr/share/applications
        COMPONENT deb EXCLUDE_FROM_ALL)
file(GLOB vq_icon_sizes RELATIVE "${PROJECT_SOURCE_DIR}/assets/icons/hicolor"
     "${PROJECT_SOURCE_DIR}/assets/icons/hicolor/*")
foreach(size IN LISTS vq_icon_sizes)
    install(FILES "${PROJECT_SOURCE_DIR}/assets/icons/hicolor/${size}/velquist.png"
            DESTINATION "/usr/share/icons/hicolor/${size}/apps" COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()
install(FILES "${vq_linux_packaging}/copyright" DESTINATION /usr/share/doc/velquist COMPONENT deb EXCLUDE_FROM_ALL)
install(CODE "execute_process(COMMAND gzip -9nc \"${vq_package_files}/changelog\"
                  OUTPUT_FILE \"\$ENV{DESTDIR}/usr/share/doc/velquist/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES "${vq_linux_packaging}/lintian-overrides" DESTINATION /usr/share/lintian/overrides
        RENAME velquist COMPONENT deb EXCLUDE_FROM_ALL)
# The program folder is copied as the build laid it out: what a client or updater run from it left there
# is dropped, and the executables are stripped (the version note the updater reads stays).
find_program(VELQUIST_STRIP NAMES strip REQUIRED)
install(CODE "file(REMOVE \"\$ENV{DESTDIR}${vq_package_prefix}/config.ini\")
              file(REMOVE_RECURSE \"\$ENV{DESTDIR}${vq_package_prefix}/.update-staging\")
              foreach(exe Velquist update)
                  execute_process(COMMAND \"${VELQUIST_STRIP}\" --strip-unneeded --remove-section=.comment
                                          \"\$ENV{DESTDIR}${vq_package_prefix}/\${exe}\" COMMAND_ERROR_IS_FATAL ANY)
              endforeach()"
        COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velquist)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Velquist developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray-resident client for the members' portal")
# The long description's lines as the control file shows them (at most 80 characters each).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Velquist shows the members' portal in a skinned window of its own: the"
    "portal's front page and company list as picture tabs, a tray icon with the"
    "main menu, a notification pop-up, and an updater that brings the program"
    "folder to the portal's latest version. Its menu entry is called Orrinda.")
# The package is made from the staging folder with absolute destinations for the menu entry and icons.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "${vq_package_prefix}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${vq_package_prefix}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(VELQUIST_PAGE_ENGINE STREQUAL "standin")
    # The name says what the package is, as the Windows setup's does (cmake/WindowsSetup.cmake); the
    # package itself stays velquist, so that it replaces and is replaced like any other.
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE vq_deb_architecture
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vq_status ERROR_QUIET)
    if(NOT vq_status EQUAL 0 OR vq_deb_architecture STREQUAL "")
        # No dpkg, so no package either (dpkg-shlibdeps is part of its making).
        set(vq_deb_architecture "${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(CPACK_DEBIAN_FILE_NAME "velquist_${PROJECT_VERSION}_${vq_deb_architecture}-standin.deb")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELQUIST_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, so invisible to dpkg-shlibdeps: one of the Chinese fonts the windows ask for by name
# (without any, their texts cannot be read). The engine's page process (libqt6webenginecore6-bin) comes
# with the engine library's own dependency line. Qt's Chinese button texts are only recommended: without
# them the standard buttons say Yes and No.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming | fonts-noto-cjk | fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${vq_linux_packaging}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
