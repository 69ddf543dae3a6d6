// Linked into test programs that scan with SANE's test backend: that backend
// can lose the buffer of its reader thread when a scan ends, a leak inside it
// and not in the code that calls it. The leak checker asks for this list.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libsane-test.so\n";
}
