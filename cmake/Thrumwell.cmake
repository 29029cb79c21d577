# One-line helpers for the library-per-folder layout.
#
#   thrumwell_library(core DEPS Threads::Threads)
#       a static library thrumwell_core from every .cpp in the current folder
#       (and its sub-folders when RECURSE is given). Files ending in _sse2.cpp,
#       _avx2.cpp or _avx512.cpp are compiled with their instruction set's flags,
#       and nothing else is.
#   thrumwell_kernel_builds(kernels mix/PanMix)
#       the instruction-set builds of a kernel family, generated into the build tree: one
#       source per build (sse2, avx2, avx512, or those given after BUILDS), each defining
#       KERNEL_BUILD and including the family's body mix/PanMix.inl, or the file named for
#       its target (mix/PanMix_sse2.inl) where that build needs another algorithm. Each is
#       its own object, compiled with its build's flags.
#   thrumwell_test(core DEPS thrumwell_core)
#       a GoogleTest executable test_core from every .cpp in the current folder,
#       linked with the shared test main and registered with CTest. Every test object
#       uses one precompiled Google Test header (thrumwell_testpch) but those with
#       instruction-set flags, which compile the headers themselves. The files are compiled
#       THRUMWELL_TEST_UNITY_BATCH to a unit (a unity build; those with instruction-set flags
#       or X11/GL headers alone), so names local to a test file must differ from those of the
#       folder's other test files.
#   thrumwell_bench(strings DEPS thrumwell_core)
#       a Google Benchmark program bench_strings from bench/strings*.cpp, built by the
#       target `benchmarks` (scripts/bench), not by the default build.

get_filename_component(THRUMWELL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
# A test that checks a command's output: add_test(NAME n COMMAND ${THRUMWELL_EXPECT} <line>... --
# <command>...) passes when the command exits 0 and prints those lines (see the script), where
# PASS_REGULAR_EXPRESSION would pass a command that printed them and then failed.
set(THRUMWELL_EXPECT ${THRUMWELL_ROOT}/tests/scripts/ExpectOutput.sh)

# Tests that are no GoogleTest program (those make a sandbox of their own, tests/support/TestMain.cpp)
# run with HOME and the XDG folders in a folder of their own in the build tree, so nothing they
# start writes into the user's: Mesa keeps its shader cache and openbox its log under
# XDG_CACHE_HOME, which many desktops set. Called at the end of each CMakeLists.txt that adds
# such tests, for the tests of that folder.
function(thrumwell_sandbox_tests)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        set(home ${CMAKE_BINARY_DIR}/test-home/${test})
        file(MAKE_DIRECTORY ${home}/.cache ${home}/.config ${home}/.local/share ${home}/.local/state)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT HOME=${home} XDG_CACHE_HOME=${home}/.cache
            XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share XDG_STATE_HOME=${home}/.local/state)
    endforeach()
endfunction()

# Most of a test object's time goes to the same project and library headers, so the test files
# of a folder are compiled a few to a unit. 0 compiles each alone (to find which of two files
# a clash of local names comes from, say).
set(THRUMWELL_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled as one unit (0: each alone)")
# Test code only checks; the code under test keeps the build's level. -O1 compiles test objects in
# about two thirds of the -O2 time, most of a small machine's build.
set(THRUMWELL_TEST_OPTIMIZATION -O1 CACHE STRING "Optimisation level of the test objects")

set(THRUMWELL_FLAGS_avx512 -mavx512f -mavx512dq -mavx512bw -mavx512vl -mavx2 -mfma -mbmi2)
set(THRUMWELL_FLAGS_avx2 -mavx2 -mfma -mbmi2)

function(thrumwell_isa_flags target)
    get_target_property(srcs ${target} SOURCES)
    foreach(src IN LISTS srcs)
        if(src MATCHES "_(avx512|avx2)\\.cpp$")
            # A precompiled header made without the flags does not fit them.
            set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES
                COMPILE_OPTIONS "${THRUMWELL_FLAGS_${CMAKE_MATCH_1}}" SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

function(thrumwell_kernel_builds library family)
    cmake_parse_arguments(ARG "" "" "BUILDS" ${ARGN})
    if(NOT ARG_BUILDS)
        set(ARG_BUILDS sse2 avx2 avx512)
    endif()
    file(RELATIVE_PATH folder ${THRUMWELL_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(stem ${family} NAME)
    foreach(build IN LISTS ARG_BUILDS)
        set(body ${family}.inl)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${family}_${build}.inl)
            set(body ${family}_${build}.inl)
        endif()
        set(src ${CMAKE_CURRENT_BINARY_DIR}/builds/${stem}_${build}.cpp)
        file(CONFIGURE OUTPUT ${src} CONTENT "#define KERNEL_BUILD ${build}\n#include \"${folder}/${body}\"\n")
        target_sources(thrumwell_${library} PRIVATE ${src})
        set_source_files_properties(${src} TARGET_DIRECTORY thrumwell_${library} PROPERTIES
            COMPILE_OPTIONS "${THRUMWELL_FLAGS_${build}}")
    endforeach()
endfunction()

function(thrumwell_library name)
    cmake_parse_arguments(ARG "RECURSE" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
    if(ARG_RECURSE)
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    else()
        file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    list(APPEND srcs ${ARG_SOURCES})
    if(NOT srcs)
        # A folder whose code is all headers so far.
        add_library(thrumwell_${name} INTERFACE)
        target_include_directories(thrumwell_${name} INTERFACE ${THRUMWELL_ROOT})
        target_link_libraries(thrumwell_${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(thrumwell_${name} STATIC ${srcs})
    target_include_directories(thrumwell_${name} PUBLIC ${THRUMWELL_ROOT})
    target_link_libraries(thrumwell_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    thrumwell_isa_flags(thrumwell_${name})
endfunction()

# The test files of one folder as units of THRUMWELL_TEST_UNITY_BATCH files each, written to the
# build tree; out_var gets the units and the files compiled alone. A unit includes its files by
# their path from the source root, so it holds no path of the checkout (CMake's own unity files
# hold absolute ones, which ccache's base directory cannot make relative).
function(thrumwell_test_units out_var)
    set(result "")
    set(content "")
    set(count 0)
    set(index 0)
    foreach(src IN LISTS ARGN)
        # X11's and GL's headers define macros (None, Bool, Status...) and types (Window) that
        # would reach the unit's other files; files with instruction-set flags need their own.
        file(STRINGS ${src} platform LIMIT_COUNT 1
            REGEX "#include [<\"](X11/|GL/|EGL/|epoxy/|.*HostXErrors\\.h)")
        if(platform OR src MATCHES "_(avx512|avx2)\\.cpp$")
            list(APPEND result ${src})
            continue()
        endif()
        file(RELATIVE_PATH path ${THRUMWELL_ROOT} ${src})
        string(APPEND content "#include \"${path}\"\n")
        math(EXPR count "${count} + 1")
        if(count EQUAL THRUMWELL_TEST_UNITY_BATCH)
            set(unit ${CMAKE_CURRENT_BINARY_DIR}/units/unit_${index}.cpp)
            file(CONFIGURE OUTPUT ${unit} CONTENT "${content}")
            list(APPEND result ${unit})
            set(content "")
            set(count 0)
            math(EXPR index "${index} + 1")
        endif()
    endforeach()
    if(count GREATER 0)
        set(unit ${CMAKE_CURRENT_BINARY_DIR}/units/unit_${index}.cpp)
        file(CONFIGURE OUTPUT ${unit} CONTENT "${content}")
        list(APPEND result ${unit})
    endif()
    # Units left from a configure with more files would only confuse a reader of the tree.
    file(GLOB old ${CMAKE_CURRENT_BINARY_DIR}/units/unit_*.cpp)
    list(REMOVE_ITEM old ${result})
    if(old)
        file(REMOVE ${old})
    endif()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

function(thrumwell_test name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # A sub-folder with a CMakeLists.txt of its own is a test executable of its own.
    file(GLOB_RECURSE lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list IN LISTS lists)
        get_filename_component(sub ${list} DIRECTORY)
        set(kept "")
        foreach(src IN LISTS srcs)
            string(FIND "${src}" "${sub}/" at)
            if(NOT at EQUAL 0)
                list(APPEND kept ${src})
            endif()
        endforeach()
        set(srcs ${kept})
    endforeach()
    if(NOT srcs)
        return()
    endif()
    if(THRUMWELL_TEST_UNITY_BATCH GREATER 0)
        thrumwell_test_units(srcs ${srcs})
    endif()
    add_executable(test_${name} ${srcs})
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} thrumwell_testsupport)
    target_compile_definitions(test_${name} PRIVATE
        THRUMWELL_TEST_DATA="${THRUMWELL_ROOT}/tests/data")
    target_precompile_headers(test_${name} REUSE_FROM thrumwell_testpch)
    # g++ 12 reports std::string's own inlined copies (known false -Warray-bounds and
    # -Wstringop-overflow reports) once the standard headers come from a precompiled header,
    # which loses their system-header mark. In a unit a test file is an included file, for which
    # g++ reports a fixture in an unnamed namespace as a base of the test classes.
    target_compile_options(test_${name} PRIVATE
        "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-restrict>"
        $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    target_compile_options(test_${name} PRIVATE ${THRUMWELL_TEST_OPTIMIZATION})
    thrumwell_isa_flags(test_${name})
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES TIMEOUT 300)
endfunction()

function(thrumwell_bench name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${THRUMWELL_ROOT}/bench/${name}*.cpp)
    add_executable(bench_${name} EXCLUDE_FROM_ALL ${srcs})
    add_dependencies(benchmarks bench_${name})
    target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} thrumwell_bench_main)
    thrumwell_isa_flags(bench_${name})
endfunction()
