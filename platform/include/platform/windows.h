// Everything a device program includes.
#pragma once

#include "platform/comm.h"
#include "platform/controls.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/store.h"
#include "platform/text.h"
#include "platform/types.h"
#include "platform/user.h"
