#pragma once

#include <filesystem>

#include "ddd/archive/FileArchive.h"

// The process's one file archive, "file_archive" in the settings folder, made on first use.
namespace ddd::archive {

// The instance; created under a process-wide lock by the first call (which first removes the
// legacy scan index files of the settings folder). Valid until setFileArchiveFolder.
FileArchive& fileArchive();

// Makes the next fileArchive() use the folder (the default one when empty) and destroys the
// current instance; no thread may still use it.
void setFileArchiveFolder(const std::filesystem::path& folder);

// Makes every group analysis of the process take its signature verdicts through the instance's
// "verify" section (archivedVerdicts), so a group opened again is not checked again.
void keepVerdictsInArchive();

}  // namespace ddd::archive
