// Kernel core: errors, debug output, time, threads, synchronisation objects, handles.
#pragma once

#include "platform/text.h"
#include "platform/types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

// One line of the debug log per call (formatted as wsprintfW; a trailing CR LF is dropped).
void NKDbgPrintfW(const WCHAR* format, ...);
void OutputDebugStringW(const WCHAR* text);
#define RETAILMSG(cond, printf_exp) ((cond) ? (NKDbgPrintfW printf_exp), 1 : 0)
#define DEBUGMSG(cond, printf_exp) ((void)0)

// Platform clock: milliseconds since start, scaled by the speed factor.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localTime, FILETIME* utcTime);
BOOL FileTimeToLocalFileTime(const FILETIME* utcTime, FILETIME* localTime);

// Threads.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, DWORD stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
BOOL SetThreadPriority(HANDLE thread, int priority);
HANDLE GetCurrentThread();
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Synchronisation objects. Named objects are shared by every process that runs on the same
// device profile: the second creator of a name gets the existing object and
// ERROR_ALREADY_EXISTS.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, const WCHAR* name);
BOOL ReleaseMutex(HANDLE mutex);
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                        const WCHAR* name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    const WCHAR* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// Processes.
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;
struct STARTUPINFOW {
  DWORD cb;
  WCHAR* lpReserved;
  WCHAR* lpDesktop;
  WCHAR* lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow, cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;
// Only the platform shell "\Windows\Explorer.exe" can be started: the host reports that it
// started (plat::process::launched lists it). Files of the device's file system are never
// executed; any other program fails with ERROR_FILE_NOT_FOUND.
BOOL CreateProcessW(const WCHAR* application, WCHAR* commandLine, LPSECURITY_ATTRIBUTES process,
                    LPSECURITY_ATTRIBUTES thread, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, const WCHAR* currentDirectory, LPVOID startupInfo,
                    LPPROCESS_INFORMATION info);

// Memory (the device's local heap).
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
LPVOID LocalAlloc(UINT flags, SIZE_T bytes);
LPVOID LocalFree(LPVOID memory);
