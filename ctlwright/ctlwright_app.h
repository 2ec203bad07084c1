// The controller downloader's application object: it runs the downloader dialog and ends
// with it. The program's one instance is made by its launch file.
#pragma once

#include "platform/afx.h"

class CCtlwrightApp : public CWinApp {
 public:
  CCtlwrightApp();
  BOOL InitInstance() override;
};
