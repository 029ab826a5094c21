kestrova_fuzz(capability LABEL printing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/capability.cpp DEPS kestrova_printing)
