/* Compiled as C99: the public headers must use only C types. */
#include "norka/NorkaTileset.h"

int nk_public_headers_are_c(void);
int nk_public_headers_are_c(void) {
  NkErrorHandle h = 0;
  NkWChar unit = 0;
  bool flag = false;
  return (int)(h + unit + (flag ? 1 : 0));
}
