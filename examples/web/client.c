/* Fetches a page over HTTP 1.0 from any web server and prints the reply's status code, its
   headers, an empty line and its body.
   usage: web_client http://host[:port]/path */
#include <stdio.h>

#include "http.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s http://host[:port]/path\n", argv[0]);
    return 2;
  }
  http__Initialize();
  CORBA_Environment env = {0};
  http_ResourceObject page = http_ResourceObject__CreateFromSBH(argv[1], &env);
  if (!page || !TEV_C_SUCCESSFUL(&env)) {
    fprintf(stderr, "%s names no resource\n", argv[1]);
    return 1;
  }

  /* The address names the path already; the request adds no parameters, headers or body. */
  char no_parameters[] = "";
  http_Request request = {no_parameters, {0, 0, NULL}, NULL};
  http_Reply* reply = http_ResourceObject_GET(page, &request, &env);
  if (!TEV_C_SUCCESSFUL(&env)) {
    fprintf(stderr, "GET %s failed: %s\n", argv[1], CORBA_exception_id(&env));
    CORBA_exception_free(&env);
    return 1;
  }

  printf("%d\n", (int)reply->status);
  for (unsigned long i = 0; i < reply->headers._length; ++i) {
    const http_Header* header = &reply->headers._buffer[i];
    printf("%s: %s\n", header->name, header->value ? header->value : "");
  }
  printf("\n");
  if (reply->body) fwrite(reply->body->_buffer, 1, reply->body->_length, stdout);
  http_Reply__Free(reply);
  CORBA_free(reply);
  return 0;
}
