kestrova_fuzz(kvf LABEL layout SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kvf.cpp DEPS kestrova_layout)
