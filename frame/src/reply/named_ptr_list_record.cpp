// The named list record gives back the arrays it owns.
#include "nkframe/HeldObjects.h"

NamedPtrListRecord::~NamedPtrListRecord() {
  for (int i = 0; i < owned.GetCount(); ++i) delete[] owned[i];
}
