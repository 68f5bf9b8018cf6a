// The notification of a data: URL run, and the run itself with it: what
// the companion's --data-url mode tells the user.
#pragma once

#include <vector>

#include "app/data_url.h"
#include "app/sendto_folders.h"
#include "platform/notifier.h"

namespace quill {

// What the user is told: the name, media type and length of each URL the
// clipboard now holds (as many as fit, then how many more), or the file
// that failed and why, and that the clipboard was not changed. `failure`
// is set unless every URL was copied; no file at all is a failure too.
Notification SummarizeDataUrls(const DataUrlOutcome& outcome);

// Copies the URLs of the files among `arguments`, passing folders over
// (app/sendto_folders.h), shows the one notification and returns the exit
// status: 0 when the clipboard holds every file's URL, else 1 (also when
// there was no file).
int RunDataUrls(const std::vector<NativePath>& arguments,
                const FolderCheck& isFolder, CFile& file, Clipboard& clipboard,
                Notifier& notifier);

}  // namespace quill
