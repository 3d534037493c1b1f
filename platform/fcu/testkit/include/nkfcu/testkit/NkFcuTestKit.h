// The foundation's test support in one include.
#pragma once
#include "nkfcu/testkit/Answers.h"
#include "nkfcu/testkit/Handles.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkfcu/testkit/TempFolder.h"
