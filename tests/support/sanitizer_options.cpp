// Defaults of the sanitized build, linked into every program of it. A fault ends the program
// with a report; leak checking is off because Qt's process-wide objects are never freed.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
