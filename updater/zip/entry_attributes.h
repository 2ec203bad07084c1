// Windows attribute bits of an entry, from the system that wrote it.
#pragma once

#include "platform/types.h"

// `versionMadeBy` is the central directory's field (host system in its high byte).
DWORD AttributesFromHost(DWORD versionMadeBy, DWORD externalAttributes);
