// Leak-checker suppressions for test programs that run on the Windows
// stand-in: its realised fonts and window classes, and fontconfig's
// configuration, are process-wide caches that are not given back at exit.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libwin.so\n"
           "leak:libfontconfig.so\n";
}
