/* A library plugin that never returns. */
#include <unistd.h>
void IssaPlugin(const char *command, const char *request, char *reply, int size) {
    (void)command; (void)request; (void)reply; (void)size;
    for (;;) pause();
}
