kestrova_fuzz(mountinfo LABEL platform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mountinfo.cpp DEPS kestrova_platform)
