/* Project plans of a depot folder (a "Plan.json" data object and a "Plan.xml" file each). Plain
 * C. jsonData is a JSON request {"Type": action, "ProjectName", "PlanData", "ProjectXMLData"
 * (base64)}: UTF-8 for the A forms, UTF-16 for the W forms; depot and folder ANSI or UTF-16.
 * Answers are UTF-8 JSON, new, freed with nkFreeMem: the action's data and "Error"
 * {"ErrorCode","DisplayText"}, or error JSON for a NULL depot or folder, a folder outside the
 * depot or an unknown depot. */
#ifndef NORKA_NK_PLANS_H
#define NORKA_NK_PLANS_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lists the plans or reads one; NULL when jsonData is not a JSON object. */
NORKA_API char* nkProjPlanQueryA(const char* depot, const char* folder, const char* jsonData);
NORKA_API char* nkProjPlanQueryW(const NkWChar* depot, const NkWChar* folder,
                                 const NkWChar* jsonData);
/* Adds, overwrites or deletes a plan. */
NORKA_API char* nkProjPlanEditA(const char* depot, const char* folder, const char* jsonData);
NORKA_API char* nkProjPlanEditW(const NkWChar* depot, const NkWChar* folder,
                                const NkWChar* jsonData);

#ifdef __cplusplus
}
#endif
#endif
