kestrova_fuzz(targa LABEL imaging SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/targa.cpp DEPS kestrova_imaging)
