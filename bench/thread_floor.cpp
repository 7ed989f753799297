// The floor of a thread per case: creates and joins N threads one after another, each with
// the stack size the runner gives its case threads and a body that does nothing.
//
//   thread_floor [N [STACK_BYTES]]     defaults: 10000 threads, 2 MiB

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace {

void* nothing(void*) {
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    const long stack = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2 * 1024 * 1024;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (pthread_attr_setstacksize(&attributes, static_cast<std::size_t>(stack)) != 0) {
        std::fputs("thread_floor: bad stack size\n", stderr);
        return 2;
    }
    for (long i = 0; i < count; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, &nothing, nullptr) != 0) {
            std::fputs("thread_floor: cannot create a thread\n", stderr);
            return 1;
        }
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attributes);
    return 0;
}
