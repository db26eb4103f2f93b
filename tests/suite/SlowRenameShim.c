// Preloaded into a program under test: makes each call that puts a handwriting file in place (a
// target "<...>/storage/<...>.tmp"; an existing file is replaced by a rename, a new one linked
// from an unnamed one) VLO_TEST_RENAME_DELAY_MS milliseconds later, as a slow disk would. Other
// calls pass at once.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int isHandwritingFile(const char* path)
{
    const size_t length = path ? strlen(path) : 0;
    return length > 4 && strstr(path, "/storage/") && strcmp(path + length - 4, ".tmp") == 0;
}

static void delay(const char* target)
{
    const char* text = getenv("VLO_TEST_RENAME_DELAY_MS");
    const long ms = text ? strtol(text, NULL, 10) : 0;
    if (ms <= 0 || !isHandwritingFile(target))
        return;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000 * 1000};
    while (nanosleep(&left, &left) != 0) {
    }
}

int rename(const char* from, const char* to)
{
    delay(to);
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    delay(to);
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    delay(to);
    int (*real)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    return real(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    delay(to);
    int (*real)(int, const char*, int, const char*, int) =
        (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    return real(fromDir, from, toDir, to, flags);
}
