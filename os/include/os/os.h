// The platform layer: every operating-system service the system uses.
#pragma once

#include "os/devio.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/memory.h"
#include "os/module.h"
#include "os/net.h"
#include "os/registry.h"
#include "os/shm.h"
#include "os/system.h"
#include "os/time.h"
#include "os/ui.h"
