/* Linked into every program of a sanitizer build only.
 *
 * LeakSanitizer checks at exit, after libraries such as the Mesa driver behind Qt's OpenGL
 * contexts were unloaded with the X display. Their globals are gone by then, so blocks they
 * still pointed at show up as leaks, and frames inside them are named after whatever module
 * took their addresses. Defined in the program, this dlclose takes precedence over the C
 * library's for every library, so each loaded library stays mapped until the process ends. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
