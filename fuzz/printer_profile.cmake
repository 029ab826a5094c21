# The driver library is built as a loadable module; its one source is compiled in here so the
# profile reader runs (and is instrumented) inside the target.
kestrova_fuzz(printer_profile LABEL printing
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/printer_profile.cpp ${PROJECT_SOURCE_DIR}/drivers/printerdriver/PrinterDriver.cpp
  DEPS kestrova_common kestrova_platform)
if(TARGET fuzz_printer_profile)
  target_include_directories(fuzz_printer_profile PRIVATE ${PROJECT_SOURCE_DIR}/src)
endif()
