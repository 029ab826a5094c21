kestrova_fuzz(exif_date LABEL photos SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exif_date.cpp DEPS kestrova_photos)
