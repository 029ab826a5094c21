kestrova_fuzz(app_settings LABEL app SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app_settings.cpp DEPS kestrova_app)
