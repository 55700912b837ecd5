// The flags through which the program's threads meet. Each is one atomic 32-bit integer with one
// writer at a time, polled by the other side; there are no locks between these threads.
#pragma once

#include <atomic>
#include <cstdint>

// Shell
extern std::atomic<int32_t> g_nLanguage;              // 0 English, 1 Polish, 2 French, 3 Italian
extern std::atomic<int32_t> g_nExternFileOpen;        // file hand-over: 0 idle, 1 arrived, 2, 3
extern std::atomic<int32_t> g_nShowMaximalizeWindow;  // bring to front: 0 idle, 1 arrived, 2, 3
extern std::atomic<int32_t> g_nAppExit;               // 1 once the program is closing
extern std::atomic<int32_t> g_nDBCopy;                // 1: stores make their weekly backups
extern std::atomic<int32_t> g_nLogins;                // 1: login required
extern std::atomic<int32_t> g_nUserType;              // 1: administrator logged in

// Recording and the windows' side of the link. The link's own flags (connection state, break,
// filter hand-shake, electrode display, reset and test requests, g_nCOMBusy that the closing
// waits for) are members of each link (link/link_flags.h), read through the acquisition
// service; these stay with the windows.
extern std::atomic<int32_t> g_nShowOnline;     // 1 while the online view is open
extern std::atomic<int32_t> g_nSaveEcg;        // recording state 0, 8, 1, 2, 3, 4
extern std::atomic<int32_t> g_nCurrPatientID;  // the running recording's patient
extern std::atomic<int32_t> g_nCurrExamID;     // the running recording's examination
extern std::atomic<int32_t> g_nCurrStoreType;  // store kind of the running recording
