#include "Core.h"
#include "Scheduler.h"
