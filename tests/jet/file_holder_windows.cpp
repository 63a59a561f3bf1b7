// file_holder PATH: another program holding a database on Windows, as Access
// does (opened for reading and writing, shared with readers and writers).
// Makes PATH.ready once it holds the file, then holds it until killed.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 64;
  const HANDLE held = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const std::wstring ready = std::wstring(argv[1]) + L".ready";
  const HANDLE flag = ::CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (flag == INVALID_HANDLE_VALUE) return 1;
  ::CloseHandle(flag);
  for (;;) ::Sleep(1000);
}
