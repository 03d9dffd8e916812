#pragma once
// The request session mode ("/RequestWorker"): runs until the program closes the session's
// input; the exit code is 0, or 1 when the settings could not be loaded.
int RunRequestWorker();
