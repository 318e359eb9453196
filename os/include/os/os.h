// The platform layer: every operating-system service the system uses.
#pragma once

#include "os/kernel.h"
#include "os/memory.h"
#include "os/module.h"
#include "os/shm.h"
#include "os/time.h"
