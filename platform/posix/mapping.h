// Files mapped into memory, and a guard for the moment a mapped page cannot
// be had: a file cut shorter than its mapping, or storage that fails, is
// reported to the process as SIGBUS at the access.
#pragma once

#include <cstddef>
#include <functional>

namespace quill::posix {

// Maps the first `length` bytes of `fd` for reading, all of them brought in
// by one request where the system can; null when it cannot be mapped.
const unsigned char* MapForReading(int fd, std::size_t length);

// Extends the empty file `fd` to `length` bytes with every block reserved,
// and maps them for writing, faulted in by one request where the system
// can. Null, with the file still empty and `storageMissing` false, when the
// file cannot be mapped or its blocks cannot be reserved in advance (a file
// system without fallocate); null with `storageMissing` true when there is
// no room for them (a full disk, a quota, a file-size limit).
char* MapForWriting(int fd, std::size_t length, bool& storageMissing);

void Unmap(const void* address, std::size_t length);

// Runs `step`; true when it ran to its end. A SIGBUS raised by this thread
// inside it cuts it short, without unwinding, and stores the address whose
// page could not be had at `faultAddress`.
bool RunGuarded(const std::function<void()>& step, const void*& faultAddress);

}  // namespace quill::posix
