kestrova_fuzz(ui_def LABEL ui SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_def.cpp DEPS kestrova_ui)
