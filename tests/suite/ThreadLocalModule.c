/* A library loaded with dlopen whose thread-local variable lives in each thread's dynamic TLS:
 * small, as many of the blocks Qt's plugins and the OpenGL driver get are. */
static __thread long slot[2];

void* vlo_thread_local_slot(void)
{
    slot[0] = 1;
    return slot;
}
