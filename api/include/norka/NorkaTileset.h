/* Public interface of libNorkaTileset.so. Plain C: every answer buffer is freed with nkFreeMem,
 * every handle closed with nkCloseHandle (both in nkfcu/NkHostApi.h). */
#ifndef NORKA_NORKATILESET_H
#define NORKA_NORKATILESET_H

#include "norka/nk_api.h"
#include "norka/nk_modeldb.h"
#include "norka/nk_datasources.h"
#include "norka/nk_draco.h"
#include "norka/nk_statistics.h"
#include "norka/nk_tiles.h"
#include "norka/nk_access.h"
#include "norka/nk_logboard.h"
#include "norka/nk_workspace.h"
#include "norka/nk_attributes.h"
#include "norka/nk_places.h"
#include "norka/nk_annotations.h"
#include "norka/nk_plans.h"
#include "norka/nk_roam_paths.h"
#include "norka/nk_queries.h"
#include "norka/nk_obj_lists.h"
#include "norka/nk_content.h"
#include "norka/nk_prj_media.h"

#endif
