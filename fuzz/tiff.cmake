kestrova_fuzz(tiff LABEL imaging SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tiff.cpp DEPS kestrova_imaging)
