/* A library plugin that answers the request it got as the AnyString figure (its "<" and ">"
   written as entities so the reply's elements stay whole), with a balance of 1. It also
   prints to standard output, which must not reach the reply. */
#include <stdio.h>
#include <string.h>
void IssaPlugin(const char *command, const char *request, char *reply, int size) {
    printf("plugin output that is no reply\n");
    fflush(stdout);
    if (!reply || size <= 0 || !command || strcmp(command, "Execute") != 0) return;
    int n = snprintf(reply, (size_t)size, "<Balance>1</Balance><AnyString>");
    for (const char *p = request ? request : ""; *p && n + 8 < size; ++p) {
        if (*p == '<') n += snprintf(reply + n, (size_t)(size - n), "{");
        else if (*p == '>') n += snprintf(reply + n, (size_t)(size - n), "}");
        else reply[n++] = *p;
    }
    if (n + 13 < size) snprintf(reply + n, (size_t)(size - n), "</AnyString>");
}
