kestrova_fuzz(jpeg LABEL imaging SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg.cpp DEPS kestrova_imaging)
