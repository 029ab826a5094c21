kestrova_fuzz(tokenizer LABEL photos SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tokenizer.cpp DEPS kestrova_photos)
