kestrova_fuzz(correction_block LABEL filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/correction_block.cpp DEPS kestrova_filters)
