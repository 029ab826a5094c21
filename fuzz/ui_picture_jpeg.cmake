kestrova_fuzz(ui_picture_jpeg LABEL ui SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_picture_jpeg.cpp DEPS kestrova_ui)
