kestrova_fuzz(queue_capabilities LABEL printing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/queue_capabilities.cpp DEPS kestrova_printing)
