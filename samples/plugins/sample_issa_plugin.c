/*
 * A library plugin of an operator for Vellora: an example to start from.
 *
 * Build:   cc -shared -fPIC -O2 -fexec-charset=CP1251 -o sample_issa_plugin.so sample_issa_plugin.c
 *          (the texts of the reply are Windows-1251)
 * Install: put the .so into the work folder and list it in "Operators.ini":
 *
 *     [Operator_0]
 *     Name=Пример: библиотечный плагин
 *     Path=sample_issa_plugin.so
 *     ShortName=SampleLib
 *
 * The program calls the exported function in a helper process of its own:
 *
 *     void IssaPlugin(const char *command, const char *request, char *reply, int replySize);
 *
 *   command "Info":    reply holds <Operator>…</Operator><ShortName>…</ShortName>.
 *   command "Execute": request is an XML text (Windows-1251) with <Login> and <Password>
 *                      (their values XML-escaped); reply gets the figures as elements:
 *                      Balance, LicSchet, UserName, TarifPlan, TurnOff, BlockStatus,
 *                      AnyString, Min, Sec, Internet, Expired — or <Error>text</Error>.
 *
 * The reply must end with a NUL inside the buffer; a reply that fills the whole buffer
 * without one is refused. A plugin that hangs is ended at the request's time-out.
 *
 * This example asks an HTTP site for the figures: the site's address is the line
 * "url=http://host:port/path" of the file named like the library with ".conf" added
 * ("sample_issa_plugin.so.conf"). The site answers the figures as the lines
 * "balance=…", "tariff=…", "name=…", "minutes=…" (or "error=…").
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

/* Writes a formatted text into the reply without ever passing its end. */
static void put_reply(char *reply, int size, const char *text) {
    if (!reply || size <= 0) return;
    snprintf(reply, (size_t)size, "%s", text);
}

/* The text between <tag> and </tag>, unescaped (&amp; &lt; &gt; &quot; &apos;). */
static int xml_value(const char *xml, const char *tag, char *out, size_t outSize) {
    char open[64], close[64];
    snprintf(open, sizeof open, "<%s>", tag);
    snprintf(close, sizeof close, "</%s>", tag);
    const char *a = xml ? strstr(xml, open) : NULL;
    if (!a) return 0;
    a += strlen(open);
    const char *b = strstr(a, close);
    if (!b) return 0;
    size_t n = 0;
    while (a < b && n + 1 < outSize) {
        static const struct { const char *entity; char c; } entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        int matched = 0;
        for (size_t i = 0; i < sizeof entities / sizeof entities[0]; ++i) {
            size_t len = strlen(entities[i].entity);
            if ((size_t)(b - a) >= len && strncmp(a, entities[i].entity, len) == 0) {
                out[n++] = entities[i].c;
                a += len;
                matched = 1;
                break;
            }
        }
        if (!matched) out[n++] = *a++;
    }
    out[n] = 0;
    return 1;
}

/* Percent-encodes a value for a query string. */
static void url_encode(const char *in, char *out, size_t outSize) {
    static const char hex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (; *in && n + 4 < outSize; ++in) {
        unsigned char c = (unsigned char)*in;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out[n++] = (char)c;
        } else {
            out[n++] = '%';
            out[n++] = hex[c >> 4];
            out[n++] = hex[c & 15];
        }
    }
    out[n] = 0;
}

/* The site's address from "<library>.conf". */
static int read_site(char *host, size_t hostSize, int *port, char *path, size_t pathSize) {
    Dl_info info;
    if (!dladdr((void *)&read_site, &info) || !info.dli_fname) return 0;
    char conf[4096];
    snprintf(conf, sizeof conf, "%s.conf", info.dli_fname);
    FILE *f = fopen(conf, "r");
    if (!f) return 0;
    char line[1024];
    int found = 0;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "url=http://", 11) != 0) continue;
        char *p = line + 11;
        p[strcspn(p, "\r\n")] = 0;
        char *slash = strchr(p, '/');
        snprintf(path, pathSize, "%s", slash ? slash : "/");
        if (slash) *slash = 0;
        char *colon = strchr(p, ':');
        *port = colon ? atoi(colon + 1) : 80;
        if (colon) *colon = 0;
        snprintf(host, hostSize, "%s", p);
        found = 1;
        break;
    }
    fclose(f);
    return found;
}

/* GET http://host:port/path and the body of the answer (at most bodySize - 1 bytes). */
static int http_get(const char *host, int port, const char *target, char *body, size_t bodySize) {
    struct addrinfo hints = {0}, *ai = NULL;
    char portText[16];
    snprintf(portText, sizeof portText, "%d", port);
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host, portText, &hints, &ai) != 0) return 0;
    int fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    struct timeval limit = {20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (fd < 0 || connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        if (fd >= 0) close(fd);
        freeaddrinfo(ai);
        return 0;
    }
    freeaddrinfo(ai);
    char request[4096];
    int len = snprintf(request, sizeof request, "GET %s HTTP/1.0\r\nHost: %s\r\nConnection: close\r\n\r\n", target, host);
    if (len <= 0 || (size_t)len >= sizeof request || write(fd, request, (size_t)len) != len) {
        close(fd);
        return 0;
    }
    static char answer[65536];
    size_t got = 0;
    ssize_t n;
    while (got + 1 < sizeof answer && (n = read(fd, answer + got, sizeof answer - 1 - got)) > 0) got += (size_t)n;
    close(fd);
    answer[got] = 0;
    const char *start = strstr(answer, "\r\n\r\n");
    if (!start || strncmp(answer, "HTTP/1.", 7) != 0 || strncmp(answer + 9, "200", 3) != 0) return 0;
    snprintf(body, bodySize, "%s", start + 4);
    return 1;
}

/* The value of "key=" in the site's answer. */
static void field(const char *body, const char *key, char *out, size_t outSize) {
    out[0] = 0;
    size_t k = strlen(key);
    for (const char *line = body; line && *line; line = strchr(line, '\n') ? strchr(line, '\n') + 1 : NULL) {
        if (strncmp(line, key, k) == 0 && line[k] == '=') {
            size_t n = strcspn(line + k + 1, "\r\n");
            if (n >= outSize) n = outSize - 1;
            memcpy(out, line + k + 1, n);
            out[n] = 0;
            return;
        }
    }
}

/* Writes a value into the reply's XML, escaped. */
static void xml_escape(const char *in, char *out, size_t outSize) {
    size_t n = 0;
    for (; *in && n + 7 < outSize; ++in) {
        switch (*in) {
        case '&': n += (size_t)snprintf(out + n, outSize - n, "&amp;"); break;
        case '<': n += (size_t)snprintf(out + n, outSize - n, "&lt;"); break;
        case '>': n += (size_t)snprintf(out + n, outSize - n, "&gt;"); break;
        default: out[n++] = *in;
        }
    }
    out[n] = 0;
}

void IssaPlugin(const char *command, const char *request, char *reply, int replySize) {
    if (command && strcmp(command, "Info") == 0) {
        put_reply(reply, replySize, "<Operator>Пример: библиотечный плагин</Operator><ShortName>SampleLib</ShortName>");
        return;
    }
    if (!command || strcmp(command, "Execute") != 0) return;

    char login[512], password[512], host[256], path[1024];
    int port = 80;
    if (!xml_value(request, "Login", login, sizeof login) || !xml_value(request, "Password", password, sizeof password)) {
        put_reply(reply, replySize, "<Response><Error>В запросе нет логина или пароля</Error></Response>");
        return;
    }
    if (!read_site(host, sizeof host, &port, path, sizeof path)) {
        put_reply(reply, replySize, "<Response><Error>Не найден адрес сайта (файл .conf рядом с плагином)</Error></Response>");
        return;
    }
    char encodedLogin[1600], encodedPassword[1600], target[4096], body[8192];
    url_encode(login, encodedLogin, sizeof encodedLogin);
    url_encode(password, encodedPassword, sizeof encodedPassword);
    snprintf(target, sizeof target, "%s?login=%s&password=%s", path, encodedLogin, encodedPassword);
    if (!http_get(host, port, target, body, sizeof body)) {
        put_reply(reply, replySize, "<Response><Error>Сайт оператора не ответил</Error></Response>");
        return;
    }
    char value[1024], escaped[4096], text[9000];
    field(body, "error", value, sizeof value);
    if (value[0]) {
        xml_escape(value, escaped, sizeof escaped);
        snprintf(text, sizeof text, "<Response><Error>%s</Error></Response>", escaped);
        put_reply(reply, replySize, text);
        return;
    }
    size_t n = (size_t)snprintf(text, sizeof text, "<Response>");
    static const struct { const char *key, *tag; } figures[] = {
        {"balance", "Balance"}, {"tariff", "TarifPlan"}, {"name", "UserName"}, {"minutes", "Min"}};
    for (size_t i = 0; i < sizeof figures / sizeof figures[0] && n < sizeof text; ++i) {
        field(body, figures[i].key, value, sizeof value);
        if (!value[0]) continue;
        xml_escape(value, escaped, sizeof escaped);
        n += (size_t)snprintf(text + n, sizeof text - n, "<%s>%s</%s>", figures[i].tag, escaped, figures[i].tag);
    }
    if (n < sizeof text) snprintf(text + n, sizeof text - n, "</Response>");
    put_reply(reply, replySize, text);
}
