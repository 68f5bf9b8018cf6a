// The system clipboard, as plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Where the clipboard is served by helper programs (Linux), what became of
// them: the facts that the run's cause line is made of.
struct HelperEnd {
  enum class Kind {
    kExited,     // number: its exit status
    kSignalled,  // number: the signal; signalName its short name ("KILL")
    kOther,      // number: the wait status
    kLost,       // the system had no end to give
  };
  Kind kind = Kind::kLost;
  int number = 0;
  std::string signalName;  // empty where the signal has none
};

struct HelperFailure {
  enum class Kind {
    kNotStarted,  // reason: the system's text for why
    kQuitEarly,   // it ended (end) before it took the whole text
    kStalled,     // it took nothing of the text for `seconds`
    kFailed,      // it took the text and ended (end) in failure
    kHung,        // it took the text but did not finish within `seconds`
    kNoServer,    // it exited with success but left no process serving it
  };
  std::string helper;  // its program's name
  Kind kind = Kind::kFailed;
  HelperEnd end;
  std::string reason;
  int seconds = 0;
};

struct ClipboardFailure {
  bool noSession = false;  // no display of a desktop session is named
  // The packages that provide a helper for this session, in the order the
  // helpers are tried.
  std::vector<std::string> packages;
  std::string defaultPath;  // searched where PATH is not set; else empty
  std::vector<HelperFailure> helpers;  // each one tried, in order
};

// A text handed to the clipboard part by part, in order, while it is made.
// The clipboard changes only when Finish() confirms the whole text;
// destroyed before that, the hand-off leaves the clipboard as it was. The
// parts add up to the length given to StartText().
class ClipboardText {
 public:
  virtual ~ClipboardText() = default;

  // Where the next `length` characters may be written in place, for a
  // hand-off that holds the whole text in a block of its own (Windows);
  // null for one that takes copies of the parts. Characters written there
  // are handed over by Add() with that address, which then copies nothing;
  // they stay readable until Finish() or the hand-off's end.
  virtual char* Place(std::size_t /*length*/) { return nullptr; }

  // Hands over the next `length` characters, which the caller may change
  // once the call returns (unless they were written at Place()). False when
  // the text can no longer reach the clipboard; Finish() then reports the
  // failure.
  virtual bool Add(const char* part, std::size_t length) = 0;

  // After the last part: true when the clipboard now holds the whole text.
  virtual bool Finish() = 0;

  // After Finish() returned false: why, where the system can say.
  virtual std::optional<ClipboardFailure> Failure() const {
    return std::nullopt;
  }
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Gets ready to take a text, ahead of SetText() or StartText(), so that
  // what the hand-off needs first can start while other work goes on.
  // Optional. Changes nothing on the clipboard, also when no text follows.
  virtual void Prepare() {}

  // Replaces the clipboard's whole content with the `length` characters at
  // `text`, which need not be followed by a terminating zero: the text as
  // one part. Returns false when the text could not be placed there.
  bool SetText(const char* text, std::uint32_t length) {
    const auto handOff = StartText(length);
    if (!handOff) return false;
    handOff->Add(text, length);  // a failure is Finish()'s to report
    return handOff->Finish();
  }

  // Starts a text of `length` characters, handed over in parts. Null when
  // the clipboard cannot hold a text that long: where it needs the whole
  // text in one block (Windows), that block could not be had. Nothing is
  // then changed.
  virtual std::unique_ptr<ClipboardText> StartText(std::uint64_t length) = 0;
};

std::unique_ptr<Clipboard> CreateSystemClipboard();

// What ends a line of text on the system's clipboard: the convention of the
// programs that paste it.
#ifdef _WIN32
inline constexpr std::string_view kClipboardLineEnd = "\r\n";
#else
inline constexpr std::string_view kClipboardLineEnd = "\n";
#endif

}  // namespace quill
