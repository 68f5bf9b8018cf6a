/*
 * File errors report success with empty text, even without a buffer; memory errors report none.
 */
#include "platform/file.h"

namespace quill {

bool CFileException::GetErrorMessage(char* buffer, unsigned bufferSize) const {
  if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
  return true;
}

bool CMemoryException::GetErrorMessage(char*, unsigned) const { return false; }

}  // namespace quill
