// The foundation's test support in one include.
#pragma once
#include "nktest/Answers.h"
#include "nktest/Handles.h"
#include "nktest/Scoped.h"
#include "nktest/TempFolder.h"
