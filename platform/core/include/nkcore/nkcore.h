// Everything of NorkaCore in one include.
#pragma once
#include "nkcore/coordsys.h"
#include "nkcore/dataclass.h"
#include "nkcore/dataset.h"
#include "nkcore/datasources.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/gltf.h"
#include "nkcore/material.h"
#include "nkcore/oplog.h"
#include "nkcore/pool.h"
#include "nkcore/process.h"
#include "nkcore/table.h"
#include "nkcore/tileset.h"
