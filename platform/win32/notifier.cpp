#include "platform/notifier.h"

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "platform/win32/utf16.h"

namespace quill {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT_PTR kGiveUpTimer = 1;
// How long the icon stays at most. The shell reports when the balloon
// times out or is clicked away (a toast: after its few seconds on screen);
// without that report the icon still goes in the end.
constexpr UINT kLongestShow = 30000;
constexpr wchar_t kWindowClass[] = L"QuillverantixSendToNotifier";

// Copies `text` into a fixed buffer of `size` characters, cut to fit.
template <std::size_t size>
void CopyCut(wchar_t (&buffer)[size], const std::wstring& text) {
  const std::size_t length = std::min(text.size(), size - 1);
  std::wmemcpy(buffer, text.data(), length);
  buffer[length] = L'\0';
}

LRESULT CALLBACK IconWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  if (message == kIconMessage) {
    switch (LOWORD(lParam)) {
      case NIN_BALLOONTIMEOUT:
      case NIN_BALLOONUSERCLICK:
      case NIN_BALLOONHIDE:
        PostQuitMessage(0);
        break;
    }
    return 0;
  }
  if (message == WM_TIMER && wParam == kGiveUpTimer) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class ShellNotifier final : public Notifier {
 public:
  void Show(const Notification& notification) override {
    const std::wstring title = Utf8ToUtf16(notification.title);
    std::wstring text = Utf8ToUtf16(notification.text);
    if (!ShowBalloon(title, text, notification.failure)) {
      // A message box wants Windows line ends.
      for (std::size_t at = 0; (at = text.find(L'\n', at)) != text.npos;
           at += 2) {
        text.insert(at, 1, L'\r');
      }
      MessageBoxW(
          nullptr, text.c_str(), title.c_str(),
          MB_OK | MB_SETFOREGROUND |
              (notification.failure ? MB_ICONERROR : MB_ICONINFORMATION));
    }
  }

 private:
  // False when there is no notification area to take the icon.
  static bool ShowBalloon(const std::wstring& title, const std::wstring& text,
                          bool failure) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = IconWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    // Never shown: it only receives the icon's messages.
    const HWND window =
        CreateWindowExW(0, kWindowClass, L"Quillverantix", WS_POPUP, 0, 0, 0, 0,
                        nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return false;

    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    icon.uCallbackMessage = kIconMessage;
    // IDI_APPLICATION, in its wide form.
    icon.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    CopyCut(icon.szTip, L"Quillverantix");
    CopyCut(icon.szInfoTitle, title);
    CopyCut(icon.szInfo, text);
    icon.dwInfoFlags = failure ? NIIF_ERROR : NIIF_INFO;
    if (!Shell_NotifyIconW(NIM_ADD, &icon)) {
      DestroyWindow(window);
      return false;
    }
    SetTimer(window, kGiveUpTimer, kLongestShow, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      DispatchMessageW(&message);
    }
    KillTimer(window, kGiveUpTimer);
    Shell_NotifyIconW(NIM_DELETE, &icon);
    DestroyWindow(window);
    return true;
  }
};

}  // namespace

std::unique_ptr<Notifier> CreateSystemNotifier() {
  return std::make_unique<ShellNotifier>();
}

}  // namespace quill
