#include "app/sendto.h"

#include <cstddef>

namespace quill {
namespace {

constexpr std::string_view kCopied =
    "Base64 encoded string has been copied into the clipboard";
constexpr std::string_view kOutFile = "OutFile: ";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Length of UTF-8 text in UTF-16 code units, the unit of the limits.
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continues a character
    units += byte >= 0xF0 ? 2 : 1;        // four bytes: a surrogate pair
  }
  return units;
}

// Byte offset where the characters taking the first `units` UTF-16 units
// end (or the end of `text`).
std::size_t PrefixBytes(std::string_view text, std::size_t units) {
  std::size_t used = 0, at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t width = byte >= 0xF0 ? 2 : 1;
    if (used + width > units) break;
    used += width;
    do ++at;
    while (at < text.size() && (text[at] & 0xC0) == 0x80);
  }
  return at;
}

// `text` cut to `units`, an ellipsis marking the cut at its end.
std::string CutEnd(std::string_view text, std::size_t units) {
  if (Utf16Length(text) <= units) return std::string(text);
  if (units == 0) return {};
  return std::string(text.substr(0, PrefixBytes(text, units - 1))) +
         std::string(kEllipsis);
}

// `text` cut to `units` by dropping its beginning: a path's end (the file
// name) says most.
std::string CutFront(std::string_view text, std::size_t units) {
  const std::size_t length = Utf16Length(text);
  if (length <= units) return std::string(text);
  if (units == 0) return {};
  std::size_t start = PrefixBytes(text, length - (units - 1));
  while (start < text.size() && (text[start] & 0xC0) == 0x80) ++start;
  return std::string(kEllipsis) + std::string(text.substr(start));
}

std::string JoinPath(const std::string& folder, const std::string& path) {
  const bool absolute = (!path.empty() && IsSeparator(path[0])) ||
                        (path.size() >= 2 && path[1] == ':');
  if (absolute || folder.empty()) return path;
  return IsSeparator(folder.back()) ? folder + path : folder + "\\" + path;
}

// The program's lines without line ends, empty ones left out.
std::vector<std::string> NonEmptyLines(std::string_view output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find_first_of("\r\n", start);
    if (end == output.npos) end = output.size();
    if (end > start) lines.emplace_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// One file's run, read from the program's own lines.
struct FileReport {
  std::string name;
  std::string textFile;  // the .TXT as a full path; empty when not named
  bool converted = false;
  bool onClipboard = false;          // the program placed the text there
  std::vector<std::string> failure;  // the program's failure lines
};

FileReport ReadReport(const FileOutcome& outcome) {
  const FolderAndName parts = SplitFolder(outcome.path);
  FileReport report;
  report.name = parts.name.empty() ? outcome.path : parts.name;
  if (!outcome.run.started) {
    report.failure.push_back("Quillverantix.exe could not be started");
    return report;
  }
  report.converted = outcome.run.exitStatus == 0;
  const std::vector<std::string> lines = NonEmptyLines(outcome.run.output);
  // What matters starts at the output path; the banner and the input path
  // before it say nothing new.
  std::size_t first = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (StartsWith(lines[i], kOutFile)) {
      report.textFile =
          JoinPath(parts.folder, lines[i].substr(kOutFile.size()));
      first = i + 1;
    }
  }
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // The confirmation has no line end: a failure to write the .TXT follows
    // it on the same line.
    if (StartsWith(line, kCopied)) {
      report.onClipboard = true;
      line.remove_prefix(kCopied.size());
      if (line.empty()) continue;
    }
    report.failure.emplace_back(line);
  }
  if (!report.converted && report.failure.empty()) {
    report.failure.push_back("Quillverantix.exe ended with status " +
                             std::to_string(outcome.run.exitStatus));
  }
  return report;
}

Notification SummarizeOne(const FileReport& report) {
  Notification notification;
  notification.failure = !report.converted;
  notification.title =
      CutEnd((report.converted ? "Quillverantix: " : "Quillverantix failed: ") +
                 report.name,
             kNotificationTitleLimit);
  std::string after;  // everything below the path line
  if (report.onClipboard) after += "\n" + std::string(kCopied);
  for (const std::string& line : report.failure) after += "\n" + line;
  if (report.textFile.empty()) {
    if (!after.empty()) after.erase(0, 1);
    notification.text = CutEnd(after, kNotificationTextLimit);
    return notification;
  }
  // The failure or the confirmation must show whole; a long path gives way.
  const std::size_t taken = kOutFile.size() + Utf16Length(after);
  const std::size_t room =
      taken < kNotificationTextLimit ? kNotificationTextLimit - taken : 0;
  notification.text =
      CutEnd(std::string(kOutFile) + CutFront(report.textFile, room) + after,
             kNotificationTextLimit);
  return notification;
}

Notification SummarizeSeveral(const std::vector<FileReport>& reports) {
  std::size_t failed = 0;
  const FileReport* clipboardHolder = nullptr;
  for (const FileReport& report : reports) {
    if (!report.converted) ++failed;
    if (report.onClipboard) clipboardHolder = &report;
  }
  const std::string count = std::to_string(reports.size());
  Notification notification;
  notification.failure = failed > 0;
  notification.title = failed == 0
                           ? "Quillverantix: " + count + " files converted"
                           : "Quillverantix failed: " + std::to_string(failed) +
                                 " of " + count + " files";

  std::string text =
      clipboardHolder == nullptr
          ? std::string("The clipboard was not changed.")
          : "The clipboard holds the text of " + clipboardHolder->name + ".";
  text = CutEnd(text, kNotificationTextLimit);
  if (failed == 0) {
    notification.text = text;
    return notification;
  }
  text += "\nFailed:";
  // Whole failures while they fit, with room kept for saying how many more
  // there are.
  std::size_t listed = 0;
  for (const FileReport& report : reports) {
    if (report.converted) continue;
    std::string item = report.name + ":";
    for (const std::string& line : report.failure) item += " " + line;
    item = "\n" + CutEnd(item, kNotificationTextLimit / 2);
    const std::size_t left = failed - listed - 1;
    const std::string more = left == 0
                                 ? std::string()
                                 : "\n" + std::string(kEllipsis) + " and " +
                                       std::to_string(left) + " more";
    if (Utf16Length(text) + Utf16Length(item) + Utf16Length(more) >
        kNotificationTextLimit) {
      text += "\n" + std::string(kEllipsis) + " and " +
              std::to_string(failed - listed) + " more";
      break;
    }
    text += item;
    ++listed;
  }
  notification.text = CutEnd(text, kNotificationTextLimit);
  return notification;
}

}  // namespace

FolderAndName SplitFolder(std::string_view path) {
  std::size_t separator = path.size();
  while (separator > 0 && !IsSeparator(path[separator - 1])) --separator;
  if (separator == 0) {
    // "C:name" names a file in drive C's current folder.
    if (path.size() >= 2 && path[1] == ':')
      return {std::string(path.substr(0, 2)), std::string(path.substr(2))};
    return {std::string(), std::string(path)};
  }
  std::string folder(path.substr(0, separator - 1));
  if (folder.empty() || (folder.size() == 2 && folder[1] == ':'))
    folder += '\\';
  return {folder, std::string(path.substr(separator))};
}

Notification SummarizeSendTo(const std::vector<FileOutcome>& outcomes) {
  if (outcomes.empty()) return {"Quillverantix", "No file was selected.", true};
  std::vector<FileReport> reports;
  for (const FileOutcome& outcome : outcomes)
    reports.push_back(ReadReport(outcome));
  return reports.size() == 1 ? SummarizeOne(reports.front())
                             : SummarizeSeveral(reports);
}

int RunSendTo(const std::vector<std::string>& files, ProgramRunner& runner,
              Notifier& notifier) {
  std::vector<FileOutcome> outcomes;
  bool allConverted = !files.empty();
  for (const std::string& file : files) {
    // In the file's own folder, on its bare name: the .TXT then lands beside
    // the file even when a folder's name holds a ".".
    const FolderAndName parts = SplitFolder(file);
    outcomes.push_back({file, runner.Run(parts.folder, parts.name)});
    const ProgramRun& run = outcomes.back().run;
    allConverted = allConverted && run.started && run.exitStatus == 0;
  }
  notifier.Show(SummarizeSendTo(outcomes));
  return allConverted ? 0 : 1;
}

}  // namespace quill
