kestrova_fuzz(dpof LABEL photos SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dpof.cpp DEPS kestrova_photos)
