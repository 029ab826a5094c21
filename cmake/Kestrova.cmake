# Shared build rules: warnings, sanitizers and the one-library-per-module helper.

set(KESTROVA_WARNINGS -Wall -Wextra)

if(KESTROVA_SANITIZE AND KESTROVA_TSAN)
  message(FATAL_ERROR "KESTROVA_SANITIZE and KESTROVA_TSAN cannot be combined: "
                      "AddressSanitizer and ThreadSanitizer exclude each other")
endif()

if(KESTROVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer for the loader's workers and the print road's threads. Qt and the other
# system libraries are not instrumented; tests/support/tsan.supp holds what they report.
if(KESTROVA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# kestrova_module(NAME [DEPS lib...] [PRIVATE_DEPS lib...])
# Builds every .cpp below src/NAME into the static library kestrova_NAME.
function(kestrova_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(kestrova_${name} STATIC ${srcs})
  target_include_directories(kestrova_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(kestrova_${name} PRIVATE ${KESTROVA_WARNINGS})
  target_link_libraries(kestrova_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# kestrova_tests(MODULE [DEPS lib...])
# One GoogleTest executable per module from every .cpp in tests/MODULE, each test labelled
# with the module so that `ctest -L MODULE` runs one module. Each test process runs in a new
# home of its own below the build folder (TestEnvironment.cpp).
function(kestrova_tests module)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${module} ${srcs} ${PROJECT_SOURCE_DIR}/cmake/TestEnvironment.cpp)
  if(KESTROVA_SANITIZE)
    target_sources(test_${module} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
  endif()
  target_compile_options(test_${module} PRIVATE ${KESTROVA_WARNINGS})
  target_include_directories(test_${module} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_${module} PRIVATE
    KESTROVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTROVA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KESTROVA_INSTALL_DIR="${KESTROVA_INSTALL_DIR}"
    KESTROVA_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_link_libraries(test_${module} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  if(TARGET kestrova_testsupport)
    target_link_libraries(test_${module} PRIVATE kestrova_testsupport)
  endif()
  gtest_discover_tests(test_${module}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${module} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" FIXTURES_REQUIRED real_home
    DISCOVERY_TIMEOUT 60)
endfunction()
