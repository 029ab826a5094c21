kestrova_fuzz(tiff_directory LABEL imaging SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tiff_directory.cpp DEPS kestrova_imaging)
