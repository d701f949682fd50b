# The libraries built from Debian's source for the Windows build (libsodium, libzstd).
#
# Natively, or with a prefix given, there is nothing to build:
#   velquist_native_library(<target> <pkg-config module> <Debian package> <prefix> <result variable>)
# makes the interface target <target> link pkg-config's module when no prefix is given and the build is not
# cross-compiled (failing with what to install when it is missing), and sets <result variable> to TRUE then.
function(velquist_native_library target module package prefix result)
    add_library(${target} INTERFACE)
    set(${result} FALSE PARENT_SCOPE)
    if(prefix OR CMAKE_CROSSCOMPILING)
        return()
    endif()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VQ_${target} IMPORTED_TARGET GLOBAL ${module})
    if(NOT VQ_${target}_FOUND)
        message(FATAL_ERROR "${module} is missing: install ${package} (scripts/install-deps does)")
    endif()
    target_link_libraries(${target} INTERFACE PkgConfig::VQ_${target})
    set(${result} TRUE PARENT_SCOPE)
endfunction()

# Fetching a library's Debian source package for the Windows build (`apt-get source`, which needs the
# deb-src entries scripts/install-deps adds). A version the archive lists but no longer serves (a security
# update whose source moved) is skipped for the next one the archive lists.
#   velquist_debian_source(<package> <work folder> <result variable>)
# leaves the unpacked source in <work folder> and its path in <result variable>; fails the configure
# step with apt-get's reason when no version can be fetched.
function(velquist_debian_source package work result)
    find_program(VQ_APT_GET apt-get)
    find_program(VQ_APT_CACHE apt-cache)
    if(NOT VQ_APT_GET OR NOT VQ_APT_CACHE)
        message(FATAL_ERROR "The Windows build makes ${package} from Debian's source package: build on Debian, "
                            "or point the build at a static mingw-w64 build of it")
    endif()
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    execute_process(COMMAND "${VQ_APT_CACHE}" showsrc "${package}" OUTPUT_VARIABLE showsrc ERROR_QUIET)
    string(REGEX MATCHALL "\nVersion: [^\n]+" versions "\n${showsrc}")
    list(TRANSFORM versions REPLACE "\nVersion: " "${package}=")
    list(REVERSE versions)
    set(log "${work}/apt-get.log")
    foreach(what IN ITEMS "${package}" ${versions})
        execute_process(COMMAND "${VQ_APT_GET}" source "${what}"
            WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc OUTPUT_FILE "${log}" ERROR_FILE "${log}.err")
        file(GLOB src LIST_DIRECTORIES true "${work}/${package}-*")
        list(FILTER src EXCLUDE REGEX "\\.(gz|xz|bz2|dsc|asc)$")
        if(rc EQUAL 0 AND src)
            set(${result} "${src}" PARENT_SCOPE)
            return()
        endif()
        file(GLOB leftovers "${work}/*")
        list(REMOVE_ITEM leftovers "${log}" "${log}.err")
        if(leftovers)
            file(REMOVE_RECURSE ${leftovers})
        endif()
    endforeach()
    file(READ "${log}.err" err)
    message(FATAL_ERROR "apt-get source ${package} failed (run scripts/install-deps, which adds Debian's "
                        "deb-src entries):\n${err}")
endfunction()

# Runs the build steps <step>_COMMAND in <source>, each logged into <work>/<step>.log; fails the configure
# step with the first failing step's errors.
#   velquist_build_steps(<work> <source> <step>...)  with the variables step_<step> set by the caller
macro(velquist_build_steps work source)
    foreach(step ${ARGN})
        set(log "${work}/${step}.log")
        execute_process(COMMAND ${step_${step}} WORKING_DIRECTORY "${source}"
            RESULT_VARIABLE rc OUTPUT_FILE "${log}" ERROR_FILE "${log}.err")
        if(NOT rc EQUAL 0)
            file(READ "${log}.err" err)
            message(FATAL_ERROR "Building ${source} for Windows failed at ${step} (see ${log}):\n${err}")
        endif()
    endforeach()
endmacro()

# Two jobs at most: the machines that build this are shared.
function(velquist_build_jobs result)
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    if(cores GREATER 2)
        set(cores 2)
    endif()
    set(${result} ${cores} PARENT_SCOPE)
endfunction()
