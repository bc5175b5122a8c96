/* The model's layout as a C program sees it. */
#include "model_layout.h"

size_t model_layout_in_c(int which);

size_t model_layout_in_c(int which) {
  const size_t layout[] = MODEL_LAYOUT;
  return which >= 0 && (size_t)which < sizeof layout / sizeof layout[0] ? layout[which] : 0;
}
