// Starting and stopping the upload server program of the install folder. Answers are UTF-8 JSON
// texts for nkFreeMem.
#pragma once

namespace nkworkspace {
// {"Error":{"ErrorCode":0},"Port":n}: the port of this user's running instance, or of one
// started now.
char* UploadLodRun();
// {"Error":{"ErrorCode":0}} once every instance of this user is stopped; error 2 when none ran.
char* UploadLodExit();
}  // namespace nkworkspace
