kestrova_fuzz(bmp LABEL imaging SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bmp.cpp DEPS kestrova_imaging)
