# Script mode, called by the windows-setup target (cmake/WindowsSetup.cmake): writes the File commands of
# the program folder for Velquist.nsi and runs makensis.
#   cmake -DPROGRAM_DIR=... -DWORK_DIR=... -DOUTFILE=... -DVERSION=... -DMAKENSIS=... -DSTOP_HELPER=...
#         -DICON=... -DPRODUCT_NAME=... -DCOMPANY_NAME=... -DCOPYRIGHT=... -DDESCRIPTION=...
#         [-DSTANDIN=ON] [-DSTRIP=...] [-DWINDEPLOYQT=... -DRUNTIME_DLLS=a.dll|b.dll]
#         [-DCODESIGN_CONFIG=<settings>] -P MakeSetup.cmake
# PRODUCT_NAME, COMPANY_NAME, COPYRIGHT and DESCRIPTION are the setup's version strings, the same values the
# programs' own version resources carry (cmake/VersionInfo.cmake).
# With CODESIGN_CONFIG (cmake/CodeSigning.cmake) the programs as carried, the uninstaller and the setup are
# signed (cmake/SignFile.cmake); the checksums are those of the signed files.
# Besides the setup, WORK_DIR gets setup-files.txt (the folder's files it carries, one relative path a
# line) and setup-files.sha256 (their checksums as carried, for sha256sum -c in an installed folder).
# With WINDEPLOYQT (an MSVC build, whose program folder holds the executables and the skin alone) the folder
# is first copied to WORK_DIR/program and completed there by windeployqt and the compiler's runtime DLLs;
# the mingw-w64 build lays out its program folder complete (cmake/DeployWindowsRuntime.cmake).
#
# What goes in, and nothing else (the rest is named in the build's output, so that nothing is left out
# unseen): in the folder itself the two programs, the web engine's process and the DLLs; the skin; Qt's
# translations and the web engine's resources; in any other folder the DLLs alone (Qt's plugins). Never a
# settings file, an update's leftovers, import libraries or debugging files.
cmake_minimum_required(VERSION 3.25)

set(setup_dir "${CMAKE_CURRENT_LIST_DIR}")
set(sign_script "${CMAKE_CURRENT_LIST_DIR}/../../cmake/SignFile.cmake")
get_filename_component(sign_script "${sign_script}" ABSOLUTE)
# Signs one file in place.
function(sign_file file)
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DCODESIGN_CONFIG=${CODESIGN_CONFIG}" "-DFILE=${file}"
                            -P "${sign_script}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "The setup is not made: ${file} could not be signed")
    endif()
endfunction()
# A setup of the stand-in test build is never shipped, and its name says so (cmake/WindowsSetup.cmake
# gives it -standin), whoever asks for it.
get_filename_component(outfile_name "${OUTFILE}" NAME)
if(STANDIN AND NOT outfile_name MATCHES "standin")
    message(FATAL_ERROR "${outfile_name}: a setup of the stand-in test build carries standin in its name")
endif()
string(REPLACE "|" ";" RUNTIME_DLLS "${RUNTIME_DLLS}")

if(WINDEPLOYQT)
    set(stage "${WORK_DIR}/program")
    file(REMOVE_RECURSE "${stage}")
    file(COPY "${PROGRAM_DIR}/" DESTINATION "${stage}"
         PATTERN "config.ini" EXCLUDE PATTERN ".update-staging" EXCLUDE)
    execute_process(COMMAND "${WINDEPLOYQT}" --verbose 0 --no-compiler-runtime --translations zh_CN
                            "${stage}/Velquist.exe" "${stage}/update.exe"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "windeployqt failed (${status}) on ${stage}")
    endif()
    foreach(dll IN LISTS RUNTIME_DLLS)
        file(COPY "${dll}" DESTINATION "${stage}")
    endforeach()
    set(PROGRAM_DIR "${stage}")
endif()

foreach(required IN ITEMS Velquist.exe update.exe Skin/default/Skin.ini)
    if(NOT EXISTS "${PROGRAM_DIR}/${required}")
        message(FATAL_ERROR "The program folder ${PROGRAM_DIR} has no ${required}")
    endif()
endforeach()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${PROGRAM_DIR}" "${PROGRAM_DIR}/*")
# Folder by folder, each folder's own files before its subfolders'.
string(ASCII 1 separator)
set(candidates)
foreach(file IN LISTS found)
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(name "${file}" NAME)
    list(APPEND candidates "${folder}${separator}${name}")
endforeach()
list(SORT candidates)
list(TRANSFORM candidates REPLACE "^${separator}" "")
list(TRANSFORM candidates REPLACE "${separator}" "/")
set(packed)
set(left_out)
foreach(file IN LISTS candidates)
    get_filename_component(name "${file}" NAME)
    string(TOLOWER "${name}" lower)
    string(FIND "${file}" "/" slash)
    if(slash EQUAL -1)
        set(top "")
    else()
        string(SUBSTRING "${file}" 0 ${slash} top)
    endif()
    set(take FALSE)
    if(lower STREQUAL "config.ini" OR file MATCHES "(^|/)\\." OR lower MATCHES "\\.(a|lib|exp|pdb|ilk|debug|log)$")
        set(take FALSE)
    elseif(top STREQUAL "")
        if(name MATCHES "^(Velquist|update|QtWebEngineProcess)\\.exe$" OR lower MATCHES "\\.dll$")
            set(take TRUE)
        endif()
    elseif(top STREQUAL "Skin" OR top STREQUAL "resources")
        set(take TRUE)
    elseif(top STREQUAL "translations")
        if(lower MATCHES "\\.(qm|pak)$")
            set(take TRUE)
        endif()
    elseif(lower MATCHES "\\.dll$")
        set(take TRUE)
    endif()
    if(take)
        list(APPEND packed "${file}")
    else()
        list(APPEND left_out "${file}")
    endif()
endforeach()
if(left_out)
    list(JOIN left_out ", " text)
    message(STATUS "Not in the setup (not for users): ${text}")
endif()

# The programs built here carry their debugging information in a mingw-w64 Debug build: not for users (an
# MSVC build keeps it in .pdb files, which stay out). The setup carries copies without it, signed again
# when the build signs: stripping takes the signature with the debugging information.
set(source_of)
foreach(file IN LISTS packed)
    set(source "${PROGRAM_DIR}/${file}")
    if(STRIP AND file MATCHES "^[^/]+\\.exe$")
        set(source "${WORK_DIR}/stripped/${file}")
        file(MAKE_DIRECTORY "${WORK_DIR}/stripped")
        execute_process(COMMAND "${STRIP}" --strip-debug -o "${source}" "${PROGRAM_DIR}/${file}"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "cannot strip ${PROGRAM_DIR}/${file}")
        endif()
        if(CODESIGN_CONFIG AND file MATCHES "^(Velquist|update)\\.exe$")
            sign_file("${source}")
        endif()
    endif()
    list(APPEND source_of "${source}")
endforeach()

# File commands folder by folder; the uninstaller's Delete commands, then its folders deepest first.
# NSIS takes "$" as the start of a variable: a file name's own is doubled.
set(install "")
set(uninstall "")
set(folders)
set(folder_now "-")
set(checksums "")
foreach(file source IN ZIP_LISTS packed source_of)
    file(SHA256 "${source}" sum)
    string(APPEND checksums "${sum}  ${file}\n")
    get_filename_component(folder "${file}" DIRECTORY)
    string(REPLACE "$" "$$" nsis_file "${file}")
    string(REPLACE "/" "\\" windows_file "${nsis_file}")
    if(NOT folder STREQUAL folder_now)
        set(folder_now "${folder}")
        if(folder STREQUAL "")
            string(APPEND install "SetOutPath \"$INSTDIR\"\n")
        else()
            string(REPLACE "$" "$$" nsis_folder "${folder}")
            string(REPLACE "/" "\\" windows_folder "${nsis_folder}")
            string(APPEND install "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
            # Each folder and those above it, for the uninstaller.
            set(path "${windows_folder}")
            while(NOT path STREQUAL "")
                list(APPEND folders "${path}")
                string(FIND "${path}" "\\" last REVERSE)
                if(last EQUAL -1)
                    set(path "")
                else()
                    string(SUBSTRING "${path}" 0 ${last} path)
                endif()
            endwhile()
        endif()
    endif()
    string(REPLACE "$" "$$" nsis_source "${source}")
    string(APPEND install "File \"${nsis_source}\"\n")
    string(APPEND uninstall "Delete \"$INSTDIR\\${windows_file}\"\n")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
    string(APPEND uninstall "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()

# The product's names for the script, as UTF-8 like the script itself; NSIS reads "$" as a variable's start
# and $\" as a quote inside a quoted string.
set(product "")
set(nsis_names PRODUCT_NAME PUBLISHER COPYRIGHT SETUP_DESCRIPTION SETUP_FILENAME)
set(values PRODUCT_NAME COMPANY_NAME COPYRIGHT DESCRIPTION outfile_name)
foreach(name value IN ZIP_LISTS nsis_names values)
    if("${${value}}" STREQUAL "")
        message(FATAL_ERROR "MakeSetup.cmake needs -D${value}=...")
    endif()
    string(REPLACE "$" "$$" text "${${value}}")
    string(REPLACE "\"" "$\\\"" text "${text}")
    string(APPEND product "!define VQ_${name} \"${text}\"\n")
endforeach()

# The uninstaller is signed as NSIS makes it, before it goes into the setup.
set(codesign "")
if(CODESIGN_CONFIG)
    foreach(path IN ITEMS "${CMAKE_COMMAND}" "${CODESIGN_CONFIG}" "${sign_script}")
        if(path MATCHES "['$%]")
            message(FATAL_ERROR "The setup's uninstaller cannot be signed through a path with ', $ or %: ${path}")
        endif()
    endforeach()
    string(CONCAT codesign "!uninstfinalize '\"${CMAKE_COMMAND}\" "
        "\"-DCODESIGN_CONFIG=${CODESIGN_CONFIG}\" \"-DFILE=%1\" -P \"${sign_script}\"'\n")
endif()

file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/product.nsh" "${product}")
file(WRITE "${WORK_DIR}/codesign.nsh" "${codesign}")
file(WRITE "${WORK_DIR}/files.nsh" "${install}")
file(WRITE "${WORK_DIR}/unfiles.nsh" "${uninstall}")
list(JOIN packed "\n" listing)
file(WRITE "${WORK_DIR}/setup-files.txt" "${listing}\n")
file(WRITE "${WORK_DIR}/setup-files.sha256" "${checksums}")

set(defines
    "-DVQ_VERSION=${VERSION}"
    "-DVQ_OUTFILE=${OUTFILE}.part"
    "-DVQ_FILES=${WORK_DIR}/files.nsh"
    "-DVQ_UNFILES=${WORK_DIR}/unfiles.nsh"
    "-DVQ_PRODUCT_INFO=${WORK_DIR}/product.nsh"
    "-DVQ_CODESIGN=${WORK_DIR}/codesign.nsh"
    "-DVQ_STOP_HELPER=${STOP_HELPER}"
    "-DVQ_ICON=${ICON}")
if(STANDIN)
    list(APPEND defines "-DVQ_STANDIN")
endif()
file(REMOVE "${OUTFILE}.part")
# Warnings are errors: a setup built with one is not what the script says.
execute_process(COMMAND "${MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8 ${defines} "${setup_dir}/Velquist.nsi"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${OUTFILE}.part")
    message(FATAL_ERROR "makensis failed (${status})")
endif()
if(CODESIGN_CONFIG)
    sign_file("${OUTFILE}.part")
endif()
file(RENAME "${OUTFILE}.part" "${OUTFILE}")
list(LENGTH packed count)
message(STATUS "Windows setup: ${OUTFILE} (${count} files)")
