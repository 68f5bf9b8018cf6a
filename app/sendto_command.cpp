#include "app/sendto_command.h"

#include <algorithm>
#include <string_view>

namespace quill {
namespace {

// Compares a native argument with an ASCII option, on either width.
bool Is(const NativePath& argument, std::string_view option) {
  return std::equal(argument.begin(), argument.end(), option.begin(),
                    option.end(), [](auto have, char want) {
                      return have == static_cast<unsigned char>(want);
                    });
}

}  // namespace

SendToCommand ParseSendToCommand(const std::vector<NativePath>& arguments) {
  SendToCommand command;
  auto first = arguments.begin();
  if (first != arguments.end() && Is(*first, "--data-url")) {
    command.dataUrl = true;
    ++first;
  }
  if (first != arguments.end() && Is(*first, "--")) ++first;
  command.files.assign(first, arguments.end());
  return command;
}

}  // namespace quill
