// A system without libzip, for the tests that run velmor-cli: preloaded into the program, it
// fails every dlopen of libzip and passes every other one on.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strstr(file, "libzip")) return nullptr;
    return next ? next(file, mode) : nullptr;
}
