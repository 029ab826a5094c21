// The virtual test scanner ends every pass by cancelling its reader thread, which it runs with
// asynchronous cancellation, even as that thread exits or first reaches its thread-local
// storage; cancelled there, the thread dies holding the dynamic loader's lock, and the next
// thread anyone starts waits for it forever (a scan test then hangs until its time runs out).
// In the scanner tests a cancel is left undone: the scanner closes the reader's pipe before it
// joins the reader, so the reader ends by itself at its next write.
#include <pthread.h>

extern "C" int pthread_cancel(pthread_t)
{
    return 0;
}
