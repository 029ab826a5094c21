kestrova_fuzz(start_file LABEL app SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/start_file.cpp DEPS kestrova_app)
