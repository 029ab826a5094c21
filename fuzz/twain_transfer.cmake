kestrova_fuzz(twain_transfer LABEL photos SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/twain_transfer.cpp DEPS kestrova_photos)
