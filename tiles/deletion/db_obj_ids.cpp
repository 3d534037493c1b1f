// The class descriptor of CNkDbObjIds, constant-initialised so it answers from load on.
#include "deletion/CNkDbObjIds.h"

NK_IMPLEMENT_CLASS(CNkDbObjIds, CNkObject)
