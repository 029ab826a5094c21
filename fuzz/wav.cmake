kestrova_fuzz(wav LABEL common SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wav.cpp DEPS kestrova_common)
