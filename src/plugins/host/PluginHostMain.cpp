// vellora-plugin-host: calls one function of a library plugin on behalf of the program, in a
// process of its own, so that a plugin that crashes or hangs takes only this process down
// (the program ends it at the request's time-out). See LibraryPluginProtocol.h.
#include "LibraryPluginProtocol.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using PluginFn = void (*)(const char *command, const char *request, char *reply, int replySize);

bool WriteAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}
}  // namespace

int main(int argc, char **argv) {
    using namespace LibraryPluginProtocol;
    if (argc != 6) {
        std::fprintf(stderr, "usage: vellora-plugin-host <library> <export> <command> <size> <request|null>\n");
        return Usage;
    }
    const char *library = argv[1];
    const char *exportName = argv[2];
    const char *command = argv[3];
    const long size = std::strtol(argv[4], nullptr, 10);
    const bool nullRequest = std::strcmp(argv[5], "null") == 0;
    if (size < 0 || size > 1024 * 1024) return Usage;

    std::string request;
    if (!nullRequest) {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0) request.append(chunk, std::size_t(n));
    }
    // The reply goes through a descriptor of its own: whatever the plugin prints lands on
    // standard error and cannot mix with the reply.
    const int replyFd = ::dup(STDOUT_FILENO);
    if (replyFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return Usage;

    void *handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        std::fprintf(stderr, "%s\n", why ? why : "dlopen failed");
        return NotLoaded;
    }
    auto fn = reinterpret_cast<PluginFn>(::dlsym(handle, exportName));
    if (!fn) return NoExport;

    std::vector<char> buffer(std::size_t(size) + 1, '\0');  // one byte more than the plugin is told
    fn(command, nullRequest ? nullptr : request.c_str(), size > 0 ? buffer.data() : nullptr, int(size));
    std::string reply;
    if (!ReadReply(buffer.data(), std::size_t(size), reply)) return NoTerminator;
    if (!WriteAll(replyFd, reply.data(), reply.size())) return Usage;
    // The process ends without running the library's destructors: its answer is complete.
    std::fflush(stderr);
    ::_exit(Answered);
}
