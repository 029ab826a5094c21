kestrova_fuzz(jpeg_structure LABEL imaging SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_structure.cpp DEPS kestrova_imaging)
