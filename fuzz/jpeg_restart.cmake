kestrova_fuzz(jpeg_restart LABEL imaging SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_restart.cpp DEPS kestrova_imaging)
