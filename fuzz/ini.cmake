kestrova_fuzz(ini LABEL common SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ini.cpp DEPS kestrova_common)
