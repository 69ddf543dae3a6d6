// Leak-checker suppressions of the glue tests: the Windows stand-in's
// process-wide caches, and the blocks that libhyphen's pattern loader
// (hnj_hyphen_load_line) keeps of some pattern files, the French ones,
// after hnj_hyphen_free. libhyphen has no frame pointers, so the leak is
// matched by its library.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libwin.so\n"
           "leak:libfontconfig.so\n"
           "leak:libhyphen.so\n";
}
