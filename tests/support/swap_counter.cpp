// Preloaded by a test into the program it starts: counts the buffer swaps,
// the frames the window shows, and keeps the count in the file that
// TONVASK_SWAP_COUNT names, so the test can read it at any moment. The
// swap is passed on to the real library unchanged.
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    using Swap = void (*)(Display*, GLXDrawable);
    static const Swap swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    swap(display, drawable);
    static long count = 0;
    static const char* path = std::getenv("TONVASK_SWAP_COUNT");
    if (!path) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", ++count);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, text, static_cast<size_t>(length)) < 0) std::perror("swap counter");
    close(fd);
}
