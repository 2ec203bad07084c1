// A file stream over the platform's stdio with a fixed failure value for every operation,
// so callers need not check first whether a file is open.
#pragma once

#include <cstdio>

#include "platform/windows.h"

class CCeFile {
 public:
  CCeFile();
  // Does not close the stream: owners call Close themselves.
  ~CCeFile();

  // Replaces `stream` with the result of _wfopen; an open stream is not closed first.
  int Open(const WCHAR* path, const WCHAR* mode);

  virtual int Close();
  virtual DWORD Read(void* buffer, DWORD size, DWORD count);
  virtual DWORD Write(const void* buffer, DWORD size, DWORD count);
  virtual int Seek(LONG offset, int origin);
  virtual LONG Tell();
  virtual LONG GetLength();
  virtual int Flush();
  virtual int IsEof();
  virtual int GetError();

 private:
  FILE* stream;
};
