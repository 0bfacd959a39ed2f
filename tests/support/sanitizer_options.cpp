// Defaults of the sanitized build, linked into every program of it. A fault ends the program
// with a report; leak checking is off because Qt's process-wide objects are never freed.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1";
}

// The strict string check reads a string up to its end even where the call is bounded by a
// length: libxkbcommon-x11 copies the X server's atom names, which end at their length and not
// in a zero, with strndup, which the check then reports at start-up on every X display. Only
// the calls from that library are let through; our own still meet the strict check.
extern "C" const char* __asan_default_suppressions()
{
    return "interceptor_via_lib:libxkbcommon-x11.so\n";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
