/* A library plugin that crashes when asked. */
#include <signal.h>
void IssaPlugin(const char *command, const char *request, char *reply, int size) {
    (void)command; (void)request; (void)reply; (void)size;
    raise(SIGSEGV);
}
