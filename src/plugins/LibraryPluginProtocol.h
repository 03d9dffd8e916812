#pragma once
// What the program and its helper "vellora-plugin-host" agree on when a library plugin is
// called. Plain C++ (the helper links no Qt).
//
//   vellora-plugin-host <library> <export> <command> <reply buffer size> <"request"|"null">
//
// The request text comes on standard input (ignored for "null": the function gets a null
// request). The helper loads the library, calls the export
//   void Export(const char *command, const char *request, char *reply, int replySize)
// with a zeroed reply buffer of that size (none for size 0), and writes the reply, the
// bytes before the buffer's first NUL, to its standard output. Its exit code tells the rest.
#include <cstddef>
#include <cstring>
#include <string>

namespace LibraryPluginProtocol {

enum ExitCode : int {
    Answered = 0,
    Usage = 2,
    NotLoaded = 3,     // the library could not be loaded (the loader's message on stderr)
    NoExport = 4,      // the library lacks the export
    NoTerminator = 5,  // the reply buffer holds no NUL: the reply is refused
};

// The reply in a buffer of `size` bytes: the bytes before the first NUL, never reading past
// the buffer. False when the buffer holds no NUL.
inline bool ReadReply(const char *buffer, std::size_t size, std::string &reply) {
    reply.clear();
    if (!buffer || size == 0) return true;  // no buffer: no reply
    const void *end = std::memchr(buffer, 0, size);
    if (!end) return false;
    reply.assign(buffer, static_cast<const char *>(end));
    return true;
}

}  // namespace LibraryPluginProtocol
