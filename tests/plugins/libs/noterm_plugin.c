/* A library plugin that fills the whole reply buffer and leaves no terminating NUL. */
#include <string.h>
void IssaPlugin(const char *command, const char *request, char *reply, int size) {
    (void)command; (void)request;
    if (reply && size > 0) memset(reply, 'A', (size_t)size);
}
