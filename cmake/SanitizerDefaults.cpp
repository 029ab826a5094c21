// Linked into every test program of a sanitizer build: one-time allocations that system
// libraries keep until exit are not our leaks.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libfreetype\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Core\n"
           "leak:libQt6Widgets\n"
           "leak:libdbus\n"
           "leak:libglib\n"
           "leak:libsane\n";
}

// The runtime of the compilers we build with (GCC 12) takes a thread-local block that happens
// to start 16 bytes past a page boundary for the header old C libraries put there, reads a
// length from before it, and the leak check at exit then crashes now and then ("Tracer caught
// signal 11") after a test has passed. Not watching those blocks costs no report here: the
// whole suite shows no leak either way.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
