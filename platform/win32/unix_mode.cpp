#include "platform/win32/unix_mode.h"

#include <windows.h>

#include <cstring>
#include <memory>

namespace quill::win32 {
namespace {

// Linux's statx(2): what it is asked for, and where the mode lies in the
// 256 bytes it fills.
constexpr unsigned kStatxMode = 0x2;     // STATX_MODE
constexpr int kCurrentFolder = -100;     // AT_FDCWD (the path is absolute)
constexpr std::size_t kStatxSize = 256;  // sizeof(struct statx)
constexpr std::size_t kMaskOffset = 0;   // stx_mask
constexpr std::size_t kModeOffset = 28;  // stx_mode, 16 bits

// Asks the Linux kernel directly: a Windows program has no call of its own
// that reaches it. The result is 0 or a negated errno.
long long LinuxStatx(const char* path, unsigned char* buffer) {
#if defined(__x86_64__)
  long long result;
  register long long mask asm("r10") = kStatxMode;
  register unsigned char* out asm("r8") = buffer;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(332LL), "D"(static_cast<long long>(kCurrentFolder)),
                 "S"(path), "d"(0LL), "r"(mask), "r"(out)
               : "rcx", "r11", "memory");
  return result;
#elif defined(__i386__)
  long result;
  asm volatile("int $0x80"
               : "=a"(result)
               : "a"(383L), "b"(static_cast<long>(kCurrentFolder)), "c"(path),
                 "d"(0L), "S"(kStatxMode), "D"(buffer)
               : "memory");
  return result;
#else
  (void)path;
  (void)buffer;
  return -38;  // ENOSYS
#endif
}

// A function that Wine's `module` exports, as a `Function`; null elsewhere.
template <typename Function>
Function WineExport(const wchar_t* module, const char* name) {
  const HMODULE loaded = GetModuleHandleW(module);
  const FARPROC found =
      loaded != nullptr ? GetProcAddress(loaded, name) : nullptr;
  // Through the generic function type, which may hold any function.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

bool HostIsLinux() {
  using HostVersion = void(CDECL*)(const char**, const char**);
  const auto hostVersion =
      WineExport<HostVersion>(L"ntdll.dll", "wine_get_host_version");
  if (hostVersion == nullptr) return false;
  const char* system = nullptr;
  const char* release = nullptr;
  hostVersion(&system, &release);
  return system != nullptr && std::strcmp(system, "Linux") == 0;
}

struct ProcessHeapFree {
  void operator()(char* memory) const { HeapFree(GetProcessHeap(), 0, memory); }
};

// The Unix path that Wine maps `path` to.
std::unique_ptr<char, ProcessHeapFree> UnixPath(const std::wstring& path) {
  using UnixFileName = char*(CDECL*)(const wchar_t*);
  const auto unixFileName =
      WineExport<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name");
  if (unixFileName == nullptr) return nullptr;
  return std::unique_ptr<char, ProcessHeapFree>(unixFileName(path.c_str()));
}

}  // namespace

bool RunsUnderWine() {
  static const bool underWine =
      WineExport<const char*(CDECL*)()>(L"ntdll.dll", "wine_get_version") !=
      nullptr;
  return underWine;
}

std::optional<std::uint32_t> UnixMode(const std::wstring& path) {
  if (!RunsUnderWine() || !HostIsLinux()) return std::nullopt;
  const auto unixPath = UnixPath(path);
  if (!unixPath) return std::nullopt;
  alignas(8) unsigned char buffer[kStatxSize] = {};
  if (LinuxStatx(unixPath.get(), buffer) != 0) return std::nullopt;
  std::uint32_t filled = 0;
  std::uint16_t mode = 0;
  std::memcpy(&filled, buffer + kMaskOffset, sizeof filled);
  std::memcpy(&mode, buffer + kModeOffset, sizeof mode);
  if (!(filled & kStatxMode)) return std::nullopt;
  return mode & 07777u;
}

}  // namespace quill::win32
