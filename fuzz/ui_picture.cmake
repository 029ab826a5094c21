kestrova_fuzz(ui_picture LABEL ui SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_picture.cpp DEPS kestrova_ui)
