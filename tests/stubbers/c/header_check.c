/* The generated headers alone are clean under -Wall -Wextra. */
#include "kinds.h"
#include "painters.h"
#include "shapes.h"

int header_check_dummy(void) {
  return (int)sizeof(kinds_Everything);
}
