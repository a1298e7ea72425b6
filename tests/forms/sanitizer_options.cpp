// Under AddressSanitizer the forms tests leave leak checking off: SDL unloads
// the X and GL libraries it loaded when it quits, and what those keep for the
// process is then reported as leaked from code whose frames can no longer be
// read. Every other check of the sanitizers stays on.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
