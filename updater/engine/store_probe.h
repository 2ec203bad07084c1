// Tells whether a storage device ("DSK1:", "DSK2:") is present: its store opens and has a
// partition.
#pragma once

#include "platform/windows.h"

class CCeStoreProbe {
 public:
  CCeStoreProbe();
  virtual ~CCeStoreProbe();

  int Open(const WCHAR* deviceName);
  void Close();

 private:
  HANDLE store;
  HANDLE search;
  PARTINFO* partitionInfo;
};
