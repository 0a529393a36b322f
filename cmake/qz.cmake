# Helpers shared by every folder's CMakeLists.txt.

set(QZ_INCLUDE_ROOTS ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)

# Adds every sub-folder (recursively) of DIR that holds a CMakeLists.txt, shallowest first,
# without descending into a folder once it has one (that folder adds its own children).
function(qz_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(path ${CMAKE_SOURCE_DIR}/${dir}/${child})
    if(IS_DIRECTORY ${path})
      if(EXISTS ${path}/CMakeLists.txt)
        add_subdirectory(${path})
      else()
        qz_add_subdirs(${dir}/${child})
      endif()
    endif()
  endforeach()
endfunction()

# qz_library(NAME target [DEPS targets...] [EXCLUDE globs...])
# A static library of every .cpp below the calling folder. A folder with no sources yet becomes an
# interface library, so dependants can name it before its code exists.
function(qz_library)
  cmake_parse_arguments(Q "" "NAME" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(pattern IN LISTS Q_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${Q_NAME} STATIC ${sources})
    target_include_directories(${Q_NAME} PUBLIC ${QZ_INCLUDE_ROOTS})
    target_link_libraries(${Q_NAME} PUBLIC ${Q_DEPS} Threads::Threads)
  else()
    add_library(${Q_NAME} INTERFACE)
    target_include_directories(${Q_NAME} INTERFACE ${QZ_INCLUDE_ROOTS})
    target_link_libraries(${Q_NAME} INTERFACE ${Q_DEPS} Threads::Threads)
  endif()
endfunction()

# qz_test(NAME target LIBS libs... [SOURCES files...] [TIMEOUT seconds] [LONG filter LONG_TIMEOUT seconds])
# One test executable from every .cpp in the calling folder (and SOURCES, fixtures of another
# folder it shares), registered with CTest (each test given TIMEOUT seconds, 300 unless said). LIBS names exactly the libraries the folder's tests
# use; each brings what it depends on itself.
function(qz_test)
  cmake_parse_arguments(Q "" "NAME;TIMEOUT;LONG;LONG_TIMEOUT" "LIBS;SOURCES" ${ARGN})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 300)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${Q_NAME} ${sources} ${Q_SOURCES})
  target_include_directories(${Q_NAME} PRIVATE ${QZ_INCLUDE_ROOTS})
  target_link_libraries(${Q_NAME} PRIVATE ${Q_LIBS} qz_test_main GTest::gtest GTest::gmock Threads::Threads)
  # GoogleTest's assertions expand to an if/else, so `if (c) EXPECT_...` binds as written; GCC
  # still calls it a dangling else.
  target_compile_options(${Q_NAME} PRIVATE -Wno-dangling-else)
  target_compile_definitions(${Q_NAME} PRIVATE QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             QZ_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Discovered when CTest runs: a discovery step after the build would make the test executable
  # depend on itself in the target graph.
  if(NOT Q_LONG)
    gtest_discover_tests(${Q_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${Q_TIMEOUT})
    return()
  endif()
  # LONG: a GoogleTest filter of the runs that take minutes; they get LONG_TIMEOUT and the label
  # "long", so a stage can leave them out (ctest -LE long) or run only them (-L long).
  gtest_discover_tests(${Q_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-${Q_LONG}"
                       PROPERTIES TIMEOUT ${Q_TIMEOUT})
  gtest_discover_tests(${Q_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${Q_LONG}"
                       PROPERTIES TIMEOUT ${Q_LONG_TIMEOUT} LABELS long)
endfunction()
