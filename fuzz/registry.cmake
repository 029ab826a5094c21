kestrova_fuzz(registry LABEL platform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/registry.cpp DEPS kestrova_platform)
