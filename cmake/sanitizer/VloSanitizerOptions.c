/* Linked into every program of a sanitizer build only.
 *
 * GCC 12's sanitizer runtime follows each thread's blocks of dynamic TLS (the thread-local
 * variables of a library loaded with dlopen) by intercepting __tls_get_addr. It takes a block
 * that starts 16 bytes past a page boundary, as many small blocks of its own allocator do,
 * for the header of a glibc older than 2.25 and reads the block's start and size from the 16 bytes
 * before it. The leak check then scans that made-up range and its tracer faults: a program that
 * did nothing wrong ends with "LeakSanitizer has encountered a fatal error" instead of its leak
 * report. Without the interception the check no longer takes those blocks as roots: a block that
 * only such a variable points at can show as a leak, which scripts/lsan.supp then names, as it
 * names what Qt's plugins keep. ASAN_OPTIONS, read after this, still overrides it. */
const char* __asan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}
