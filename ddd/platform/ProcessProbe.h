#pragma once

#include <cstdint>

namespace ddd::platform {

// True while a process of this id exists and has not ended: it answers a null signal (or
// refuses it for lack of rights) and is not a zombie. False without any system call for an id
// of 0 or less or beyond the range of process ids, since such an id would ask about a group of
// processes or about all of them.
bool isProcessRunning(std::int64_t pid);

}  // namespace ddd::platform
