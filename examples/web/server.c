/* Serves one page over HTTP 1.0 on 127.0.0.1, on a port that the system chooses, and prints its
   address on the first line of standard output. Any web client that speaks HTTP 1.0 can fetch
   it: GET answers the page, HEAD its headers alone, POST is not implemented. */
#include <stdio.h>
#include <string.h>

#include "http.h"

static const char page[] =
    "<html><head><title>TEV</title></head>\n"
    "<body><p>Hello from a TEV object.</p></body></html>\n";

static void add_header(http_HeaderList* headers, const char* name, const char* value) {
  http_Header header = {TEV_C_Strdup(name), TEV_C_Strdup(value)};
  http_HeaderList_Append(headers, &header);
}

/* A reply in storage that the stub frees once it is sent. */
static http_Reply* reply_of(http_StatusCode status, const char* body) {
  http_Reply* reply = CORBA_sequence_http_Reply_allocbuf(1);
  if (!reply) return NULL;
  reply->status = status;
  add_header(&reply->headers, "Content-Type", "text/html");
  if (body) {
    const CORBA_unsigned_long length = (CORBA_unsigned_long)strlen(body);
    reply->body = CORBA_sequence_http_Body_allocbuf(1);
    if (!reply->body) return reply;
    reply->body->_buffer = CORBA_sequence_octet_bufalloc(length);
    if (!reply->body->_buffer) return reply;
    memcpy(reply->body->_buffer, body, length);
    reply->body->_maximum = reply->body->_length = length;
  }
  return reply;
}

http_Reply* server_http_ResourceObject_GET(http_ResourceObject self, http_Request* request,
                                           CORBA_Environment* env) {
  (void)self;
  (void)request;
  (void)env;
  return reply_of(http_OK, page);
}

http_Reply* server_http_ResourceObject_HEAD(http_ResourceObject self, http_Request* request,
                                            CORBA_Environment* env) {
  (void)self;
  (void)request;
  (void)env;
  return reply_of(http_OK, NULL);
}

http_Reply* server_http_ResourceObject_POST(http_ResourceObject self, http_Request* request,
                                            CORBA_Environment* env) {
  (void)self;
  (void)request;
  (void)env;
  return reply_of(http_NotImplemented, NULL);
}

int main(void) {
  char tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {tcp, NULL};

  http__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "http_1_0", tinfo, NULL, tev_TRUE);
  if (!server) return 1;
  /* The object's instance handle is the path of its address. */
  http_ResourceObject index = http_ResourceObject__CreateTrue("/index.html", server, NULL);
  if (!index) return 1;
  /* Its binding handle ends with the port: ...@tcp_127.0.0.1_<port>. */
  const char* handle = TEV_C_SBHOfObject(index);
  const char* port = handle ? strrchr(handle, '_') : NULL;
  if (!port) return 1;
  printf("http://127.0.0.1:%s/index.html\n", port + 1);
  fflush(stdout);
  TEV_C_Run();
  return 0;
}
