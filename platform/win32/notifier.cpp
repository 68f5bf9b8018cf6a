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

// The text with Windows line ends, as a message box wants it.
std::wstring WithWindowsLineEnds(std::wstring text) {
  for (std::size_t at = 0; (at = text.find(L'\n', at)) != text.npos; at += 2)
    text.insert(at, 1, L'\r');
  return text;
}

// A message box, shown from a thread of its own so that the work goes on
// while it stands; closed when the outcome is to be shown.
class ProgressBox {
 public:
  ProgressBox(std::wstring title, std::wstring text)
      : title_(std::move(title)), text_(WithWindowsLineEnds(std::move(text))) {
    thread_ = CreateThread(nullptr, 0, &ProgressBox::Run, this, 0, &threadId_);
  }
  ~ProgressBox() {
    if (thread_ == nullptr) return;
    // Until the box exists there is nothing to close: try again shortly.
    while (WaitForSingleObject(thread_, 50) == WAIT_TIMEOUT)
      EnumThreadWindows(threadId_, &ProgressBox::Close, 0);
    CloseHandle(thread_);
  }
  ProgressBox(const ProgressBox&) = delete;
  ProgressBox& operator=(const ProgressBox&) = delete;

 private:
  static DWORD WINAPI Run(void* self) {
    const auto* box = static_cast<ProgressBox*>(self);
    MessageBoxW(nullptr, box->text_.c_str(), box->title_.c_str(),
                MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  static BOOL CALLBACK Close(HWND window, LPARAM) {
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
  }

  std::wstring title_, text_;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

// An icon in the notification area with a balloon, and the hidden window
// that receives its messages.
class TrayIcon {
 public:
  // False from IsShown() when there is no notification area to take it.
  TrayIcon(const std::wstring& title, const std::wstring& text, bool failure) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = IconWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    // Never shown: it only receives the icon's messages.
    window_ = CreateWindowExW(0, kWindowClass, L"Quillverantix", WS_POPUP, 0, 0,
                              0, 0, nullptr, nullptr, instance, nullptr);
    if (window_ == nullptr) return;
    icon_.cbSize = sizeof icon_;
    icon_.hWnd = window_;
    icon_.uID = 1;
    icon_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    icon_.uCallbackMessage = kIconMessage;
    // IDI_APPLICATION, in its wide form.
    icon_.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    CopyCut(icon_.szTip, L"Quillverantix");
    CopyCut(icon_.szInfoTitle, title);
    CopyCut(icon_.szInfo, text);
    icon_.dwInfoFlags = failure ? NIIF_ERROR : NIIF_INFO;
    shown_ = Shell_NotifyIconW(NIM_ADD, &icon_);
  }
  ~TrayIcon() {
    if (shown_) Shell_NotifyIconW(NIM_DELETE, &icon_);
    if (window_ != nullptr) DestroyWindow(window_);
  }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  bool IsShown() const { return shown_; }

  // Until the balloon is gone, or for kLongestShow at most.
  void WaitUntilSeen() {
    SetTimer(window_, kGiveUpTimer, kLongestShow, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    KillTimer(window_, kGiveUpTimer);
  }

 private:
  HWND window_ = nullptr;
  NOTIFYICONDATAW icon_{};
  bool shown_ = false;
};

class ShellNotifier final : public Notifier {
 public:
  void ShowProgress(const Notification& notification) override {
    const std::wstring title = Utf8ToUtf16(notification.title);
    const std::wstring text = Utf8ToUtf16(notification.text);
    progressIcon_ = std::make_unique<TrayIcon>(title, text, false);
    if (progressIcon_->IsShown()) return;
    progressIcon_.reset();
    progressBox_ = std::make_unique<ProgressBox>(title, text);
  }

  void Show(const Notification& notification) override {
    progressIcon_.reset();
    progressBox_.reset();
    const std::wstring title = Utf8ToUtf16(notification.title);
    const std::wstring text = Utf8ToUtf16(notification.text);
    TrayIcon icon(title, text, notification.failure);
    if (icon.IsShown()) {
      icon.WaitUntilSeen();
      return;
    }
    MessageBoxW(nullptr, WithWindowsLineEnds(text).c_str(), title.c_str(),
                MB_OK | MB_SETFOREGROUND |
                    (notification.failure ? MB_ICONERROR : MB_ICONINFORMATION));
  }

 private:
  std::unique_ptr<TrayIcon> progressIcon_;
  std::unique_ptr<ProgressBox> progressBox_;
};

}  // namespace

std::unique_ptr<Notifier> CreateSystemNotifier(std::chrono::milliseconds) {
  return std::make_unique<ShellNotifier>();
}

}  // namespace quill
