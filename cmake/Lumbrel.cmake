# Small helpers so that every subsystem folder is declared the same way.

# lumbrel_library(<target> [LIBS <libs>...] [EXCLUDE <file names>...])
# A static library made of every .cpp/.h file in the calling folder (not its
# subfolders). Include paths are rooted at src/, so code includes
# "settings/plist.h", "app/core/bletchleypark.h" and so on.
function(lumbrel_library target)
    cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(name IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    endforeach()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# lumbrel_gtest(<target> [GUI] [LAB] [SOURCES <files>...] [LIBS <libs>...]
#               [TIMEOUT <seconds>])
# A GoogleTest executable registered with CTest, one CTest test per case.
# Without SOURCES it takes every *_test.cpp of the calling folder.
#   GUI  the test main makes a QApplication (offscreen) instead of a
#        QCoreApplication.
#   LAB  the tests need the local lab; CTest starts it once per run.
#   MAIN <file>  a test main of the suite's own instead of the shared one
#        (e.g. one whose application object is the program's App).
#   SERIAL  the tests run alone (RUN_SERIAL), e.g. when they stop a server
#        of the lab that other tests use.
# Every test process gets a fresh application-data folder (XDG_DATA_HOME)
# from the test main, so nothing touches the user's real files.
function(lumbrel_gtest target)
    cmake_parse_arguments(ARG "GUI;LAB;SERIAL" "TIMEOUT;MAIN" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${target} ${ARG_SOURCES})
    if(ARG_MAIN)
        target_sources(${target} PRIVATE ${ARG_MAIN})
        target_link_libraries(${target} PRIVATE lumbrel_testsupport)
    elseif(ARG_GUI)
        target_link_libraries(${target} PRIVATE lumbrel_testmain_gui)
    else()
        target_link_libraries(${target} PRIVATE lumbrel_testmain_core)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    # Paths the tests need are compiled in; the test main also defaults
    # QT_QPA_PLATFORM to offscreen.
    target_compile_definitions(${target} PRIVATE
        LUMBREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        LUMBREL_BINARY_DIR="${PROJECT_BINARY_DIR}"
        LUMBREL_RESOURCES_DIR="${LUMBREL_RESOURCES_DIR}"
        LUMBREL_EXECUTABLE="${LUMBREL_RUNTIME_DIR}/${LUMBREL_EXECUTABLE}")
    set(props TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LAB)
        target_compile_definitions(${target} PRIVATE LUMBREL_LAB_RUNS="${LUMBREL_LAB_RUNS}")
        list(APPEND props FIXTURES_REQUIRED lab)
    endif()
    if(ARG_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${target}
        TEST_PREFIX "${target}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 30
        PROPERTIES ${props})
endfunction()

# lumbrel_test_under_openbox(<name> <target> [FILTER <gtest filter>]
#                            [ENV <VAR=value>...] [SCREEN <WxHxD>] [LAB]
#                            [TIMEOUT <seconds>])
# A CTest test that runs <target> with the platform's own windows (xcb) on
# an Xvfb screen (1600x1000x24 unless SCREEN says), managed by openbox
# (tests/support/under_openbox.sh), where frames, placement and focus are a
# real window manager's. ENV goes into the test's environment after
# QT_QPA_PLATFORM=xcb; LAB makes it need the local lab. Nothing is
# registered where xvfb-run or openbox is not installed. TIMEOUT defaults
# to 120 s, as for lumbrel_gtest.
function(lumbrel_test_under_openbox name target)
    cmake_parse_arguments(ARG "LAB" "FILTER;SCREEN;TIMEOUT" "ENV" ${ARGN})
    find_program(LUMBREL_XVFB_RUN xvfb-run)
    find_program(LUMBREL_OPENBOX openbox)
    if(NOT LUMBREL_XVFB_RUN OR NOT LUMBREL_OPENBOX)
        return()
    endif()
    if(NOT ARG_SCREEN)
        set(ARG_SCREEN 1600x1000x24)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(filter)
    if(ARG_FILTER)
        set(filter --gtest_filter=${ARG_FILTER})
    endif()
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb ${ARG_ENV}
                ${LUMBREL_XVFB_RUN} -a -s "-screen 0 ${ARG_SCREEN}"
                ${PROJECT_SOURCE_DIR}/tests/support/under_openbox.sh
                $<TARGET_FILE:${target}> ${filter})
    set(props)
    if(ARG_LAB)
        list(APPEND props FIXTURES_REQUIRED lab)
    endif()
    set_tests_properties(${name} PROPERTIES ${props} TIMEOUT ${ARG_TIMEOUT})
endfunction()
