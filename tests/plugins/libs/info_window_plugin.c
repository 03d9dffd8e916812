#define _GNU_SOURCE
/* An information-window plugin that names its menu item and writes the request it got into
   the file named by its .conf file's first line. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
void InfoWindowPlugin(const char *command, const char *request, char *reply, int size) {
    if (command && strcmp(command, "Info") == 0 && reply && size > 0) {
        snprintf(reply, (size_t)size, "<Name>Request to file</Name>");
        return;
    }
    if (!command || strcmp(command, "Execute") != 0) return;
    Dl_info info;
    if (!dladdr((void *)&InfoWindowPlugin, &info)) return;
    char conf[4096], out[4096];
    snprintf(conf, sizeof conf, "%s.conf", info.dli_fname);
    FILE *c = fopen(conf, "r");
    if (!c) return;
    if (!fgets(out, sizeof out, c)) { fclose(c); return; }
    fclose(c);
    out[strcspn(out, "\r\n")] = 0;
    FILE *f = fopen(out, "wb");
    if (!f) return;
    fputs(request ? request : "(null)", f);
    fclose(f);
}
