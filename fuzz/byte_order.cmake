kestrova_fuzz(byte_order LABEL common SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/byte_order.cpp DEPS kestrova_common)
